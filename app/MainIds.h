// Window IDs and control names of the main window, in one place so the menu, the
// toolbar, the tests and screen readers agree on them.
#pragma once

#include <wx/defs.h>

namespace brindle {

enum TMainId : int {
    idFirst = wxID_HIGHEST + 100,
    // File
    idNewArchive,
    idOpenArchive,
    idFavorites,
    idCloseArchive,
    idProperties,
    idCreateShortcut,
    idMoveArchive,
    idCopyArchive,
    idDeleteArchive,
    idRenameArchive,
    idPrintListing,
    idPrintHtml,
    idPrintText,
    idRecent1, // .. idRecent1 + 4
    idExit = idRecent1 + 5,
    // Edit
    idSelectAll,
    idInvertSelection,
    idUnSelectAll,
    idFindFiles,
    // View
    idViewToolbar,
    idViewStatusBar,
    idFoldersBar,
    idClassicStyle,
    idExplorerStyle,
    idArrange1, // "by &Name" .. idArrange1 + 7 "by &Orginal Order"
    idDefaultColumnWidths = idArrange1 + 8,
    idRefresh,
    idLargeIcons, // "ViewStyle" 0
    idListStyle,  // "ViewStyle" 2
    idDetails,    // "ViewStyle" 3
    // Actions
    idAdd,
    idDelete,
    idExtract,
    idView,
    idRename,
    idVirusScan,
    idCheckout,
    idUUencode,
    idMakeExe,
    idExeToZip,
    idComment,
    idTest,
    idInstall,
    // Tools and Options
    idConverter,
    idWriteSpan,
    idReadSpan,
    idConfiguration,
    idIncludeStartMenu,
    idIncludeDesktop,
    idReuseWindows,
    idClearHistory,
    idViewLastOutput,
    // Help
    idHelpContents,
    idTutorial,
    idFaq,
    idTipOfTheDay,
    idAbout,
    idHomePage,
    // File context menu
    idOpenRow,
    idFileProperties,
    // Toolbar context menu
    idLargeButtons,
    idFlatButtons,
    idShowToolbarText,
    idShowToolTips,
    idAlignLeft, // .. idAlignBottom, in the order of the "AlignToolbar" values
    idAlignRight,
    idAlignTop,
    idAlignBottom,
    idSelectButtons,
    // Status bar during a run
    idCancelRun,
    // Controls
    idGoUp,
    idFileList,
    idFolderTree,
};

inline constexpr const char* kFileListName = "FileList";
inline constexpr const char* kFolderTreeName = "FolderTree";
inline constexpr const char* kFolderCaptionName = "FolderCaption";
inline constexpr const char* kGoUpName = "GoUp";
inline constexpr const char* kFolderPaneName = "FolderPane";
inline constexpr const char* kProgressName = "Progress";
inline constexpr const char* kCancelRunName = "CancelRun";

// The status bar's fields: two text panels, then the busy (red) and ready (green) lamps.
enum TStatusField { sfFirst, sfSecond, sfBusyLamp, sfReadyLamp, kStatusFieldCount };

} // namespace brindle
