// The favourites dialog: the archive files found in the user's favourite folders,
// one row per file, sorted by name, date or folder either way; a double click or
// Open hands the chosen file to the main window. Listing and sorting are plain
// functions a test drives without a window.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/Settings.h"

class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxChoice;
class wxButton;

namespace brindle {

struct TFavoriteRow {
    std::string Name;
    std::time_t Modified = 0;
    std::string Folder; // as shown: without its final "/" unless it is the root
};

// The patterns of the "Files of &type:" list, in its order.
const std::vector<std::string>& FavoriteFilePatterns();
// A folder as the lists show it: without its final "/" unless it is the root.
std::string FolderShown(const std::string& folder);
// Every file (not folder) matching pattern in each listed folder that exists, at
// most 10000 rows, sorted by mode (1 name, 2 date, 3 folder; 4-6 the same
// descending; names and folders compare case-sensitively).
std::vector<TFavoriteRow> ListFavoriteFiles(const std::vector<std::string>& folders,
                                            const std::string& pattern, int32_t sortMode);
void SortFavoriteRows(std::vector<TFavoriteRow>& rows, int32_t sortMode);
// A click on column key (1 name, 2 date, 3 folder): the current ascending key turns
// descending, anything else sorts that key ascending.
int32_t NextSortMode(int32_t current, int32_t key);
const char* SortTypeText(int32_t sortMode);

class TFavoriteForm : public wxDialog {
public:
    static constexpr const char* kNoFileSelected = "No file selected.";

    // settings: the last-used archive folder the search starts in, and the folder
    // chooser's history.
    TFavoriteForm(wxWindow* parent, TFavorites& favorites, TSettings& settings);

    // The file Open chose; empty after Cancel.
    const std::string& ChosenFile() const { return chosen_; }

private:
    void BuildList();
    void FileListColumnClick(wxListEvent& e);
    void FileListSelectionChange(wxListEvent&);
    void OKButtClick(wxCommandEvent&);
    void SearchButtClick(wxCommandEvent&);
    void OptionsButtClick(wxCommandEvent&);

    TFavorites& favorites_;
    TSettings& settings_;
    std::vector<TFavoriteRow> rows_;
    wxStaticText* fileName_ = nullptr;
    wxStaticText* sortType_ = nullptr;
    wxListCtrl* fileList_ = nullptr;
    wxChoice* fileType_ = nullptr;
    wxButton* okButt_ = nullptr;
    std::string chosen_;
};

} // namespace brindle
