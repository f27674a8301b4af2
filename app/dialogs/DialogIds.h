// Control names of the operation dialogs, in one place so that the dialogs, their
// widget tests and screen readers agree on them. Each name is the control's name
// as the user documentation and the help pages refer to it.
#pragma once

namespace brindle::dialog_names {

// Delete
inline constexpr const char* kDeleteEntire = "DeleteEntire";
inline constexpr const char* kSelectedFiles = "SelectedFiles";
inline constexpr const char* kCFiles = "CFiles";
inline constexpr const char* kFileSpec = "FileSpec";
// Rename an entry
inline constexpr const char* kFileName = "FileName";
// Rename the archive
inline constexpr const char* kOldBase = "Label3";
// Names need only be unique within one dialog. "Label3" serves both kOldBase and kSearchFolder,
// and "FileName" both kFileName and kFavFileName, so a lookup must start from the right dialog.
inline constexpr const char* kOldExtension = "Label4";
inline constexpr const char* kNewExtension = "Label5";
// kOldBase through kNewBase are matched against the rename dialog's controls exactly as spelled.
// Renaming a string here renames the control for everything that finds it by name.
inline constexpr const char* kNewBase = "Edit1";
// Comment
inline constexpr const char* kCommentText = "CommentText";
inline constexpr const char* kClearButt = "CorelButton1";
inline constexpr const char* kInsertButt = "CorelButton2";
inline constexpr const char* kFontButt = "FontButt";
// Zip properties
inline constexpr const char* kPathText = "PathText";
inline constexpr const char* kArcTypeText = "ArcTypeText";
inline constexpr const char* kNameText = "NameText";
inline constexpr const char* kSizeText = "SizeText";
inline constexpr const char* kFilesText = "FilesText";
inline constexpr const char* kCompressionText = "CompressionText";
inline constexpr const char* kDateTimeText = "DateTimeText";
// File properties: Name, Type, File size, Packed size, Ratio, Modified, Path
inline constexpr const char* kFilePropValues[] = {"Label8",  "Label9",  "Label10", "Label11",
                                                  "Label12", "Label13", "Label14"};
// Find
inline constexpr const char* kFindType = "ftype";
// The Find names select between all dates and a From/To range, and between all sizes and a chosen
// size with its comparison mode.
inline constexpr const char* kAllDates = "AllDates";
inline constexpr const char* kModifiedDates = "ModifiedDates";
inline constexpr const char* kDateFrom = "DateFrom";
inline constexpr const char* kDateTo = "DateTo";
inline constexpr const char* kAllSizes = "AllSizes";
inline constexpr const char* kCSize = "CSize";
inline constexpr const char* kSelSize = "SelSize";
inline constexpr const char* kSizeMode = "SizeMode";
// Favorites, options and search
inline constexpr const char* kFavFileName = "FileName";
// kFavFileName has the same value as kFileName above; the two constants differ only in which
// dialog uses them.
inline constexpr const char* kSortType = "SortType";
inline constexpr const char* kFavFileList = "FileList";
inline constexpr const char* kFileType = "FileType";
inline constexpr const char* kSearchButt = "SearchButt";
inline constexpr const char* kOptionsButt = "OptionsButt";
inline constexpr const char* kDirList = "DirList";
inline constexpr const char* kAddFolderButt = "Button3";
inline constexpr const char* kRemoveFolderButt = "Button4";
// This array has three entries, one per radio button; code indexing it by mode must stay below
// three.
inline constexpr const char* kAddModes[] = {"RadioButton1", "RadioButton2", "RadioButton3"};
inline constexpr const char* kSearchAll = "SAll";
inline constexpr const char* kSearchDisk = "SDisk";
inline constexpr const char* kSearchManual = "SMan";
inline constexpr const char* kDriveList = "ComboBox1";
inline constexpr const char* kSearchCounts = "Label2";
inline constexpr const char* kSearchFolder = "Label3";
inline constexpr const char* kSearchStart = "Button1";
// Archive converter
inline constexpr const char* kConvInput = "InputFile";
// The converter's names cover both of its file boxes and their browse buttons, the folder-name
// choice, type, method and integrity options, and the log, both gauges and the status text.
inline constexpr const char* kConvOutput = "OutputFile";
inline constexpr const char* kConvInputBrowse = "InputBrowse";
inline constexpr const char* kConvOutputBrowse = "OutputBrowse";
inline constexpr const char* kConvSaveDirs = "SaveDirNames";
inline constexpr const char* kConvOutType = "OutArcType";
inline constexpr const char* kConvMethod = "OutArcMethod";
inline constexpr const char* kConvIntegrity = "IntegrityCheck";
inline constexpr const char* kConvLog = "LogList";
inline constexpr const char* kConvFileProgress = "FileProgress";
inline constexpr const char* kConvArcProgress = "ArchiveProgress";
inline constexpr const char* kConvStatus = "StatusBar1";
// View and the internal viewer
inline constexpr const char* kViewModes[] = {"AssocRadio", "InternalRadio", "ViewerRadio"};
// kViewModes, just above, has three entries like kAddModes; the viewer path and its browse button
// belong to the last of them.
inline constexpr const char* kViewerPath = "ViewerPath";
inline constexpr const char* kViewerBrowse = "Browse";
inline constexpr const char* kViewPort = "ViewPort";
inline constexpr const char* kCopyButt = "CopyButt";

} // namespace brindle::dialog_names
