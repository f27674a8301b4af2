/*
 * Builds the dialog used to add files to an archive. In it the user picks the target archive, the
 * add action, the compression, hidden-file and folder-info options, disk spanning with its sizes,
 * and a password. The constructor only builds and binds the controls. Propose then fills in the
 * defaults and the target before the dialog is shown. Afterwards, Choices reads everything back
 * into one TAddChoices. The password lives in password_, not in a control, and SetTarget is the
 * only place target_ and its field change.
 */
#include "app/dialogs/AddTargetForm.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/PasswordFormUnit.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// Count must not be larger than the number of items; the callers pass 4, 5 and 3 for their tables.
wxChoice* MakeChoice(wxWindow* parent, const char* name, const char* const* items, int count) {
    wxArrayString texts;
    for (int i = 0; i < count; ++i)
        texts.Add(items[i]);
    return new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, texts, 0,
                        wxDefaultValidator, name);
}

} // namespace

TAddTargetForm::TAddTargetForm(wxWindow* parent, const wxString& caption, const char* name,
                               bool withHelp)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               name) {
    BuildControls(withHelp);
}

void TAddTargetForm::BuildControls(bool withHelp) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Long summaries are cut in the middle; Propose puts the full text in the tooltip.
    Label1 = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxST_ELLIPSIZE_MIDDLE, "Label1");
    top->Add(Label1, 0, wxEXPAND | wxALL, 8);
    top->Add(BuildTargetGroup(), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* grid = new wxFlexGridSizer(2, wxSize(6, 4));
    ComboBox1 = MakeChoice(this, "ComboBox1", kAddActions, 4);
    ComboBox2 = MakeChoice(this, "ComboBox2", kAddCompressions, 5);
    grid->Add(new wxStaticText(this, wxID_ANY, "Ac&tion:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(ComboBox1, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Compression:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(ComboBox2, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);

    CheckBox2 = new wxCheckBox(this, wxID_ANY, "Include system and hidden files", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "CheckBox2");
    CheckBox1 = new wxCheckBox(this, wxID_ANY, "&Save extra folder info", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "CheckBox1");
    top->Add(CheckBox2, 0, wxLEFT | wxRIGHT, 8);
    top->Add(CheckBox1, 0, wxALL, 8);
    // The spanning group creates ComboBox3 and the two size fields. The binding further down uses
    // them, so it must come after this call.
    top->Add(BuildSpanningGroup(), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* password = new wxButton(this, wxID_ANY, "&Password...", wxDefaultPosition, wxDefaultSize,
                                  0, wxDefaultValidator, "CorelButton1");
    auto* ok = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "Button1");
    buttons->Add(password, 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "Button2"));
    if (withHelp) {
        auto* help = new wxButton(this, wxID_HELP, "&Help");
        buttons->Add(help, 0, wxLEFT, 6);
        help->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { HelpClick(); });
    }
    ok->SetDefault();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    password->Bind(wxEVT_BUTTON, &TAddTargetForm::PasswordClick, this);
    ComboBox3->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // The size fields can be edited only under the custom spanning choice.
        Edit971->Enable(ComboBox3->GetSelection() == spCustom);
        Edit972->Enable(ComboBox3->GetSelection() == spCustom);
    });
}

wxSizer* TAddTargetForm::BuildTargetGroup() {
    auto* group = new wxStaticBoxSizer(wxHORIZONTAL, this, "A&dd to archive:");
    wxWindow* box = group->GetStaticBox();
    Edit1 = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           FromDIP(wxSize(300, -1)), 0, wxDefaultValidator, "Edit1");
    // The field only displays the target; it changes through SetTarget.
    Edit1->Enable(false);
    auto* newButton = new wxButton(box, wxID_ANY, "&New...", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "Button3");
    auto* openButton = new wxButton(box, wxID_ANY, "&Open...", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "Button4");
    group->Add(Edit1, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    group->Add(newButton, 0, wxALL, 4);
    group->Add(openButton, 0, wxALL, 4);
    newButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NewClick(); });
    openButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenClick(); });
    return group;
}

