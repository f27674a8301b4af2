/*
 * Edits the favourite folder list and the add mode in a tabbed dialog. The constructor copies the
 * favourites' folders into folders_, then builds both pages, which create dirList_ and the three
 * mode buttons. Only then does it check a mode button and fill the list, since both steps use
 * those controls. Adding and removing change only folders_ and redraw the list through
 * ShowFolders, whose rows keep folders_' order. Only OKButtClick writes folders and mode back, so
 * closing any other way leaves the favourites as they were.
 */
#include "app/dialogs/FavorOptUnit.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/FavoriteUnit.h"
#include "app/dialogs/SelFolderUnit.h"

namespace brindle {

namespace names = dialog_names;

bool AddFavoriteFolder(std::vector<std::string>& folders, std::string folder, size_t maxFolders) {
    // An empty folder or a full list returns false before any normalising, leaving the list alone.
    if (folder.empty() || folders.size() >= maxFolders) return false;
    // Normalising before the duplicate check makes "/data/zips" and "/data/zips/" one entry: the
    // first call adds "/data/zips/", the second finds it and returns false.
    if (folder.back() != '/') folder += '/';
    // Folder names are compared exactly: on a case-sensitive file system "Zips"
    // and "zips" are two folders, and both may hold archives.
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) return false;
    folders.push_back(folder);
    return true;
}

TFavorOptForm::TFavorOptForm(wxWindow* parent, TFavorites& favorites, TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Brindle Options"), favorites_(favorites), settings_(settings),
      folders_(favorites.Folders) {
    auto* pages = new wxNotebook(this, wxID_ANY);
    pages->AddPage(BuildFoldersPage(pages), "Favorite Zip Folders", true);
    pages->AddPage(BuildOtherPage(pages), "Other Zip Folders");
    wxButton* ok = LayOutAboveOkCancel(*this, pages, "OK", "Cancel");

    // A stored mode outside 0..2 is clamped so that one button starts checked: 5 checks the third,
    // -1 the first.
    modes_[std::clamp(favorites_.Mode, 0, 2)]->SetValue(true);
    ShowFolders();
    ok->Bind(wxEVT_BUTTON, &TFavorOptForm::OKButtClick, this);
    PlaceOverOwner(*this);
}

wxWindow* TFavorOptForm::BuildFoldersPage(wxWindow* pages) {
    auto* page = new wxPanel(pages);
    auto* text = new wxStaticText(
        page, wxID_ANY,
        "&Brindle will automatically list Zip files located in the following folders. Click the "
        "button below to add or remove from your Favorite Zip Folders.");
    text->Wrap(FromDIP(380));
    dirList_ = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(-1, FromDIP(140)), 0,
                             nullptr, wxLB_SINGLE, wxDefaultValidator, names::kDirList);
    auto* add = new wxButton(page, wxID_ANY, "&Add a folder to list", wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, names::kAddFolderButt);
    auto* remove = new wxButton(page, wxID_ANY, "&Remove folder", wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, names::kRemoveFolderButt);
    add->Bind(wxEVT_BUTTON, &TFavorOptForm::AddFolderClick, this);
    remove->Bind(wxEVT_BUTTON, &TFavorOptForm::RemoveFolderClick, this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(add, 0, wxRIGHT, 6);
    row->Add(remove);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 0, wxALL, 8);
    sizer->Add(dirList_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(row, 0, wxALL, 8);
    page->SetSizer(sizer);
    return page;
}

wxWindow* TFavorOptForm::BuildOtherPage(wxWindow* pages) {
    auto* page = new wxPanel(pages);
    auto* text = new wxStaticText(
        page, wxID_ANY,
        "If you open a Zip file that is not in one of your Favorite Zip Folders, Brindle can add "
        "the folder to your Favorite Zip Folders.");
    text->Wrap(FromDIP(380));
    const char* captions[] = {"&Add the folder to the Favorite Zip Folders automatically",
                              "A&sk before adding the folder to the Favorite Zip Folders",
                              "&Do not add the folder to the Favorite Zip Folders"};
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 0, wxALL, 8);
    // Only the first button carries wxRB_GROUP, so the three form one group and checking one
    // clears the others.
    for (int i = 0; i < 3; ++i) {
        modes_[i] =
            new wxRadioButton(page, wxID_ANY, captions[i], wxDefaultPosition, wxDefaultSize,
                              i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, names::kAddModes[i]);
        sizer->Add(modes_[i], 0, wxLEFT | wxRIGHT | wxTOP, 8);
    }
    page->SetSizer(sizer);
    return page;
}

void TFavorOptForm::ShowFolders() {
    dirList_->Clear();
    for (const std::string& folder : folders_)
        dirList_->Append(ToWx(FolderShown(folder)));
}

void TFavorOptForm::AddFolderClick(wxCommandEvent&) {
    TSelDirForm chooser(this, settings_, "");
    chooser.SetTitle("Select Folder");
    chooser.FindWindow(wxID_OK)->SetLabel("&Select Folder");
    // A cancelled chooser changes nothing. A duplicate, or a folder offered when the list already
    // holds 1000, is dropped without a message, and the list is redrawn only when a folder was
    // added.
    if (chooser.ShowModal() != wxID_OK) return;
    if (AddFavoriteFolder(folders_, chooser.Result())) ShowFolders();
}

void TFavorOptForm::RemoveFolderClick(wxCommandEvent&) {
    // The selected row indexes folders_ directly, which holds because ShowFolders appends rows in
    // folders_' order; with nothing selected the click does nothing.
    const int row = dirList_->GetSelection();
    if (row == wxNOT_FOUND) return;
    folders_.erase(folders_.begin() + row);
    ShowFolders();
}

void TFavorOptForm::OKButtClick(wxCommandEvent&) {
    favorites_.Folders = folders_;
    // Mode becomes the index of the checked button of the group.
    for (int i = 0; i < 3; ++i)
        if (modes_[i]->GetValue()) favorites_.Mode = i;
    EndModal(wxID_OK);
}

} // namespace brindle
