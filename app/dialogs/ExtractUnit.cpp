// The Extract dialog's layout and reactions, and the plain functions that turn
// its choices into an extraction request and keep the destination history.
#include "app/dialogs/ExtractUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <filesystem>

#include "app/dialogs/CFolderUnit2.h"
#include "app/dialogs/NameMask.h"
#include "platform/FileSystem.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

wxString Utf8(const std::string& s) {
    return wxString::FromUTF8(s);
}

// Trims both ends of a copy, since Trim changes its object: "  /tmp/x " becomes "/tmp/x".
std::string Trimmed(const wxString& text) {
    return wxString(text).Trim(false).Trim(true).utf8_string();
}

// The file pattern of one row: its stored name, or every entry below a folder row.
std::string RowSpec(const tfile& row) {
    // A file row gives Path plus Name, e.g. "src/" and "a.c" give "src/a.c". A folder row gets
    // "*.*" appended so every entry below it matches.
    return row.Path + row.Name + (row.IsFolderRow() ? "*.*" : "");
}

} // namespace

// ---------------------------------------------------------------------------
// Choices to request

bool BuildExtractRequest(const TArchiveView& view, const TExtractChoices& choices,
                         TExtractRequest& request) {
    // The options are copied before any early return, so the request carries them even when false
    // comes back. Specs are cleared so that a reused request doesn't keep earlier patterns.
    request.Destination = choices.Destination;
    request.Overwrite = choices.Overwrite;
    request.SkipOlder = choices.SkipOlder;
    request.UseFolderNames = choices.UseFolderNames;
    request.Specs.clear();
    // All never fails and doesn't look at the rows.
    if (choices.Files == TFilesChoice::All) {
        request.Specs = {"*.*"};
        return true;
    }
    std::string pattern = choices.Pattern;
    // Both "" and "." mean every name.
    if (pattern.empty() || pattern == ".") pattern = "*.*";
    for (const tfile& row : view.ViewEntries) {
        // The parent row is skipped in both the Selected and Pattern modes.
        if (row.IsParentRow()) continue;
        const bool chosen =
            choices.Files == TFilesChoice::Selected ? row.Selected : NameMatches(pattern, row.Name);
        if (chosen) request.Specs.push_back(RowSpec(row));
    }
    // Also false for Selected when no row is selected.
    return !request.Specs.empty();
}

// Empty slots are dropped and the destination is put in front. Example: {"A","B","C","",""} with
// "B" gives {"B","A","C","",""}. When all five slots are full and the destination is new, the last
// one falls off: {"A".."E"} with "F" gives {"F","A","B","C","D"}.
void PushDestinationHistory(std::array<std::string, 5>& history, const std::string& destination) {
    std::vector<std::string> kept;
    for (const std::string& h : history)
        if (!h.empty() && h != destination) kept.push_back(h);
    kept.insert(kept.begin(), destination);
    kept.resize(history.size());
    std::copy(kept.begin(), kept.end(), history.begin());
}

std::string DefaultDestination(const TSettings& settings, const std::string& archiveName) {
    // Efolder counts only when the newest history entry is non-empty.
    if (settings.Efolder != 0 && !settings.Extract[0].empty()) return settings.Extract[0];
    const fs::path archive(archiveName);
    const std::string name = archive.filename().string();
    // The name is cut at its first dot: "/d/pack.tar.gz" gives "/d/pack". A name without a dot is
    // kept whole. A name starting with a dot gives an empty name, so the archive's own folder is
    // used.
    return (archive.parent_path() / name.substr(0, name.find('.'))).string();
}

bool SkipOlderAllowed(const std::string& kind) {
    static const char* const kUndated[] = {".arc", ".arj", ".zoo", ".cab",
                                           ".ace", ".lzh", ".enc", ".rar"};
    // The kind must equal a listed string exactly, dot and case included.
    return std::none_of(std::begin(kUndated), std::end(kUndated),
                        [&](const char* k) { return kind == k; });
}

// ---------------------------------------------------------------------------
// The dialog

