// The context-add dialog, its plan of ZIP service runs and the add itself.
#include "app/dialogs/ContAddUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/CommandLine.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/PasswordFormUnit.h"

namespace brindle {

namespace fs = std::filesystem;
using namespace zipservice;

namespace {

// The progress bar counts blocks of this many bytes.
constexpr int64_t kProgressBlock = 32768;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string WithZipExtension(const std::string& name) {
    return fs::path(name).extension() == ".zip" ? name : name + ".zip";
}

wxChoice* MakeChoice(wxWindow* parent, const char* name, const char* const* items, int count) {
    wxArrayString texts;
    for (int i = 0; i < count; ++i)
        texts.Add(items[i]);
    return new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, texts, 0,
                        wxDefaultValidator, name);
}

} // namespace

std::string ContAddLabel(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return "Add file \"" + paths.front() + "\" to: ";
    return "Add " + std::to_string(paths.size()) + " files to:";
}

std::vector<TAddRun> PlanContextAdd(const std::vector<std::string>& paths,
                                    const TAddChoices& choices) {
    std::map<std::string, TAddChoices> byFolder;
    std::error_code ec;
    for (const std::string& p : paths) {
        fs::path path(p);
        while (path.has_parent_path() && !path.has_filename())
            path = path.parent_path();
        const std::string folder = WithSlash(path.parent_path().string());
        auto [it, added] = byFolder.try_emplace(folder, choices);
        if (added) {
            it->second.Folder = folder;
            it->second.Files.clear();
            it->second.Folders.clear();
        }
        (fs::is_directory(path, ec) ? it->second.Folders : it->second.Files)
            .push_back(path.filename().string());
    }
    std::vector<TAddRun> folderRuns, fileRuns;
    for (const auto& [folder, group] : byFolder) {
        TAddChoices folders = group, files = group;
        folders.Files.clear();
        files.Folders.clear();
        for (TAddRun& run : PlanAddRuns(folders))
            folderRuns.push_back(std::move(run));
        for (TAddRun& run : PlanAddRuns(files))
            fileRuns.push_back(std::move(run));
    }
    folderRuns.insert(folderRuns.end(), fileRuns.begin(), fileRuns.end());
    return folderRuns;
}

int64_t TotalAddSize(const std::vector<std::string>& paths) {
    int64_t total = 0;
    std::error_code ec;
    for (const std::string& p : paths) {
        if (!fs::is_directory(p, ec)) {
            total += static_cast<int64_t>(fs::file_size(p, ec));
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(p, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec)) total += static_cast<int64_t>(it->file_size(ec));
    }
    return total;
}

std::vector<std::string> RunContextAdd(TMarlin& zip, const std::vector<TAddRun>& runs,
                                       const std::function<bool()>& cancelled) {
    std::vector<std::string> errors;
    auto previous = zip.OnMessage;
    zip.OnMessage = [&](TMarlin& sender, int32_t code, const std::string& message) {
        if (code > 0) errors.push_back(message);
        if (previous) previous(sender, code, message);
    };
    for (const TAddRun& run : runs) {
        if (cancelled()) break;
        // Failures the service only records (a missing library, a refused
        // archive) leave no message of their own.
        zip.LastErrCode = 0;
        const size_t before = errors.size();
        if (!RunAddRun(zip, run) && !fs::is_directory(run.BaseFolder))
            errors.push_back(run.BaseFolder + ": no such folder.");
        if (zip.LastErrCode != 0 && errors.size() == before) errors.push_back(zip.LastMessage);
    }
    zip.OnMessage = previous;
    return errors;
}

// ---------------------------------------------------------------------------
// The dialog

TContAddForm::TContAddForm(wxWindow* parent, const std::vector<std::string>& paths)
    : wxDialog(parent, wxID_ANY, "Add", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "TContAddForm"),
      paths_(paths) {
    BuildControls();
    Label1->SetLabel(wxString::FromUTF8(ContAddLabel(paths)));
    Label1->SetToolTip(Label1->GetLabel());
    if (!paths.empty()) SetTarget(AddListArchiveName(paths.front()));
    ComboBox1->SetSelection(aaAdd);
    ComboBox2->SetSelection(0);
    CheckBox2->SetValue(true);
    ComboBox3->SetSelection(spNone);
    Edit971->SetValue("1400000");
    Edit972->SetValue("0");
    Edit971->Enable(false);
    Edit972->Enable(false);
    Fit();
    PlaceOverOwner(*this);
    FindWindow(wxID_OK)->SetFocus();
}

void TContAddForm::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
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
    ok->SetDefault();
    top->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    password->Bind(wxEVT_BUTTON, &TContAddForm::PasswordClick, this);
    ComboBox3->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        Edit971->Enable(ComboBox3->GetSelection() == spCustom);
        Edit972->Enable(ComboBox3->GetSelection() == spCustom);
    });
}

