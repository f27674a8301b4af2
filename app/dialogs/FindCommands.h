// The main window's commands of the finding dialogs: entries of the open archive,
// archives in the favourite folders, and the archive converter. Each shows its
// dialog over the window and carries out what the dialog chose; the window's
// command table binds each with one line.
#pragma once

namespace brindle {

class TMainForm;

// "&Find File(s)": the rows the dialog finds join the list's selection.
void RunFindCommand(TMainForm& form);
// "&Favorite Zip Folders...": reads "favorites.dat", shows the favourites and
// writes the file back at once, so a later crash loses nothing; a chosen archive
// opens in the window.
void RunFavoritesCommand(TMainForm& form);
// After an archive opened: its folder joins the favourite folders as their add
// mode says (0 at once, 1 when the user agrees, otherwise never), unless it is
// one of them already or the program's own temporary folder.
void AddOpenedFolderToFavorites(TMainForm& form);
// "&Archive Converter...": converts the open archive, or one the user picks.
void RunConverterCommand(TMainForm& form);

} // namespace brindle