TExtractForm::TExtractForm(wxWindow* parent, const TArchiveView& view, const TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Extract", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX, "TExtractForm"),
      view_(view), settings_(settings) {
    // Controls must exist before the settings and view fill them in.
    BuildControls();
    const bool anySelected = view.SelectedCount() > 0;
    // With nothing selected, the Selected choice is disabled and All starts chosen instead.
    SelectedFiles->Enable(anySelected);
    (anySelected ? SelectedFiles : AllFilesButt)->SetValue(true);
    // Only a stored value of exactly 1 ticks the box.
    OverwriteExisting->SetValue(settings.ExtractOverwrite == 1);
    SkipOlder->Enable(SkipOlderAllowed(view.ArchiveKind));
    // History entries fill the drop-down in stored order, skipping empty ones. The text field then
    // gets the default destination, which can differ from every entry.
    for (const std::string& h : settings.Extract)
        if (!h.empty()) Destination->Append(Utf8(h));
    Destination->SetValue(Utf8(DefaultDestination(settings, view.ArchiveName)));
    SetMinSize(FromDIP(wxSize(506, 260)));
    // The minimum size is set before Fit, so Fit can't size the dialog below it.
    Fit();
    CentreOnParent();
    Destination->SetFocus();
    // Runs once more so the buttons match the starting destination.
    UpdateButtons();
}

void TExtractForm::BuildControls() {
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "E&xtract to:", wxDefaultPosition, wxDefaultSize, 0,
                               "ExtractToL"));
    auto* destinationRow = new wxBoxSizer(wxHORIZONTAL);
    Destination =
        new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(300, -1)),
                       0, nullptr, 0, wxDefaultValidator, "Destination");
    auto* explore = new wxButton(this, wxID_ANY, "->", wxDefaultPosition, wxDefaultSize,
                                 wxBU_EXACTFIT, wxDefaultValidator, "ExploreButt");
    destinationRow->Add(Destination, 1, wxEXPAND | wxRIGHT, 4);
    destinationRow->Add(explore, 0);
    left->Add(destinationRow, 0, wxEXPAND | wxBOTTOM, 8);
    left->Add(new wxStaticText(this, wxID_ANY, "&Folders/drives:", wxDefaultPosition, wxDefaultSize,
                               0, "FolderDrivesL"));
    // The tree shows folders only, rooted at "/".
    TreeList =
        new wxGenericDirCtrl(this, wxID_ANY, "/", wxDefaultPosition, FromDIP(wxSize(300, 220)),
                             wxDIRCTRL_DIR_ONLY, wxEmptyString, 0, "TreeList");
    left->Add(TreeList, 1, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    // Using wxID_OK lets the dialog close with OK without a handler of its own.
    ExtractButt = new wxButton(this, wxID_OK, "&Extract", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ExtractButt");
    ExtractButt->SetDefault();
    right->Add(ExtractButt, 0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "CancelButt"),
               0, wxEXPAND | wxBOTTOM, 4);
    right->Add(new wxButton(this, wxID_HELP, "&Help", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "HelpButt"),
               0, wxEXPAND | wxBOTTOM, 4);
    NewFolderButt = new wxButton(this, wxID_ANY, "&New Folder...", wxDefaultPosition, wxDefaultSize,
                                 0, wxDefaultValidator, "NewFolderButt");
    right->Add(NewFolderButt, 0, wxEXPAND | wxBOTTOM, 8);

    auto* files = new wxStaticBoxSizer(wxVERTICAL, this, " Files ");
    wxWindow* box = files->GetStaticBox();
    // wxRB_GROUP on the first button makes the three radio buttons one exclusive group.
    SelectedFiles =
        new wxRadioButton(box, wxID_ANY, "&Selected files", wxDefaultPosition, wxDefaultSize,
                          wxRB_GROUP, wxDefaultValidator, "SelectedFiles");
    AllFilesButt = new wxRadioButton(box, wxID_ANY, "&All files", wxDefaultPosition, wxDefaultSize,
                                     0, wxDefaultValidator, "AllFilesButt");
    CFiles = new wxRadioButton(box, wxID_ANY, "F&iles:", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "CFiles");
    FileSpec = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "FileSpec");
    files->Add(SelectedFiles, 0, wxALL, 2);
    files->Add(AllFilesButt, 0, wxALL, 2);
    files->Add(CFiles, 0, wxALL, 2);
    files->Add(FileSpec, 0, wxEXPAND | wxALL, 2);
    right->Add(files, 0, wxEXPAND | wxBOTTOM, 8);
    OverwriteExisting =
        new wxCheckBox(this, wxID_ANY, "&Overwrite Existing Files", wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "OverwriteExisting");
    SkipOlder = new wxCheckBox(this, wxID_ANY, "S&kip Older Files", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "SkipOlder");
    UseFolderNames = new wxCheckBox(this, wxID_ANY, "Use &Folder Name", wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "UseFolderNames");
    // Ticked by default, matching TExtractChoices.
    UseFolderNames->SetValue(true);
    for (wxCheckBox* c : {OverwriteExisting, SkipOlder, UseFolderNames})
        right->Add(c, 0, wxBOTTOM, 4);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, 8);
    top->Add(right, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);
    SetSizer(top);

    explore->Bind(wxEVT_BUTTON, &TExtractForm::ExploreButtClick, this);
    NewFolderButt->Bind(wxEVT_BUTTON, &TExtractForm::NewFolderButtClick, this);
    TreeList->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, &TExtractForm::TreeListSelChanged, this);
    Destination->Bind(wxEVT_TEXT, &TExtractForm::DestinationChange, this);
    Destination->Bind(wxEVT_COMBOBOX, &TExtractForm::DestinationChange, this);
    // Choosing "Files:" moves the caret to the pattern.
    CFiles->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { FileSpec->SetFocus(); });
    // Typing a pattern selects "Files:". The focus test keeps text set from code from switching
    // the choice.
    FileSpec->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (FileSpec->HasFocus()) CFiles->SetValue(true);
    });
}

