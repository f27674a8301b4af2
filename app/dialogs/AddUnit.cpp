// The Add dialog's browser (folders first, then files, each by lower-case name),
// its options, and the plan that turns the choices into ZIP add runs.
#include "app/dialogs/AddUnit.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/ViewTexts.h"
#include "app/dialogs/NameMask.h"
#include "app/dialogs/PasswordFormUnit.h"
#include "app/dialogs/SelGroupUnit.h"
#include "platform/FileSystem.h"

namespace brindle {

namespace fs = std::filesystem;
using namespace zipservice;

namespace {

wxString Utf8(const std::string& s) {
    return wxString::FromUTF8(s);
}

// Ensures exactly one trailing slash is added when missing: "/home/a" becomes "/home/a/", "/a/"
// stays, and "" becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The folder the browser opens in: by "Add folder", cut back to one that exists.
std::string StartFolder(const TSettings& s, const std::string& archiveName) {
    // AddFolder 0 starts in the archive's folder, 1 in the last folder added from, and any other
    // value in AddFromFolder.
    fs::path folder = s.AddFolder == 0   ? fs::path(archiveName).parent_path()
                      : s.AddFolder == 1 ? fs::path(s.LastAddDir)
                                         : fs::path(s.AddFromFolder);
    std::error_code ec;
    // Walks up until a directory is found, the path runs empty or the root is reached. A read
    // error counts as "not a directory". For example, with only "/home/u" present,
    // "/home/u/gone/sub" becomes "/home/u".
    while (!folder.empty() && !fs::is_directory(folder, ec) && folder != folder.root_path())
        folder = folder.parent_path();
    // An empty result, e.g. from a missing relative path such as "x" whose parent is "", falls
    // back to the root.
    return WithSlash(folder.empty() ? "/" : folder.string());
}

// One browser row. Size is 0 for folders. Date is set to 0 before FileDosDateTime fills it, and
// that call's result is not checked.
struct TBrowserRow {
    std::string Name;
    bool Folder;
    int64_t Size;
    uint32_t Date;
};

std::vector<TBrowserRow> ListFolder(const std::string& folder) {
    std::vector<TBrowserRow> rows;
    std::error_code ec;
    // If the folder cannot be read, the iterator range is empty and so is the list.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::error_code ignored;
        // An entry whose type cannot be read is listed as a file.
        const bool dir = e.is_directory(ignored);
        const std::string path = e.path().string();
        uint32_t date = 0;
        platform::FileDosDateTime(path, date);
        rows.push_back(
            {e.path().filename().string(), dir, dir ? 0 : platform::FileSize(path), date});
    }
    // Folders come first, then names compare through Lower. std::sort is not stable, so names
    // equal after Lower keep no set order.
    std::sort(rows.begin(), rows.end(), [](const TBrowserRow& a, const TBrowserRow& b) {
        if (a.Folder != b.Folder) return a.Folder;
        return Lower(a.Name) < Lower(b.Name);
    });
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------
// The plan

int32_t LevelOfCompressionIndex(int index) {
    static const int32_t kLevels[] = {9, 7, 4, 2, 0};
    // Indexes outside 0..4, including -1 for a choice with nothing selected, give 7. For example,
    // index 2 gives 4.
    return index >= 0 && index < 5 ? kLevels[index] : 7;
}

// Builds the runs from options and names only; Level, the volume sizes and the password text are
// not read here. aaAdd adds none of the three action flags.
std::vector<TAddRun> PlanAddRuns(const TAddChoices& c) {
    AddOpts common;
    if (c.Action == aaFreshen) common.Include(AddFreshen);
    if (c.Action == aaMove) common.Include(AddMove);
    if (c.Action == aaUpdate) common.Include(AddUpdate);
    if (c.Spanning != spNone) common.Include(AddDiskSpan);
    if (c.HiddenFiles) common.Include(AddHiddenFiles);
    if (!c.Password.empty()) common.Include(AddEncrypt);

    std::vector<TAddRun> runs;
    AddOpts folderOptions = common;
    folderOptions.Include(AddRecurseDirs);
    folderOptions.Include(AddDirNames);
    // Collects the folders whose names go into the archive. It runs from the shown folder so that
    // names resolve against it.
    TAddRun collected{c.Folder, {}, folderOptions};
    for (const std::string& name : c.Folders) {
        // The extra-info box wins if both are set. With Folder "/home/u/" and folder "docs", extra
        // info adds spec "docs" (relative), full info adds "/home/u/docs", and neither makes its
        // own run based at "/home/u/docs/" with spec "*".
        if (c.SaveExtraDirInfo)
            collected.Specs.push_back(name);
        else if (c.SaveFullDirInfo)
            collected.Specs.push_back(c.Folder + name);
        else
            runs.push_back({WithSlash(c.Folder + name), {"*"}, folderOptions});
    }
    // The collected run is added only when some folder went into it. Per-folder runs therefore
    // come first, then the collected one, then the files.
    if (!collected.Specs.empty()) runs.push_back(collected);

    if (!c.Files.empty()) {
        AddOpts fileOptions = common;
        // Files keep folder names only when a folder-info box is set. Their specs are full paths
        // either way.
        if (c.SaveExtraDirInfo || c.SaveFullDirInfo) fileOptions.Include(AddDirNames);
        TAddRun files{c.Folder, {}, fileOptions};
        for (const std::string& name : c.Files)
            files.Specs.push_back(c.Folder + name);
        runs.push_back(files);
    }
    return runs;
}

bool RunAddRun(TMarlin& zip, const TAddRun& run) {
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    // The ZIP service resolves the specs against the process's current folder. If the base folder
    // cannot be entered, the run stops here with false and the service is not touched.
    fs::current_path(run.BaseFolder, ec);
    if (ec) return false;
    zip.FSpecArgs = run.Specs;
    zip.AddOptions = run.Options;
    zip.Add();
    // The earlier folder is restored after Add whatever Add did.
    fs::current_path(before, ec);
    return zip.ProcessedCount > 0;
}

// ---------------------------------------------------------------------------
// The dialog

TAddForm::TAddForm(wxWindow* parent, TSettings& settings, const std::string& archiveName)
    : wxDialog(parent, wxID_ANY, "Add", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "TAddForm"),
      settings_(settings), archiveName_(archiveName) {
    // The controls must exist before the lines below set them.
    BuildControls();
    ActionBox->SetSelection(aaAdd);
    // Out-of-range stored values pick the nearest item.
    CompressionBox->SetSelection(std::clamp(settings.DefaultCompression, 0, 4));
    // For ".pk3" archives, matched through Lower, the box is disabled and Choices reports level 0.
    CompressionBox->Enable(brindle::Lower(fs::path(archiveName).extension().string()) != ".pk3");
    // Hidden files start included whatever the settings hold.
    IncSystemHidden->SetValue(true);
    SaveExtraDirInfo->SetValue(settings.SaveDirNames == 1);
    SpanningBox->SetSelection(std::clamp(settings.SpanningMode, 0, 2));
    MAXVSize->SetValue(wxString::Format("%d", settings.SpanningMaxVolumeSize));
    FREEon1st->SetValue(wxString::Format("%d", settings.SpanningFreeSize));
    // The size edits are editable only for "Custom", matching the SpanningBox handler below.
    MAXVSize->Enable(SpanningBox->GetSelection() == spCustom);
    FREEon1st->Enable(SpanningBox->GetSelection() == spCustom);
    ShowFolder(StartFolder(settings, archiveName));
    Fit();
    CentreOnParent();
    FileList->SetFocus();
}

void TAddForm::BuildControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    currentfolder =
        new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxST_ELLIPSIZE_START | wxBORDER_SUNKEN, "currentfolder");
    bar->Add(currentfolder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    struct TTool {
        const char* name;
        wxArtID art;
        const char* hint;
    };
    const TTool tools[] = {{"Up", wxART_GO_DIR_UP, "Up One Level"},
                           {"SpeedButton1", wxART_HARDDISK, "My Computer"},
                           {"SpeedButton2", wxART_GO_HOME, "Desktop"},
                           {"BriefButt", wxART_LIST_VIEW, "List"},
                           {"DetailButt", wxART_REPORT_VIEW, "Details"}};
    // Each button's handler compares its captured name. "SpeedButton1" shows "/" and
    // "SpeedButton2" shows the home folder. The view buttons re-show the folder because ShowFolder
    // adds columns and the size, type and date texts only in report view.
    for (const TTool& t : tools) {
        auto* b = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(t.art, wxART_BUTTON),
                                     wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                     wxDefaultValidator, t.name);
        b->SetToolTip(t.hint);
        bar->Add(b, 0, wxLEFT, 2);
        const std::string name = t.name;
        b->Bind(wxEVT_BUTTON, [this, name](wxCommandEvent& e) {
            if (name == "Up") UpClick(e);
            if (name == "SpeedButton1") ShowFolder("/");
            if (name == "SpeedButton2") ShowFolder(WithSlash(wxGetHomeDir().utf8_string()));
            if (name == "BriefButt") FileList->SetSingleStyle(wxLC_LIST);
            if (name == "DetailButt") FileList->SetSingleStyle(wxLC_REPORT);
            if (name == "BriefButt" || name == "DetailButt") ShowFolder(folder_);
        });
    }
    top->Add(bar, 0, wxEXPAND | wxALL, 8);

