/*
 * Lists the archive files in the favourite folders and lets the user open one. ListFavoriteFiles
 * scans each folder for regular files matching one pattern and hands the rows to SortFavoriteRows.
 * The dialog's BuildList calls it with the pattern picked in the type list and the sort mode kept
 * in the favourites' SortState. It fills the report list in rows_' order, so a list index is also
 * a rows_ index. Column clicks step SortState through NextSortMode and rebuild, Search and Options
 * rebuild after returning OK, and Open or a double click stores the selected row's full path in
 * chosen_.
 */
#include "app/dialogs/FavoriteUnit.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/FavorOptUnit.h"
#include "app/dialogs/NameMask.h"
#include "app/dialogs/SearchUnit.h"

namespace brindle {

namespace fs = std::filesystem;
namespace names = dialog_names;

namespace {

// Cap on the rows one listing gathers over all folders together.
constexpr size_t kMaxRows = 10000;
// Keys are the column number plus one; modes 4 to 6 are the same keys descending.
enum TSortKey : int32_t { skName = 1, skDate = 2, skFolder = 3 };

std::time_t ModifiedTime(const fs::directory_entry& entry) {
    struct stat info {};
    // A file that stat cannot read gets 0, so it sorts first by ascending date.
    return ::stat(entry.path().c_str(), &info) == 0 ? info.st_mtime : 0;
}

} // namespace

const std::vector<std::string>& FavoriteFilePatterns() {
    // The order must match the captions of the dialog's type list, which BuildList indexes by
    // selection.
    static const std::vector<std::string> patterns = {"*.zip", "*.rar", "*.lha", "*.arj",
                                                      "*.arc", "*.ace", "*.cab", "*.zoo"};
    return patterns;
}

std::string FolderShown(const std::string& folder) {
    // Only one final "/" is dropped and the root keeps its own: "/data/zips/" gives "/data/zips",
    // "/" stays "/", "" stays "".
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder;
}

std::vector<TFavoriteRow> ListFavoriteFiles(const std::vector<std::string>& folders,
                                            const std::string& pattern, int32_t sortMode) {
    std::vector<TFavoriteRow> rows;
    for (const std::string& folder : folders) {
        std::error_code error;
        // A folder that no longer exists (or cannot be read) is skipped.
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            // Breaking ends only this folder's loop, but every later folder breaks on its first
            // entry too, so the total never passes kMaxRows.
            if (rows.size() >= kMaxRows) break;
            std::error_code kind;
            // An entry whose type cannot be read counts as not a regular file and is skipped;
            // directory_entry follows symlinks, so a link to a file is listed.
            if (!it->is_regular_file(kind)) continue;
            const std::string name = it->path().filename().string();
            if (!NameMatches(pattern, name)) continue;
            // Rows carry the folder as shown, which OKButtClick later joins with the name to
            // rebuild the path.
            rows.push_back({name, ModifiedTime(*it), FolderShown(folder)});
        }
    }
    SortFavoriteRows(rows, sortMode);
    return rows;
}

void SortFavoriteRows(std::vector<TFavoriteRow>& rows, int32_t sortMode) {
    // The mode is reduced to a key, so 5 gives date descending. Swapping the operands reverses the
    // whole order, name ties included. Mode 0 or any key other than date or folder sorts by name.
    const bool descending = sortMode > 3;
    const int32_t key = descending ? sortMode - 3 : sortMode;
    std::sort(rows.begin(), rows.end(), [&](const TFavoriteRow& a, const TFavoriteRow& b) {
        const TFavoriteRow& x = descending ? b : a;
        const TFavoriteRow& y = descending ? a : b;
        // Ties keep a fixed order by name: a folder's listing order is the file
        // system's own.
        if (key == skDate && x.Modified != y.Modified) return x.Modified < y.Modified;
        if (key == skFolder && x.Folder != y.Folder) return x.Folder < y.Folder;
        return x.Name < y.Name;
    });
}

int32_t NextSortMode(int32_t current, int32_t key) {
    // Clicking the column of the current ascending key gives its descending mode, and any other
    // state, a descending one included, gives that key ascending. So current 1 with key 1 gives 4,
    // current 4 with key 1 gives 1, and current 2 with key 1 gives 1.
    return current == key ? key + 3 : key;
}

const char* SortTypeText(int32_t sortMode) {
    // Reduced as in SortFavoriteRows, so both directions share a caption and unknown modes read as
    // by name.
    switch (sortMode > 3 ? sortMode - 3 : sortMode) {
    case skDate: return "Files in Favorite Zip Folders sorted by date:";
    case skFolder: return "Files in Favorite Zip Folders sorted by folder:";
    default: return "Files in Favorite Zip Folders sorted by name:";
    }
}