TExtractChoices TExtractForm::Choices() const {
    TExtractChoices c;
    c.Destination = Trimmed(Destination->GetValue());
    // Selected is tested first, then Pattern; anything else counts as All.
    c.Files = SelectedFiles->GetValue() ? TFilesChoice::Selected
              : CFiles->GetValue()      ? TFilesChoice::Pattern
                                        : TFilesChoice::All;
    c.Pattern = Trimmed(FileSpec->GetValue());
    c.Overwrite = OverwriteExisting->GetValue();
    // A disabled box reports false even when ticked, so undated kinds never ask for skip-older.
    c.SkipOlder = SkipOlder->IsEnabled() && SkipOlder->GetValue();
    c.UseFolderNames = UseFolderNames->GetValue();
    return c;
}

void TExtractForm::UpdateButtons() {
    const std::string folder = Trimmed(Destination->GetValue());
    // New Folder needs a folder that exists. Extract needs only some text, so a destination that
    // doesn't exist yet can still be chosen.
    NewFolderButt->Enable(!folder.empty() && platform::DirectoryExists(folder));
    ExtractButt->Enable(!folder.empty());
}

void TExtractForm::DestinationChange(wxCommandEvent&) {
    UpdateButtons();
}

void TExtractForm::TreeListSelChanged(wxTreeEvent&) {
    const wxString path = TreeList->GetPath();
    // ChangeValue doesn't send wxEVT_TEXT, so the buttons are updated explicitly on the next line.
    if (!path.empty()) Destination->ChangeValue(path);
    UpdateButtons();
}

void TExtractForm::ExploreButtClick(wxCommandEvent&) {
    const std::string typed = Trimmed(Destination->GetValue());
    // ExpandPath is tried only on a folder that exists. Empty text, a missing folder or a failed
    // expand all give the same message.
    if (typed.empty() || !platform::DirectoryExists(typed) || !TreeList->ExpandPath(Utf8(typed))) {
        wxMessageBox("Can't find directory \"" + Utf8(typed) + "\".", "Brindle",
                     wxOK | wxICON_ERROR, this);
        return;
    }
    TreeList->SetPath(Utf8(typed));
    // The tree gets focus after the path is selected, so its keys act on the folder just found.
    TreeList->GetTreeCtrl()->SetFocus();
}

void TExtractForm::NewFolderButtClick(wxCommandEvent&) {
    TNFolderForm2 dialog(this, Trimmed(Destination->GetValue()));
    // A cancelled dialog, or one that created nothing, leaves the destination as it was.
    if (dialog.ShowModal() != wxID_OK || dialog.Created().empty()) return;
    Destination->SetValue(Utf8(dialog.Created()));
    // The created folder is shown in the tree by reusing Explore's handler with a default-built
    // event, which the handler ignores.
    wxCommandEvent explore;
    ExploreButtClick(explore);
}

} // namespace brindle
