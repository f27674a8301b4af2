// The model behind the main window's file list: which archive is open and through
// which engine it is read, the rows a fill makes of its directory, the Classic and
// Explorer display styles, the folder tree, the eight sort orders, cell texts,
// status texts and the recent archives. It needs no window: the main window mirrors
// rows, tree and texts into its controls, and tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/Settings.h"
#include "engine/catalogue/vroVireo.h"
#include "zipservice/Marlin.h"

namespace brindle {

// One row of the list.
struct tfile {
    std::string Name;     // without folder; a folder row ends in "\"; "..\" is the parent row
    int32_t FileDate = 0; // DOS date-time
    std::string SizeText, PackedText, RatioText;
    std::string Path; // folder part with trailing "\"; empty at the archive root
    bool Encrypted = false;
    int32_t ImageIndex = -1;
    bool Selected = false;
    bool HasIcon = false;
    std::string VolumeName;

    bool IsFolderRow() const { return !Name.empty() && Name.back() == '\\'; }
    bool IsParentRow() const { return Name == "..\\"; }
};

// Icons of the rows, by kind; the main window answers with its image list indices.
class TIconSource {
public:
    virtual ~TIconSource() = default;
    virtual int32_t FolderIcon() = 0;
    virtual int32_t ProgramIcon() = 0; // ".exe", ".com", ".pif", ".bat"
    virtual int32_t ReadmeIcon() = 0;
    virtual int32_t InstallIcon() = 0; // "setup.exe", "install.exe"
    // The desktop's icon for files of this extension ("" for none).
    virtual int32_t FileTypeIcon(const std::string& lowerExt) = 0;
};

// One node of the archive folder tree; node 0 is the root (the archive's name).
struct TFolderNode {
    std::string Caption;
    int32_t Parent = -1;
    std::vector<int32_t> Children;
};

// The list's columns in their fixed order.
enum TColumn { colName, colModified, colSize, colRatio, colPacked, colPath, kColumnCount };
struct TColumnInfo {
    const char* Caption;
    enum { Left, Right, Centre } Align;
    int32_t DefaultWidth; // the path column: list width - 400
    int32_t SortOrder;    // the order a click on the header selects
};
extern const std::array<TColumnInfo, kColumnCount> kColumns;

// The sort order's header arrow: a column and whether it points up; column -1 for
// the orders without one.
struct TSortArrow {
    int32_t Column = -1;
    bool Up = true;
};
TSortArrow SortArrow(int32_t sortOrder);

struct TRowInfo {
    int32_t Image = -1;
    std::array<std::string, kColumnCount> Texts;
};

enum class TOpenResult {
    Opened,       // the caller fills next
    AlreadyFilled // a recent-list reopen filled the list already
};

class TArchiveView {
public:
    static constexpr const char* kNoArchiveStatus =
        "Choose \"New\" to create or \"Open\" to open an archive.";
    static constexpr const char* kNoArchiveCaption = "Brindle 2000";
    static constexpr const char* kNoArchiveFolderCaption = "Brindle 2000 v4.5";
    static constexpr const char* kOpenFailedMessage =
        "Brindle cannot open this file. It does not appear to be a Zip file.\r\rIf it is a "
        "self-extracting file it is either not in the standard Zip file format or it s a corrupt.";

    TArchiveView(TSettings& settings, TIconSource& icons);
    ~TArchiveView();

    // The engines that deliver the directory.
    vro::TVireo Vireo1;
    zipservice::TMarlin Marlin;

    // ---- Opening, filling, closing --------------------------------------------
    TOpenResult OpenArchive(const std::string& path);
    // False when a ZIP-service archive could not be listed: the caller shows
    // kOpenFailedMessage and closes (the path has left the recent list).
    bool FillFileList();
    void CloseArchive();
    bool IsOpen() const { return !ArchiveName.empty(); }
    // The ten kinds the catalogue lists; every other kind is the ZIP service's.
    static bool IsEngineKind(const std::string& kind);
    static std::string KindOfType(vro::TArcType type, const std::string& extensionKind);
    bool IsZipKind() const { return IsOpen() && !IsEngineKind(ArchiveKind); }