wxSizer* TAddTargetForm::BuildSpanningGroup() {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "&Multiple disk s&panning ");
    wxWindow* box = group->GetStaticBox();
    ComboBox3 = MakeChoice(box, "ComboBox3", kAddSpanning, 3);
    group->Add(ComboBox3, 0, wxEXPAND | wxALL, 4);
    auto* grid = new wxFlexGridSizer(3, wxSize(6, 4));
    Edit971 = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "Edit971");
    Edit972 = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "Edit972");
    // Each row has a label, the size field that grows with the column, and "bytes".
    for (auto [label, edit] :
         {std::pair{"&Max. Volume Size:", Edit971}, std::pair{"FREE on 1st disk:", Edit972}}) {
        grid->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(edit, 1, wxEXPAND);
        grid->Add(new wxStaticText(box, wxID_ANY, "bytes"), 0, wxALIGN_CENTER_VERTICAL);
    }
    grid->AddGrowableCol(1);
    group->Add(grid, 0, wxEXPAND | wxALL, 4);
    return group;
}

void TAddTargetForm::Propose(const std::string& summary, const std::string& target,
                             int compression) {
    Label1->SetLabel(ToWx(summary));
    Label1->SetToolTip(Label1->GetLabel());
    SetTarget(target);
    ComboBox1->SetSelection(aaAdd);
    // Clamped to the five compression items, so 9 selects item 4 and -1 selects item 0.
    ComboBox2->SetSelection(std::clamp(compression, 0, 4));
    CheckBox2->SetValue(true);
    // SetSelection sends no choice event, so the size fields are disabled here by hand to match
    // "none".
    ComboBox3->SetSelection(spNone);
    Edit971->SetValue("1400000");
    Edit972->SetValue("0");
    Edit971->Enable(false);
    Edit972->Enable(false);
    Fit();
    PlaceOverOwner(*this);
    // Focus on OK, so Enter accepts the proposal at once.
    FindWindow(wxID_OK)->SetFocus();
}

void TAddTargetForm::SetTarget(const std::string& archive) {
    target_ = archive;
    Edit1->SetValue(ToWx(archive));
}

std::string TAddTargetForm::AskNewName(const std::string& folder) {
    wxFileDialog box(this, "New", ToWx(folder), wxEmptyString, "ZIP files|*.zip", wxFD_SAVE);
    box.SetName("newbox");
    if (box.ShowModal() != wxID_OK) return {};
    const std::string name = box.GetPath().utf8_string();
    // ".zip" is added unless the extension is exactly ".zip". For example, "report" becomes
    // "report.zip", while "a.ZIP" becomes "a.ZIP.zip" because the test is case-sensitive.
    return fs::path(name).extension() == ".zip" ? name : name + ".zip";
}

bool TAddTargetForm::OpenExistingInstead(const std::string& name) {
    return BrindleMessage(
               this, "Cannot create \"" + name + "\". file already exists. Open existing file?",
               wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

std::string TAddTargetForm::AskExistingName(const std::string& folder) {
    wxFileDialog box(this, "Open", ToWx(folder), wxEmptyString,
                     "Zip files|*.zip|Archives and .exe files|*.exe;*.zip",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    box.SetName("Openbox");
    return box.ShowModal() == wxID_OK ? box.GetPath().utf8_string() : std::string();
}

// Two different entries keep the password there was; an empty first entry
// clears it.
void TAddTargetForm::PasswordClick(wxCommandEvent&) {
    std::string first, second;
    // Cancelling the first prompt also clears the password.
    if (!AskPassword(this, "Enter password", first)) {
        password_.clear();
        return;
    }
    AskPassword(this, "Re-enter password", second);
    // The two entries must match. With "abc" then "abd", the earlier password stays.
    if (first == second) password_ = first;
}

TAddChoices TAddTargetForm::Choices() const {
    TAddChoices c;
    // The list indexes are cast straight to enums, so the order of the items in each list must
    // follow the enum values. Propose gives every list a selection.
    c.Action = static_cast<TAddAction>(ComboBox1->GetSelection());
    c.Level = LevelOfCompressionIndex(ComboBox2->GetSelection());
    c.HiddenFiles = CheckBox2->GetValue();
    c.SaveExtraDirInfo = CheckBox1->GetValue();
    c.Spanning = static_cast<TSpanChoice>(ComboBox3->GetSelection());
    long maxSize = 0, freeSize = 0;
    Edit971->GetValue().ToLong(&maxSize);
    Edit972->GetValue().ToLong(&freeSize);
    // A size that cannot be parsed stays 0. Negative sizes become 0 and large ones are capped at
    // INT32_MAX, so "-5" gives 0.
    c.MaxVolumeSize = static_cast<int32_t>(std::clamp<long>(maxSize, 0, INT32_MAX));
    c.FreeOnFirstDisk = static_cast<int32_t>(std::clamp<long>(freeSize, 0, INT32_MAX));
    c.Password = password_;
    return c;
}

} // namespace brindle