    FileList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(420, 240)),
                              wxLC_REPORT | wxBORDER_SUNKEN, wxDefaultValidator, "FileList");
    top->Add(FileList, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    auto* options = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(6, 4));
    grid->Add(new wxStaticText(this, wxID_ANY, "Ac&tion:", wxDefaultPosition, wxDefaultSize, 0,
                               "ActionL"),
              0, wxALIGN_CENTER_VERTICAL);
    // The counts 4, 5 and 3 passed to the wxChoice constructors match the arrays, so an item's
    // index equals its enum value. The temporary vector lives until the constructor returns.
    ActionBox =
        new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4,
                     std::vector<wxString>(std::begin(kAddActions), std::end(kAddActions)).data(),
                     0, wxDefaultValidator, "ActionBox");
    grid->Add(ActionBox, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Compression:", wxDefaultPosition, wxDefaultSize, 0,
                               "CompressionL"),
              0, wxALIGN_CENTER_VERTICAL);
    CompressionBox = new wxChoice(
        this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 5,
        std::vector<wxString>(std::begin(kAddCompressions), std::end(kAddCompressions)).data(), 0,
        wxDefaultValidator, "CompressionBox");
    grid->Add(CompressionBox, 1, wxEXPAND);
    options->Add(grid, 0, wxEXPAND | wxBOTTOM, 6);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
    wxWindow* box = group->GetStaticBox();
    // The check boxes are children of the static box, as the sizer's box expects.
    IncSystemHidden =
        new wxCheckBox(box, wxID_ANY, "Include s&ystem and hidden files", wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "IncSystemHidden");
    SaveExtraDirInfo = new wxCheckBox(box, wxID_ANY, "&Save extra folder info", wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, "SaveExtraDirInfo");
    CheckBox1 = new wxCheckBox(box, wxID_ANY, "Save Full folder info", wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "CheckBox1");
    for (wxCheckBox* c : {IncSystemHidden, SaveExtraDirInfo, CheckBox1})
        group->Add(c, 0, wxALL, 2);
    options->Add(group, 0, wxEXPAND | wxBOTTOM, 6);

    auto* span = new wxStaticBoxSizer(wxVERTICAL, this, "&Multiple disk s&panning ");
    wxWindow* spanBox = span->GetStaticBox();
    SpanningBox =
        new wxChoice(spanBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3,
                     std::vector<wxString>(std::begin(kAddSpanning), std::end(kAddSpanning)).data(),
                     0, wxDefaultValidator, "SpanningBox");
    span->Add(SpanningBox, 0, wxEXPAND | wxALL, 2);
    auto* sizes = new wxFlexGridSizer(3, wxSize(4, 4));
    sizes->Add(new wxStaticText(spanBox, wxID_ANY, "&Max. Volume Size:", wxDefaultPosition,
                                wxDefaultSize, 0, "MAXVSizeL"),
               0, wxALIGN_CENTER_VERTICAL);
    MAXVSize = new wxTextCtrl(spanBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "MAXVSize");
    sizes->Add(MAXVSize);
    sizes->Add(new wxStaticText(spanBox, wxID_ANY, "bytes"), 0, wxALIGN_CENTER_VERTICAL);
    sizes->Add(new wxStaticText(spanBox, wxID_ANY, "FREE on 1st disk:", wxDefaultPosition,
                                wxDefaultSize, 0, "FREEon1stL"),
               0, wxALIGN_CENTER_VERTICAL);
    FREEon1st = new wxTextCtrl(spanBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               0, wxDefaultValidator, "FREEon1st");
    sizes->Add(FREEon1st);
    sizes->Add(new wxStaticText(spanBox, wxID_ANY, "bytes"), 0, wxALIGN_CENTER_VERTICAL);
    span->Add(sizes, 0, wxALL, 2);
    options->Add(span, 0, wxEXPAND);
    lower->Add(options, 1, wxEXPAND | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    // AddClick is bound on this button and does not call Skip. The dialog's default wxID_OK
    // handling therefore does not run, and only AddClick's EndModal closes the dialog.
    AddButt = new wxButton(this, wxID_OK, "&Add", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "AddButt");
    AddButt->SetDefault();
    buttons->Add(AddButt, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "CancelButt"),
                 0, wxEXPAND | wxBOTTOM, 4);
    auto* group2 = new wxButton(this, wxID_ANY, "File &filter...", wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "SelectGroupButt");
    buttons->Add(group2, 0, wxEXPAND | wxBOTTOM, 4);
    auto* password = new wxButton(this, wxID_ANY, "Set &password...", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "SetPasswordButt");
    buttons->Add(password, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(new wxButton(this, wxID_HELP, "&Help", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "HelpButt"),
                 0, wxEXPAND);
    lower->Add(buttons, 0);
    top->Add(lower, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);

    FileList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &TAddForm::ListActivated, this);
    FileList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateAddButton(); });
    FileList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateAddButton(); });
    group2->Bind(wxEVT_BUTTON, &TAddForm::SelectGroupClick, this);
    password->Bind(wxEVT_BUTTON, &TAddForm::SetPasswordClick, this);
    AddButt->Bind(wxEVT_BUTTON, &TAddForm::AddClick, this);
    // The two folder-info boxes exclude each other: checking one unchecks the other, and both may
    // be off.
    SaveExtraDirInfo->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (SaveExtraDirInfo->GetValue()) CheckBox1->SetValue(false);
    });
    CheckBox1->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (CheckBox1->GetValue()) SaveExtraDirInfo->SetValue(false);
    });
    SpanningBox->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        MAXVSize->Enable(SpanningBox->GetSelection() == spCustom);
        FREEon1st->Enable(SpanningBox->GetSelection() == spCustom);
    });
}