TFavoriteForm::TFavoriteForm(wxWindow* parent, TFavorites& favorites, TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Favorite Zip Folders", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      favorites_(favorites), settings_(settings) {
    sortType_ = new wxStaticText(this, wxID_ANY, SortTypeText(favorites_.SortState),
                                 wxDefaultPosition, wxDefaultSize, 0, names::kSortType);
    fileList_ =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 220),
                       wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, names::kFavFileList);
    // Widths follow the font, so that a date fits at any font size.
    const int dateWidth = fileList_->GetTextExtent("0000-00-00 00:00").x + FromDIP(20);
    fileList_->AppendColumn("Name", wxLIST_FORMAT_LEFT, dateWidth);
    fileList_->AppendColumn("Modified", wxLIST_FORMAT_LEFT, dateWidth);
    fileList_->AppendColumn("Folder", wxLIST_FORMAT_LEFT, dateWidth * 4 / 3);
    // One 16 by 16 file icon at index 0, which BuildList gives every row; AssignImageList hands
    // the image list's ownership to the list control.
    auto* icons = new wxImageList(16, 16);
    icons->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16)));
    fileList_->AssignImageList(icons, wxIMAGE_LIST_SMALL);
    fileName_ = new wxStaticText(this, wxID_ANY, kNoFileSelected, wxDefaultPosition, wxDefaultSize,
                                 wxST_ELLIPSIZE_START, names::kFavFileName);
    wxArrayString types;
    for (const char* t : {"ZIP files", "RAR files", "LHA files", "ARJ files", "ARC files",
                          "ACE files", "CAB files", "ZOO files"})
        types.Add(t);
    fileType_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, types, 0,
                             wxDefaultValidator, names::kFileType);
    // Selection 0 is set before BuildList runs, so the pattern lookup gets a valid index.
    fileType_->SetSelection(0);
    auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
    typeRow->Add(new wxStaticText(this, wxID_ANY, "Files of &type:"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    typeRow->Add(fileType_, 1);

    okButt_ = new wxButton(this, wxID_OK, "&Open");
    auto* searchButt = new wxButton(this, wxID_ANY, "&Search...", wxDefaultPosition, wxDefaultSize,
                                    0, wxDefaultValidator, names::kSearchButt);
    auto* optionsButt = new wxButton(this, wxID_ANY, "O&ptions...", wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, names::kOptionsButt);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(okButt_, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(searchButt, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(optionsButt, 0, wxEXPAND);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(sortType_, 0, wxBOTTOM, 4);
    left->Add(fileList_, 1, wxEXPAND | wxBOTTOM, 6);
    left->Add(fileName_, 0, wxEXPAND | wxBOTTOM, 6);
    left->Add(typeRow, 0, wxEXPAND);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so resizing can only enlarge the dialog.
    SetMinSize(GetSize());

    okButt_->SetDefault();
    okButt_->Bind(wxEVT_BUTTON, &TFavoriteForm::OKButtClick, this);
    searchButt->Bind(wxEVT_BUTTON, &TFavoriteForm::SearchButtClick, this);
    optionsButt->Bind(wxEVT_BUTTON, &TFavoriteForm::OptionsButtClick, this);
    fileType_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { BuildList(); });
    fileList_->Bind(wxEVT_LIST_COL_CLICK, &TFavoriteForm::FileListColumnClick, this);
    fileList_->Bind(wxEVT_LIST_ITEM_SELECTED, &TFavoriteForm::FileListSelectionChange, this);
    fileList_->Bind(wxEVT_LIST_ITEM_DESELECTED, &TFavoriteForm::FileListSelectionChange, this);
    fileList_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { OKButtClick(e); });
    // Runs last because it uses the list, both labels and okButt_, all created above.
    BuildList();
    fileList_->SetFocus();
    PlaceOverOwner(*this);
}

void TFavoriteForm::BuildList() {
    const std::string pattern = FavoriteFilePatterns()[size_t(fileType_->GetSelection())];
    rows_ = ListFavoriteFiles(favorites_.Folders, pattern, favorites_.SortState);
    fileList_->DeleteAllItems();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const long item = fileList_->InsertItem(long(i), ToWx(rows_[i].Name), 0);
        fileList_->SetItem(item, 1, wxDateTime(rows_[i].Modified).Format("%Y-%m-%d %H:%M"));
        fileList_->SetItem(item, 2, ToWx(rows_[i].Folder));
    }
    sortType_->SetLabel(SortTypeText(favorites_.SortState));
    // Refilling the list drops any selection, so the handler is called with a blank event to
    // disable Open and reset the file name label.
    wxListEvent none;
    FileListSelectionChange(none);
}

void TFavoriteForm::FileListColumnClick(wxListEvent& e) {
    // A click outside any column gives a negative index and is ignored. Columns 0 to 2 map to keys
    // 1 to 3, so with SortState 2 a click on Modified gives 5. The new state is kept in the
    // favourites, not in the dialog.
    if (e.GetColumn() < 0) return;
    favorites_.SortState = NextSortMode(favorites_.SortState, e.GetColumn() + 1);
    BuildList();
}

void TFavoriteForm::FileListSelectionChange(wxListEvent&) {
    const long row = fileList_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    okButt_->Enable(row >= 0);
    if (row < 0) {
        fileName_->SetLabel(kNoFileSelected);
        return;
    }
    const fs::path file = fs::path(rows_[size_t(row)].Folder) / rows_[size_t(row)].Name;
    // EscapeMnemonics keeps any "&" in the path literal, while the prefix keeps its own mnemonic.
    fileName_->SetLabel("&File name: " + wxControl::EscapeMnemonics(ToWx(file.string())));
}

void TFavoriteForm::OKButtClick(wxCommandEvent&) {
    const long row = fileList_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Without a selection the dialog stays open.
    if (row < 0) return;
    chosen_ = (fs::path(rows_[size_t(row)].Folder) / rows_[size_t(row)].Name).string();
    EndModal(wxID_OK);
}

void TFavoriteForm::SearchButtClick(wxCommandEvent&) {
    TSearchForm search(this, favorites_, settings_.LastOpenDir);
    if (search.ShowModal() == wxID_OK) BuildList();
}

void TFavoriteForm::OptionsButtClick(wxCommandEvent&) {
    TFavorOptForm options(this, favorites_, settings_);
    // On OK the options dialog has already written the new folders and mode into favorites_, so
    // the list is rebuilt from them.
    if (options.ShowModal() == wxID_OK) BuildList();
}

} // namespace brindle
