/*
 * Carries out the main window's find, favourites, auto-add and converter commands. Both favourites
 * functions use the one file path from FavoritesFile and read it with LoadFavorites, whose
 * runtime_error marks a file that cannot be read. Each loads, lets the dialog or the add mode
 * change the favourites, then saves.
 */
#include "app/dialogs/FindCommands.h"

#include "app/BrndUnit.h"
#include "app/dialogs/ConverterUnit.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/FavorOptUnit.h"
#include "app/dialogs/FavoriteUnit.h"
#include "app/dialogs/FindUnit.h"

#include <wx/msgdlg.h>

#include <filesystem>
#include <stdexcept>

namespace brindle {

void RunFindCommand(TMainForm& form) {
    // Does nothing while no archive is open.
    if (!form.Model().IsOpen()) return;
    TFindForm dialog(&form);
    if (dialog.ShowModal() != wxID_OK) return;
    // The list reports each newly selected row back to the model.
    for (size_t row : FindRows(form.Model().ViewEntries, dialog.Criteria()))
        form.FileList().SetItemState(long(row), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    form.FileList().SetFocus();
}

static std::string FavoritesFile() {
    return (std::filesystem::path(FavoritesFolder()) / "favorites.dat").string();
}

void RunFavoritesCommand(TMainForm& form) {
    const std::string file = FavoritesFile();
    TFavorites favorites;
    try {
        favorites = LoadFavorites(file);
    } catch (const std::runtime_error& e) {
        // A damaged file is said and left as it is: nothing is written over it.
        BrindleMessage(&form, e.what(), wxOK | wxICON_ERROR);
        return;
    }
    TFavoriteForm dialog(&form, favorites, form.Settings());
    // The favourites are saved after Open or Cancel alike, since the dialog changes sort state,
    // folders and mode in place.
    const bool open = dialog.ShowModal() == wxID_OK;
    try {
        // When its folder does not exist the file is neither read nor written.
        if (std::filesystem::is_directory(std::filesystem::path(file).parent_path()))
            SaveFavorites(file, favorites);
    } catch (const std::runtime_error& e) {
        BrindleMessage(&form, e.what(), wxOK | wxICON_ERROR);
    }
    // The archive opens only after the save was attempted.
    if (open) form.OpenArchiveFile(dialog.ChosenFile());
}

void AddOpenedFolderToFavorites(TMainForm& form) {
    enum { kAddAtOnce = 0, kAskFirst = 1 };
    const std::string file = FavoritesFile();
    const std::string folder = std::filesystem::path(form.Model().ArchiveName).parent_path();
    // An archive named without a folder gives an empty parent and is skipped.
    if (folder.empty() ||
        !std::filesystem::is_directory(std::filesystem::path(file).parent_path()) ||
        (folder + "/").starts_with(form.Model().TempFolder()))
        return;
    TFavorites favorites;
    try {
        favorites = LoadFavorites(file);
    } catch (const std::runtime_error&) {
        return; // the Favorites command says what is wrong with the file
    }
    // Any mode other than 0 or 1 means never add.
    if (favorites.Mode != kAddAtOnce && favorites.Mode != kAskFirst) return;
    // Working on a copy keeps favorites unchanged until the user agrees; folders.back() is then
    // the new folder with its final "/".
    std::vector<std::string> folders = favorites.Folders;
    if (!AddFavoriteFolder(folders, folder)) return;
    if (favorites.Mode == kAskFirst &&
        form.ShowCenteredMessage("Add \"" + folders.back() + "\" to favorite Zip Folders?",
                                 wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    favorites.Folders = folders;
    try {
        SaveFavorites(file, favorites);
    } catch (const std::runtime_error& e) {
        BrindleMessage(&form, e.what(), wxOK | wxICON_ERROR);
    }
}

void RunConverterCommand(TMainForm& form) {
    const std::string open = form.Model().IsOpen() ? form.Model().ArchiveName : std::string();
    TARCConvForm dialog(&form, form.Settings(), open);
    dialog.ShowModal();
}

} // namespace brindle