wxSizer* TContAddForm::BuildTargetGroup() {
    auto* group = new wxStaticBoxSizer(wxHORIZONTAL, this, "A&dd to archive:");
    wxWindow* box = group->GetStaticBox();
    Edit1 = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           FromDIP(wxSize(300, -1)), 0, wxDefaultValidator, "Edit1");
    Edit1->Enable(false);
    auto* newButton = new wxButton(box, wxID_ANY, "&New...", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "Button3");
    auto* openButton = new wxButton(box, wxID_ANY, "&Open...", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "Button4");
    group->Add(Edit1, 1, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    group->Add(newButton, 0, wxALL, 4);
    group->Add(openButton, 0, wxALL, 4);
    newButton->Bind(wxEVT_BUTTON, &TContAddForm::NewClick, this);
    openButton->Bind(wxEVT_BUTTON, &TContAddForm::OpenClick, this);
    return group;
}

wxSizer* TContAddForm::BuildSpanningGroup() {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "&Multiple disk s&panning ");
    wxWindow* box = group->GetStaticBox();
    ComboBox3 = MakeChoice(box, "ComboBox3", kAddSpanning, 3);
    group->Add(ComboBox3, 0, wxEXPAND | wxALL, 4);
    auto* grid = new wxFlexGridSizer(3, wxSize(6, 4));
    Edit971 = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "Edit971");
    Edit972 = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "Edit972");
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

void TContAddForm::SetTarget(const std::string& archive) {
    target_ = archive;
    Edit1->SetValue(wxString::FromUTF8(archive));
}

void TContAddForm::NewClick(wxCommandEvent&) {
    wxFileDialog box(this, "New", wxString::FromUTF8(fs::path(target_).parent_path().string()),
                     wxEmptyString, "ZIP files|*.zip", wxFD_SAVE);
    box.SetName("newbox");
    if (box.ShowModal() != wxID_OK) return;
    const std::string name = WithZipExtension(box.GetPath().utf8_string());
    if (fs::exists(name) &&
        BrindleMessage(this,
                       "Cannot create \"" + name + "\". file already exists. Open existing file?",
                       wxYES_NO | wxICON_QUESTION) != wxYES)
        return;
    SetTarget(name);
}

void TContAddForm::OpenClick(wxCommandEvent&) {
    wxFileDialog box(this, "Open", wxString::FromUTF8(fs::path(target_).parent_path().string()),
                     wxEmptyString, "Zip files|*.zip|Archives and .exe files|*.exe;*.zip",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    box.SetName("Openbox");
    if (box.ShowModal() == wxID_OK) SetTarget(box.GetPath().utf8_string());
}

// Two different entries keep the password there was; an empty first entry
// clears it.
void TContAddForm::PasswordClick(wxCommandEvent&) {
    std::string first, second;
    if (!AskPassword(this, "Enter password", first)) {
        password_.clear();
        return;
    }
    AskPassword(this, "Re-enter password", second);
    if (first == second) password_ = first;
}

TAddChoices TContAddForm::Choices() const {
    TAddChoices c;
    c.Action = static_cast<TAddAction>(ComboBox1->GetSelection());
    c.Level = LevelOfCompressionIndex(ComboBox2->GetSelection());
    c.HiddenFiles = CheckBox2->GetValue();
    c.SaveExtraDirInfo = CheckBox1->GetValue();
    c.Spanning = static_cast<TSpanChoice>(ComboBox3->GetSelection());
    long maxSize = 0, freeSize = 0;
    Edit971->GetValue().ToLong(&maxSize);
    Edit972->GetValue().ToLong(&freeSize);
    c.MaxVolumeSize = static_cast<int32_t>(std::clamp<long>(maxSize, 0, INT32_MAX));
    c.FreeOnFirstDisk = static_cast<int32_t>(std::clamp<long>(freeSize, 0, INT32_MAX));
    c.Password = password_;
    return c;
}

TSwitchResult RunContAddDialog(const std::vector<std::string>& paths, const std::string& tempDir) {
    if (paths.empty()) return {2, {"No files to add."}};
    TAddChoices choices;
    std::string target;
    {
        TContAddForm dialog(nullptr, paths);
        if (dialog.ShowModal() != wxID_OK) return {};
        choices = dialog.Choices();
        target = dialog.Target();
    }
    const int maximum = static_cast<int>(
        std::min<int64_t>(TotalAddSize(paths) / kProgressBlock + 1, INT32_MAX - 1));
    wxProgressDialog progress("Brindle - Compressing file(s)...", wxString(' ', 60), maximum,
                              nullptr, wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
    int position = 0;
    bool cancelled = false;
    TMarlin zip;
    zip.SetZipFileName(target);
    zip.TempDir = tempDir;
    zip.AddCompLevel = choices.Level;
    zip.SetPassword(choices.Password);
    if (choices.Spanning == spCustom) {
        zip.MaxVolumeSize = choices.MaxVolumeSize;
        zip.KeepFreeOnDisk1 = choices.FreeOnFirstDisk;
    }
    zip.OnProgress = [&](TMarlin& z, ProgressType type, const std::string& name, int32_t) {
        wxString text;
        if (type == pgFileStart) text = wxString::FromUTF8("Adding \"" + name + "\"");
        if (type == pgBytesDone) position = std::min(position + 1, maximum);
        if (type == pgBatchEnd) text = " ";
        if (!progress.Update(position, text)) cancelled = z.CancelRequested = true;
    };
    TSwitchResult result;
    result.Errors = RunContextAdd(zip, PlanContextAdd(paths, choices), [&] { return cancelled; });
    if (!result.Errors.empty()) result.ExitCode = 1;
    return result;
}

} // namespace brindle