void TAddForm::ShowFolder(const std::string& folder) {
    folder_ = WithSlash(folder);
    // The label drops the trailing slash except for the root, e.g. "/home/u/" is shown as
    // "/home/u".
    currentfolder->SetLabel(
        Utf8(folder_.size() > 1 ? folder_.substr(0, folder_.size() - 1) : folder_));
    FileList->Hide();
    // ClearAll also removes the columns, so report view adds them again on every refresh.
    FileList->ClearAll();
    if (FileList->InReportView()) {
        FileList->AppendColumn("Name", wxLIST_FORMAT_LEFT, FromDIP(110));
        FileList->AppendColumn("Size", wxLIST_FORMAT_RIGHT, FromDIP(80));
        FileList->AppendColumn("File Type", wxLIST_FORMAT_LEFT, FromDIP(80));
        FileList->AppendColumn("Modified", wxLIST_FORMAT_LEFT, FromDIP(118));
    }
    // rowIsFolder_[i] describes list row i. Rows are appended in ListFolder's order, so both stay
    // aligned.
    rowIsFolder_.clear();
    for (const TBrowserRow& row : ListFolder(folder_)) {
        const long at = FileList->InsertItem(FileList->GetItemCount(), Utf8(row.Name));
        rowIsFolder_.push_back(row.Folder);
        if (!FileList->InReportView()) continue;
        if (!row.Folder) FileList->SetItem(at, 1, Utf8(FormatThousands(row.Size)));
        const std::string ext = fs::path(row.Name).extension().string();
        // The type is the extension without its dot plus " File", e.g. "notes.txt" gives "txt
        // File". A name with no extension, including a dot-file like ".bashrc", gives "File".
        FileList->SetItem(at, 2,
                          row.Folder ? wxString("File Folder")
                                     : Utf8(ext.empty() ? "File" : ext.substr(1) + " File"));
        FileList->SetItem(at, 3, Utf8(DosDateTimeText(static_cast<int32_t>(row.Date))));
    }
    FileList->Show();
    // A refilled list has no selection, so Add is disabled again.
    UpdateAddButton();
}