    std::string ArchiveName;
    std::string ArchiveKind;
    std::vector<tfile> ViewEntries;
    std::vector<std::string> ArchiveFolders;
    std::string CurrentFolder = "\\";
    int32_t FileCount = 0;
    int64_t PackedTotal = 0, UnpackedTotal = 0;
    int32_t FirstFileIndex = 1;
    std::string UnpackedKbText, PackedKbText, ArchiveRatioText;
    std::vector<std::string> ViewTempFiles;
    // The password of encrypted rows dragged out, asked once and kept until the
    // archive closes.
    std::string DragPassword;
    bool InstallAvailable = false;

    // Texts for the window.
    std::string WindowCaption = kNoArchiveCaption;
    std::string FolderCaption = kNoArchiveFolderCaption;
    std::string StatusText = kNoArchiveStatus; // first status panel
    std::string TotalsText;                    // second status panel
    // Raised when the first panel's text changes during a fill, so the window can
    // show "Reading directory..." and the like while the work goes on.
    std::function<void(const std::string&)> OnStatusText;

    // ---- Sorting and styles ---------------------------------------------------
    int32_t SortOrder() const { return settings_.SortOrder; }
    // Sets the order and fills; false (nothing done) when it is already in force.
    bool SetSortOrder(int32_t order);
    // A column header's click: its order, or the same order reversed when it is
    // already in force. Fills.
    void ToggleSortOrder(int32_t order);
    bool SortReversed() const { return sortReversed_; }
    bool ExplorerStyle() const { return settings_.ExplorerStyle == 1; }
    bool SetExplorerStyle(bool explorer);
    void SortEntries();

    // ---- Folders and navigation (Explorer style) ------------------------------
    const std::vector<TFolderNode>& FolderTree() const { return tree_; }
    // The node of the current folder (0, the root, when it has none).
    int32_t CurrentFolderNode() const;
    // Opens a folder or parent row; false for a file row (the caller opens the file).
    bool OpenRow(size_t row);
    bool CanGoUp() const { return CurrentFolder != "\\"; }
    void GoUp();
    void SelectTreeNode(int32_t node);
    std::string NodePath(int32_t node) const;

    // ---- Cells and selection ---------------------------------------------------
    TRowInfo RowInfo(size_t row) const;
    // Takes the list's selection (row indices) and refreshes the first panel.
    void SetSelection(const std::vector<size_t>& rows);
    void SelectAll();
    void InvertSelection();
    void UnSelectAll();
    void UpdateSelectionStatus();
    size_t SelectedCount() const;

    // ---- Recent archives ("Active_File1".."5") -------------------------------
    const std::array<std::string, 5>& RecentFiles() const { return settings_.ActiveFile; }
    void RemoveRecent(const std::string& path);
    void ClearRecent();

    // The temporary folder of the "Temp" setting, checked as every fill does.
    std::string TempFolder();

private:
    void ReadEngineEntries();
    void ReadZipEntries();
    void AddRow(const std::string& fileName, int64_t unpacked, int64_t packed, int32_t date,
                bool encrypted, const std::string& volume, bool unknownPacked);
    void RegisterFolder(const std::string& path);
    void FolderRowStep(const tfile& entry);
    void KeepCurrentFolderRows();
    void MoveFolderRowsToFront();
    void BuildFolderTree();
    void AssignIcons();
    void SetTotalsText();
    void SetStatus(const std::string& text);
    void PushRecent(const std::string& path);
    bool OpenGZippedTar(const std::string& path);
    void DeleteViewTempFiles();
    std::string CaseName(const std::string& text) const;

    TSettings& settings_;
    TIconSource& icons_;
    std::vector<TFolderNode> tree_;
    std::unordered_map<std::string, int32_t> nodeOfFolder_; // lower-case folder path -> node
    std::unordered_set<std::string> knownFolders_;          // lower-case ArchiveFolders
    std::unordered_set<std::string> folderRows_;            // lower-case folder row names
    bool sortReversed_ = false;
};

} // namespace brindle
