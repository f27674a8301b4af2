// The favourites options: the favourite folder list and the rule for adding the
// folder of an archive opened elsewhere. The dialog edits a working copy; OK hands
// it back, Cancel leaves the favourites as they were.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "app/Settings.h"

class wxListBox;
class wxRadioButton;

namespace brindle {

// Appends folder with a final "/" unless the list holds it already or holds
// maxFolders folders. True when it was appended.
bool AddFavoriteFolder(std::vector<std::string>& folders, std::string folder,
                       size_t maxFolders = 1000);

class TFavorOptForm : public wxDialog {
public:
    // settings: the folder chooser's history.
    TFavorOptForm(wxWindow* parent, TFavorites& favorites, TSettings& settings);

private:
    wxWindow* BuildFoldersPage(wxWindow* pages);
    wxWindow* BuildOtherPage(wxWindow* pages);
    void ShowFolders();
    void AddFolderClick(wxCommandEvent&);
    void RemoveFolderClick(wxCommandEvent&);
    void OKButtClick(wxCommandEvent&);

    TFavorites& favorites_;
    TSettings& settings_;
    std::vector<std::string> folders_; // the working copy
    wxListBox* dirList_ = nullptr;
    wxRadioButton* modes_[3] = {};
};

} // namespace brindle