void TAddForm::UpdateAddButton() {
    AddButt->Enable(FileList->GetSelectedItemCount() > 0);
}

void TAddForm::ListActivated(wxListEvent& e) {
    const long row = e.GetIndex();
    // Guards against an index with no matching folder flag.
    if (row < 0 || static_cast<size_t>(row) >= rowIsFolder_.size()) return;
    if (rowIsFolder_[row]) {
        // ShowFolder adds the trailing slash to the joined path.
        ShowFolder(folder_ + FileList->GetItemText(row).utf8_string());
        return;
    }
    wxCommandEvent add;
    AddClick(add);
}

void TAddForm::UpClick(wxCommandEvent&) {
    if (folder_ == "/") return;
    // folder_ ends with "/", so two parent_path steps are needed: "/home/u/" becomes "/home/u",
    // then "/home", then "/home/".
    ShowFolder(WithSlash(fs::path(folder_).parent_path().parent_path().string()));
}

void TAddForm::SelectGroupClick(wxCommandEvent&) {
    TSelGroupForm dialog(this);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string pattern = dialog.Pattern();
    // A cancelled dialog or an empty pattern changes nothing.
    if (pattern.empty()) return;
    for (long i = 0; i < FileList->GetItemCount(); ++i) {
        // Matching rows are added to the current selection without clearing it. The pattern "*.*"
        // also selects every folder, even one whose name has no dot.
        const bool folderByPattern = rowIsFolder_[i] && pattern == "*.*";
        if (folderByPattern || NameMatches(pattern, FileList->GetItemText(i).utf8_string()))
            FileList->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    UpdateAddButton();
}

void TAddForm::SetPasswordClick(wxCommandEvent&) {
    std::string first, second;
    // Cancelling the first prompt removes any password set before.
    if (!AskPassword(this, "Enter password", first)) {
        password_.clear();
        return;
    }
    AskPassword(this, "Re-enter password", second);
    // The second prompt's return value is not read. A mismatch shows an error and keeps the
    // previous password.
    if (first != second) {
        wxMessageBox("The password you typed is incorrect.", "Brindle", wxOK | wxICON_ERROR, this);
        return;
    }
    password_ = first;
}

void TAddForm::AddClick(wxCommandEvent&) {
    if (FileList->GetSelectedItemCount() == 0) return;
    // Only the extra-info box is saved. The full-info box is not.
    settings_.SaveDirNames = SaveExtraDirInfo->GetValue() ? 1 : 0;
    settings_.SpanningMode = SpanningBox->GetSelection();
    long value = 0;
    // A size that does not parse leaves the stored setting unchanged.
    if (MAXVSize->GetValue().ToLong(&value))
        settings_.SpanningMaxVolumeSize = static_cast<int32_t>(value);
    if (FREEon1st->GetValue().ToLong(&value))
        settings_.SpanningFreeSize = static_cast<int32_t>(value);
    settings_.DefaultCompression = CompressionBox->GetSelection();
    // Saving this folder lets StartFolder reopen it when AddFolder is 1.
    settings_.LastAddDir = folder_;
    EndModal(wxID_OK);
}

// Meant to be called after ShowModal returns, while the controls still exist. Files and Folders
// hold bare names, and Folder holds their path.
TAddChoices TAddForm::Choices() const {
    TAddChoices c;
    c.Folder = folder_;
    for (long i = FileList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = FileList->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        (rowIsFolder_[i] ? c.Folders : c.Files).push_back(FileList->GetItemText(i).utf8_string());
    c.Action = static_cast<TAddAction>(ActionBox->GetSelection());
    const bool pk3 = brindle::Lower(fs::path(archiveName_).extension().string()) == ".pk3";
    c.Level = pk3 ? 0 : LevelOfCompressionIndex(CompressionBox->GetSelection());
    c.HiddenFiles = IncSystemHidden->GetValue();
    c.SaveExtraDirInfo = SaveExtraDirInfo->GetValue();
    c.SaveFullDirInfo = CheckBox1->GetValue();
    c.Spanning = static_cast<TSpanChoice>(SpanningBox->GetSelection());
    // The sizes come from settings_, which AddClick updated only for text that parsed. Before
    // AddClick they are the values the dialog opened with.
    c.MaxVolumeSize = settings_.SpanningMaxVolumeSize;
    c.FreeOnFirstDisk = settings_.SpanningFreeSize;
    c.Password = password_;
    return c;
}

} // namespace brindle
