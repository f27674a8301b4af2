// The archive view model: opening by kind, the fill (rows, folders, tree, icons,
// sort, totals), navigation, cell texts and selection status.
#include "app/ArchiveView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "app/ViewTexts.h"
#include "engine/base/vroDates.h"
#include "engine/extract/vroUnGZip.h"
#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace fs = std::filesystem;

// Each column's last field is the sort order its header click selects; order 3 (by extension) and
// order 8 (reading order) belong to no column.
const std::array<TColumnInfo, kColumnCount> kColumns = {{
    {"Name", TColumnInfo::Left, 100, 1},
    {"Modified", TColumnInfo::Left, 110, 7},
    {"Size", TColumnInfo::Right, 65, 4},
    {"Ratio", TColumnInfo::Centre, 40, 6},
    {"Packed", TColumnInfo::Right, 65, 5},
    {"Path", TColumnInfo::Left, -400, 2},
}};

// Arrows follow SortEntries' unreversed directions: the two text orders ascend (up) and the
// numeric ones descend (down). Order 3, order 8 and any other value return column -1, and the
// reversal flag is not consulted here.
TSortArrow SortArrow(int32_t sortOrder) {
    switch (sortOrder) {
    case 1: return {colName, true};
    case 2: return {colPath, true};
    case 4: return {colSize, false};
    case 5: return {colPacked, false};
    case 6: return {colRatio, false};
    case 7: return {colModified, false};
    default: return {};
    }
}

namespace {

// Size and Packed texts of folder rows and of the parent row; since they do not start with a
// digit, SizeKey gives them -1.
constexpr const char* kSubDir = "SUB-DIR";
constexpr const char* kUpDir = "UP---DIR";
// The CurrentFolder of the archive root; CanGoUp compares against this exact text.
constexpr const char* kRoot = "\\";
constexpr uint32_t kDirectoryAttr = 0x10;
constexpr uint32_t kUnixTypeMask = 0xF000, kUnixDirectory = 0x4000;

// A folder entry says so by its attributes: DOS bits, or a Unix mode as some
// RAR writers store it (there 0x10 is the group's write permission, which many
// plain files have).
bool IsFolderEntry(const vro::TEntryInfo& e) {
    // Any bit of the Unix type field decides alone: mode 0x41ED has type 0x4000 and is a folder,
    // while 0x81B4 has type 0x8000 and is a file although its 0x10 bit is set. Only a value with
    // no type bits, such as plain 0x10, falls back to the DOS test.
    if (e.ExternalAttr & kUnixTypeMask) return (e.ExternalAttr & kUnixTypeMask) == kUnixDirectory;
    return (e.ExternalAttr & kDirectoryAttr) != 0;
}

// The stored name's parts around its last "\" (the folder keeps the "\").
std::string NamePart(const std::string& name) {
    // "docs\readme.txt" splits into "readme.txt" and "docs\"; a name without "\" is all name, with
    // an empty folder part meaning the archive root.
    const size_t slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
std::string FolderPart(const std::string& name) {
    const size_t slash = name.rfind('\\');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The saving a ratio cell shows ("85%") as a number; an unknown one ("?") sorts
// below every known one.
int64_t RatioKey(const std::string& ratioText) {
    // std::stoll reads the leading digits and stops at "%", so "85%" gives 85; a text not starting
    // with a digit gives -1, which puts it last in the descending ratio order.
    if (ratioText.empty() || !std::isdigit(static_cast<unsigned char>(ratioText[0]))) return -1;
    return std::stoll(ratioText);
}

// From the last "." of a row name; empty when it has none.
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // The extension keeps its dot and is lowered: "Notes.TXT" gives ".txt" and "a.tar.gz" gives
    // ".gz".
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot));
}

bool StartsWithReadme(const std::string& name) {
    // substr clamps its count, so a name shorter than six characters compares unequal instead of
    // throwing.
    return Lower(name.substr(0, 6)) == "readme";
}

// The DOS date-time of an engine date; 0 outside the years a DOS date can show.
int32_t DosDate(vro::TDateTime date) {
    int year, month, day, hour, minute, second;
    vro::DecodeDate(date, year, month, day, hour, minute, second);
    // A row with such a date gets FileDate 0.
    if (year < 1980 || year > 2099) return 0;
    return static_cast<int32_t>(vro::DateToDosDateTime(date));
}

// A size text as a number for sorting; texts that are not numbers ("?") sort last.
int64_t SizeKey(const std::string& text) {
    // "SUB-DIR", "UP---DIR" and "?" give -1, so in the descending size orders they follow every
    // real size.
    if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
    return std::stoll(text);
}

} // namespace

TArchiveView::TArchiveView(TSettings& settings, TIconSource& icons)
    : settings_(settings), icons_(icons) {
    // The catalogue reports each entry through this handler, and ReadEngineEntries starts that
    // reading during a fill. Folder entries make no row because folders are derived from file
    // paths. CAB rows are flagged as having an unknown packed size: their Packed and Ratio cells
    // show "?", although PackedTotal still adds the reported size.
    Vireo1.OnRead = [this](vro::TZipCommon&, int64_t, int32_t) {
        const vro::TEntryInfo& e = Vireo1.EntryInfo;
        if (IsFolderEntry(e)) return;
        AddRow(e.FileName, e.UnpackedSize, e.PackedSize, DosDate(e.DateTime), e.Encrypted,
               e.VolumeName, ArchiveKind == ".cab");
    };
    // A set's next volume is taken when it exists; the window replaces this with
    // its prompt.
    Vireo1.OnNextVolume = [](vro::TZipCommon&, std::string&, const std::string&, bool exists,
                             bool& cancel) { cancel = !exists; };
}

TArchiveView::~TArchiveView() {
    // Removes a ".tgz" open's decompressed TAR and its folder.
    DeleteViewTempFiles();
}

// The kind a detected type is shown and routed as; ZIP types and types the
// detection did not recognise keep the extension's kind.
std::string TArchiveView::KindOfType(vro::TArcType type, const std::string& extensionKind) {
    // Detection beats the extension: "x.zip" holding a RAR becomes ".rar". For ZIP types, an
    // extension naming an engine kind is replaced by ".zip" ("x.rar" holding a ZIP goes to the ZIP
    // service), while other extensions such as ".jar" are kept, and IsZipKind routes those to the
    // ZIP service too.
    switch (type) {
    case vro::atACE: return ".ace";
    case vro::atArc:
    case vro::atArcExe: return ".arc";
    case vro::atArj:
    case vro::atArjExe: return ".arj";
    case vro::atBh:
    case vro::atBhExe: return ".bh";
    case vro::atCab: return ".cab";
    case vro::atGZip: return ".gz";
    case vro::atHa: return ".ha";
    case vro::atLha:
    case vro::atLhaExe:
    case vro::atLzh:
    case vro::atLzhExe: return ".lzh";
    case vro::atRar:
    case vro::atRarExe: return ".rar";
    case vro::atTar: return ".tar";
    case vro::atUue: return ".enc";
    case vro::atZoo: return ".zoo";
    case vro::at7z: return ".7z";
    case vro::atXz: return ".xz";
    case vro::atLzma: return ".lzma";
    case vro::atBzip2: return ".bz2";
    case vro::atZstd: return ".zst";
    case vro::atLz4: return ".lz4";
    case vro::atLzip: return ".lz";
    case vro::atIso: return ".iso";
    case vro::atCpio: return ".cpio";
    case vro::atAr: return ".ar";
    case vro::atRpm: return ".rpm";
    case vro::atZip:
    case vro::atZipExe:
    case vro::atZipMV:
    case vro::atJar: return IsEngineKind(extensionKind) ? ".zip" : extensionKind;
    default: return extensionKind;
    }
}

bool TArchiveView::IsEngineKind(const std::string& kind) {
    // The kinds after ".ha" are read through libarchive: extract and test only.
    static const char* const kEngineKinds[] = {".rar", ".arc", ".arj",  ".zoo", ".cab", ".ace",
                                               ".lzh", ".gz",  ".tar",  ".enc", ".bh",  ".ha",
                                               ".7z",  ".xz",  ".lzma", ".bz2", ".zst", ".lz4",
                                               ".lz",  ".iso", ".cpio", ".ar",  ".rpm"};
    // The match is exact and case-sensitive, which suits the lowered kinds OpenArchive and
    // KindOfType produce; "", ".zip" and every unlisted kind are ZIP-service kinds.
    return std::any_of(std::begin(kEngineKinds), std::end(kEngineKinds),
                       [&](const char* k) { return kind == k; });
}

std::string TArchiveView::CaseName(const std::string& text) const {
    // Changes only the displayed spelling; folder lookups and sorting lower their own keys, so
    // they do not depend on this setting.
    return settings_.DownCaseFileNames ? Lower(text) : text;
}

void TArchiveView::SetStatus(const std::string& text) {
    // OnStatusText is raised only from here; UpdateSelectionStatus writes StatusText directly
    // without raising it.
    StatusText = text;
    if (OnStatusText) OnStatusText(text);
}

// ---------------------------------------------------------------------------
// Opening

TOpenResult TArchiveView::OpenArchive(const std::string& path) {
    // Clearing tree_ makes the next Explorer fill rebuild the folder tree for the new archive.
    ArchiveName.clear();
    tree_.clear();
    nodeOfFolder_.clear();
    // "Data.ZIP" gives ".zip"; "a.tar.gz" gives only ".gz", which is why the ".tar.gz" ending is
    // tested separately below.
    ArchiveKind = Lower(fs::path(path).extension().string());
    ArchiveName = path;
    CurrentFolder = kRoot;

    const bool gzippedTar = ArchiveKind == ".tgz" || Lower(path).ends_with(".tar.gz");
    // On success the nested OpenArchive has set ArchiveName and ArchiveKind to the temporary TAR,
    // and the rest of this call sets the recent list, caption and LastOpenDir from the original
    // path. When the gzip holds no TAR, the content detection below still runs.
    if (gzippedTar && OpenGZippedTar(path)) {
        // The TAR it holds is open now; the recent list and caption name the original.
    } else if (!platform::FileExists(path)) {
        // FillFileList later accepts an empty listing for such a missing ZIP instead of reporting
        // failure.
        ArchiveKind = ".zip"; // a new archive, which the ZIP service makes
    } else {
        // The content decides, whatever the extension claims: a RAR named ".zip"
        // goes to the RAR reader, not to the ZIP service.
        Vireo1.SetArchiveFile(path);
        ArchiveKind = KindOfType(Vireo1.ArcType(), ArchiveKind);
    }

    // Paths compare exactly: "A.zip" and "a.zip" are two files here.
    auto& recent = settings_.ActiveFile;
    const auto at = std::find(recent.begin(), recent.end(), path);
    TOpenResult result = TOpenResult::Opened;
    if (at == recent.end()) {
        // A new path goes to the front and the oldest entry drops off; the caller fills.
        PushRecent(path);
    } else if (at != recent.begin()) {
        // Reopening a recent item moves it to the front and fills at once.
        std::rotate(recent.begin(), at, at + 1);
        FillFileList();
        result = TOpenResult::AlreadyFilled;
    }

    const std::string fileName = Lower(fs::path(path).filename().string());
    // For example "Brindle 2000 - data.zip", with the file name lowered.
    WindowCaption = std::string(kNoArchiveCaption) + " - " + fileName;
    settings_.LastOpenDir = fs::path(path).parent_path().string();
    return result;
}

void TArchiveView::PushRecent(const std::string& path) {
    auto& recent = settings_.ActiveFile;
    // Shifts each entry down one slot, dropping the last: [A,B,C,D,E] with new path P becomes
    // [P,A,B,C,D].
    std::move_backward(recent.begin(), recent.end() - 1, recent.end());
    recent[0] = path;
}

void TArchiveView::RemoveRecent(const std::string& path) {
    auto& recent = settings_.ActiveFile;
    // Every copy of the path goes, the others keep their order and the freed tail slots become
    // empty: [A,B,A,C,D] without A is [B,C,D,"",""].
    auto end = std::remove(recent.begin(), recent.end(), path);
    std::fill(end, recent.end(), std::string());
}

void TArchiveView::ClearRecent() {
    settings_.ActiveFile.fill({});
}

// A ".tgz" is read as the TAR archive it holds: decompressed into a folder of
// its own in the temporary folder (removed with the archive's other temporary
// files on close) and opened in its place. False when it holds no TAR archive.
bool TArchiveView::OpenGZippedTar(const std::string& path) {
    const std::unique_ptr<vro::TTempFileStream> tar = vro::UnpackCompressedTar(path);
    if (!tar) return false;
    std::string folder = platform::TempDirectory() + "/brindle-tgz-XXXXXX";
    // mkdtemp replaces the X's with a unique suffix and creates the folder; when it fails nothing
    // was created, so nothing is registered for deletion.
    if (!::mkdtemp(folder.data())) return false;
    // "backup.tgz" becomes "backup.tar" inside that folder.
    const std::string tarPath = folder + "/" + fs::path(path).stem().string() + ".tar";
    platform::TFileStream out(tarPath, platform::FileMode::Create);
    std::vector<uint8_t> buffer(1 << 20);
    bool ok = out.IsOpen() && tar->Seek(0, platform::SeekOrigin::Begin) == 0;
    // Copies in 1 MiB blocks until Read returns 0 or less; a short write clears ok and ends the
    // loop.
    for (int64_t n; ok && (n = tar->Read(buffer.data(), buffer.size())) > 0;)
        ok = out.Write(buffer.data(), n) == n;
    // Close is evaluated before ok, so the file is closed even after a failed copy.
    ok = out.Close() && ok;
    // Registered even on failure so closing removes them; the file comes before its folder because
    // fs::remove deletes only an empty folder.
    ViewTempFiles.push_back(tarPath);
    ViewTempFiles.push_back(folder);
    if (!ok) return false;
    // A ".tar" path does not match the gzipped-TAR test, so this nested call goes straight to
    // detection; its temporary path is then taken off the recent list it was just pushed onto.
    OpenArchive(tarPath);
    RemoveRecent(tarPath);
    return true;
}

// ---------------------------------------------------------------------------
// The fill

std::string TArchiveView::TempFolder() {
    // An existing Temp folder gets a trailing "/"; otherwise a TEMP folder under the program
    // folder is created. Either result is written back to the setting.
    std::string temp = settings_.Temp;
    if (!temp.empty() && platform::DirectoryExists(temp)) {
        if (temp.back() != '/') temp += '/';
    } else {
        temp = platform::ProgramFolder() + "/TEMP/";
        platform::ForceDirectories(temp);
    }
    return settings_.Temp = temp;
}

bool TArchiveView::FillFileList() {
    TempFolder();
    if (IsZipKind()) Marlin.SetZipFileName(ArchiveName);
    SetStatus("Reading directory...");
    // tree_ is not reset here: it survives refills during navigation, and only OpenArchive and
    // CloseArchive clear it.
    TotalsText.clear();
    ViewEntries.clear();
    ArchiveFolders.clear();
    knownFolders_.clear();
    folderRows_.clear();
    FileCount = 0;
    PackedTotal = UnpackedTotal = 0;

    // Both readers end in AddRow, one call per file entry.
    if (IsZipKind())
        ReadZipEntries();
    else
        ReadEngineEntries();

    if (ExplorerStyle()) {
        if (tree_.empty()) BuildFolderTree();
        // Below the root, this drops rows of unrelated folders that FolderRowStep left in place.
        KeepCurrentFolderRows();
        // Added after the filter; ending in "\", the parent row counts as a folder row and moves
        // to the front with the others.
        if (CanGoUp())
            ViewEntries.push_back(
                {.Name = "..\\", .SizeText = kUpDir, .PackedText = kUpDir, .Path = CurrentFolder});
        // "Backup.zip" in "docs\a\" gives "backup\docs\a\" and then, after one pop,
        // "backup\docs\a"; at the root "backup\\\" loses both trailing "\" to give "backup".
        const std::string file = Lower(fs::path(ArchiveName).filename().string());
        const size_t dot = file.rfind('.');
        std::string caption = (dot == std::string::npos ? std::string() : file.substr(0, dot)) +
                              "\\" + Lower(CurrentFolder);
        caption.pop_back();
        if (!CanGoUp()) caption.pop_back();
        FolderCaption = caption;
        // SortEntries expects the folder rows to form a prefix of ViewEntries, so this step must
        // come first.
        MoveFolderRowsToFront();
    }
    AssignIcons();
    SetStatus("Sorting files...");
    SortEntries();
    SetStatus("Loading file list...");
    SetTotalsText();

    // A ZIP that does not exist yet is a new, empty archive (File > New Archive).
    const bool newZip = IsZipKind() && !platform::FileExists(ArchiveName);
    // Only a ZIP-service archive that exists, yields no rows and leaves a service error counts as
    // unlistable; its path is taken off the recent list.
    if (IsZipKind() && ViewEntries.empty() && Marlin.LastErrCode != 0 && !newZip) {
        RemoveRecent(ArchiveName);
        return false;
    }
    // setup.exe counts only with an empty Path (the root) and install.exe in any folder; only rows
    // in the current view are checked, so in Explorer style a root setup.exe counts only while the
    // root is shown.
    InstallAvailable = std::any_of(ViewEntries.begin(), ViewEntries.end(), [](const tfile& r) {
        const std::string name = Lower(r.Name);
        return (r.Path.empty() && name == "setup.exe") || name == "install.exe";
    });
    UpdateSelectionStatus();
    return true;
}

void TArchiveView::ReadEngineEntries() {
    Vireo1.SetArchiveFile(ArchiveName);
    Vireo1.SetFileSpec({"*.*"});
    Vireo1.ShowBlankDirs = false;
    Vireo1.Activate();
}

void TArchiveView::ReadZipEntries() {
    for (const zipservice::ZipDirEntry& e : Marlin.DirEntries()) {
        // ZIP-service names use "\" as the separator; entries ending in it are folders and make no
        // row, so an empty folder never appears.
        if (!e.FileName.empty() && e.FileName.back() == '\\') continue; // a directory entry
        AddRow(e.FileName, static_cast<int64_t>(e.UncompressedSize64),
               static_cast<int64_t>(e.CompressedSize64), static_cast<int32_t>(e.DateTime),
               e.Encrypted, {}, false);
    }
}

void TArchiveView::AddRow(const std::string& fileName, int64_t unpacked, int64_t packed,
                          int32_t date, bool encrypted, const std::string& volume,
                          bool unknownPacked) {
    // Counts and totals take every file, including rows that Explorer style later drops, so they
    // describe the whole archive.
    ++FileCount;
    PackedTotal += packed;
    UnpackedTotal += unpacked;
    tfile& r = ViewEntries.emplace_back();
    r.Name = CaseName(NamePart(fileName));
    r.Path = CaseName(FolderPart(fileName));
    // Raw digits: RowInfo adds thousands separators, and SizeKey parses them back for sorting.
    r.SizeText = std::to_string(unpacked);
    r.PackedText = unknownPacked ? "?" : std::to_string(packed);
    r.RatioText = unknownPacked ? "?" : RatioText(unpacked, packed);
    r.FileDate = date;
    r.Encrypted = encrypted;
    r.VolumeName = volume;
    // Classic style registers no folders, so ArchiveFolders stays empty and the totals show no
    // dirs.
    if (ExplorerStyle() && !r.Path.empty()) {
        RegisterFolder(r.Path);
        // The argument is the vector's last element, which is why FolderRowStep copies it before
        // it may pop it.
        FolderRowStep(ViewEntries.back());
    }
}

// Registers the folder and every folder above it, in order of discovery.
void TArchiveView::RegisterFolder(const std::string& path) {
    auto add = [this](const std::string& folder) {
        // The set is case-insensitive: the first spelling met is kept and later variants are
        // ignored.
        if (knownFolders_.insert(Lower(folder)).second) ArchiveFolders.push_back(folder);
    };
    // "docs\a\" adds itself first, then "docs\"; the loop's last prefix repeats the whole path and
    // is ignored.
    add(path);
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        add(path.substr(0, at + 1));
}

// In Explorer style an entry below the current folder shows as the row of the
// sub-folder that leads to it; its own row stays only in the current folder.
void TArchiveView::FolderRowStep(const tfile& entry) {
    const bool atRoot = !CanGoUp();
    // Below the root, an entry outside CurrentFolder returns untouched, and KeepCurrentFolderRows
    // removes it later.
    if (!atRoot && !(entry.Path.size() >= CurrentFolder.size() &&
                     SameText(entry.Path.substr(0, CurrentFolder.size()), CurrentFolder)))
        return;
    // At the root, "docs\a\" gives sub "docs\"; in "docs\" the same entry gives "a\"; a file
    // directly in the current folder gives "".
    const std::string rest = atRoot ? entry.Path : entry.Path.substr(CurrentFolder.size());
    const size_t slash = rest.find('\\');
    const std::string sub = slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
    const tfile copy = entry;
    // An entry deeper than the current folder loses its own row.
    if (!SameText(copy.Path, CurrentFolder)) ViewEntries.pop_back();
    // Only the first file under a sub-folder makes that folder's row, which takes the file's date
    // and encrypted flag; lowered keys merge "Docs\" and "docs\".
    if (sub.empty() || !folderRows_.insert(Lower(sub)).second) return;
    ViewEntries.push_back({.Name = sub,
                           .FileDate = copy.FileDate,
                           .SizeText = kSubDir,
                           .PackedText = kSubDir,
                           .Path = atRoot ? std::string() : CurrentFolder,
                           .Encrypted = copy.Encrypted});
}

void TArchiveView::KeepCurrentFolderRows() {
    const bool atRoot = !CanGoUp();
    std::erase_if(ViewEntries, [&](const tfile& r) {
        return !(SameText(r.Path, CurrentFolder) || (atRoot && r.Path.empty()));
    });
}

void TArchiveView::MoveFolderRowsToFront() {
    // Swaps each later folder row into the next front slot, so folder rows keep their relative
    // order.
    auto p = std::find_if(ViewEntries.begin(), ViewEntries.end(),
                          [](const tfile& r) { return !r.IsFolderRow(); });
    for (auto it = p; it != ViewEntries.end(); ++it)
        if (it->IsFolderRow()) std::iter_swap(it, p++);
}

void TArchiveView::BuildFolderTree() {
    // Node 0 holds the lowered archive file name, and the root's empty key maps to it.
    tree_.assign(1, {Lower(fs::path(ArchiveName).filename().string()), -1, {}});
    nodeOfFolder_ = {{"", 0}};
    // Keying by parent index keeps equal names under different parents apart, while lowering
    // merges case variants.
    std::unordered_map<std::string, int32_t> childOf; // parent node + "\n" + lower name
    for (const std::string& folder : ArchiveFolders) {
        int32_t node = 0;
        std::string prefix;
        // "docs\a\" yields "docs" under node 0, then "a" under that node, recording "docs\" and
        // "docs\a\" in nodeOfFolder_.
        for (size_t start = 0, end; (end = folder.find('\\', start)) != std::string::npos;
             start = end + 1) {
            const std::string name = folder.substr(start, end - start);
            prefix += Lower(name) + "\\";
            // An empty component, from a doubled "\", makes no node, but the prefix still grows so
            // it spells the folder's full path.
            if (name.empty()) continue;
            const std::string key = std::to_string(node) + "\n" + Lower(name);
            // The new node's index is tree_.size() taken before the push that follows.
            auto [it, added] = childOf.emplace(key, static_cast<int32_t>(tree_.size()));
            if (added) {
                tree_.push_back({CaseName(name), node, {}});
                tree_[node].Children.push_back(it->second);
            }
            node = it->second;
            nodeOfFolder_.emplace(prefix, node);
        }
    }
}

int32_t TArchiveView::CurrentFolderNode() const {
    const auto it = nodeOfFolder_.find(CanGoUp() ? Lower(CurrentFolder) : std::string());
    return it == nodeOfFolder_.end() ? 0 : it->second;
}

// Folder rows and the program / read-me rules first; every other row takes its
// extension's desktop icon, asked once per extension.
void TArchiveView::AssignIcons() {
    std::unordered_map<std::string, int32_t> byExtension;
    for (tfile& r : ViewEntries) {
        const std::string ext = LowerExtension(r.Name);
        const std::string name = Lower(r.Name);
        // Tests run in this order, so install names win over the ".exe" rule; the read-me rule
        // needs six characters, so "a.diz" takes the file-type icon but "ab.diz" the read-me icon.
        if (r.IsFolderRow())
            r.ImageIndex = icons_.FolderIcon();
        else if (name == "setup.exe" || name == "install.exe")
            r.ImageIndex = icons_.InstallIcon();
        else if (ext == ".exe" || ext == ".com" || ext == ".pif" || ext == ".bat")
            r.ImageIndex = icons_.ProgramIcon();
        else if (name.size() >= 6 && (StartsWithReadme(name) || ext == ".diz"))
            r.ImageIndex = icons_.ReadmeIcon();
        else {
            // The icon source is asked once per distinct extension in each call, including "" for
            // names without one.
            auto [it, added] = byExtension.emplace(ext, 0);
            if (added) it->second = icons_.FileTypeIcon(ext);
            r.ImageIndex = it->second;
        }
        r.HasIcon = true;
    }
}

void TArchiveView::SetTotalsText() {
    std::string files = FormatThousands(FileCount) + (FileCount == 1 ? " file" : " files");
    if (ExplorerStyle()) {
        // Counts every folder registered in the fill, not only those below the current folder.
        const auto dirs = static_cast<int64_t>(ArchiveFolders.size());
        files += "; " + FormatThousands(dirs) + (dirs == 1 ? " dir" : " dirs");
    }
    UnpackedKbText = FormatThousands(KiloBytes(UnpackedTotal));
    PackedKbText = ArchiveKind == ".cab" ? "?" : FormatThousands(KiloBytes(PackedTotal));
    // Skipped when nothing is unpacked, which avoids dividing by zero; 150 packed of 1000 unpacked
    // gives 1 - 0.15 = 0.85, shown as "85".
    if (UnpackedTotal > 0)
        ArchiveRatioText = std::to_string(static_cast<int64_t>(std::nearbyint(
            (1.0 - static_cast<double>(PackedTotal) / static_cast<double>(UnpackedTotal)) * 100)));
    // For example "Total 3 files; 1 dir, 12 kB [5 kB]"; the dirs part appears only in Explorer
    // style.
    TotalsText = "Total " + files + ", " + UnpackedKbText + " kB [" + PackedKbText + " kB]";
}

// ---------------------------------------------------------------------------
// Sorting

void TArchiveView::SortEntries() {
    const int32_t order = SortOrder();
    if (order < 1 || order > 7) return; // 8 keeps the reading order
    auto first = ViewEntries.begin();
    // In Explorer style only the rows after the leading folder rows are sorted by key; the folder
    // rows get their own name sort at the end.
    if (ExplorerStyle())
        first =
            std::find_if(first, ViewEntries.end(), [](const tfile& r) { return !r.IsFolderRow(); });
    // One-based: after three folder rows it is 4, and in Classic style it is 1.
    FirstFileIndex = static_cast<int32_t>(first - ViewEntries.begin()) + 1;

    // Keys are made once per row and row numbers are sorted, not rows: a fill of
    // many thousand rows then sorts without moving its strings around.
    const size_t base = static_cast<size_t>(first - ViewEntries.begin());
    const size_t count = ViewEntries.size() - base;
    // Exactly one key vector is filled, and the comparator tells which by the other being empty;
    // with no rows neither is used.
    std::vector<std::string> texts(order <= 3 ? count : 0);
    std::vector<int64_t> numbers(texts.empty() ? count : 0);
    for (size_t i = 0; i < count; ++i) {
        const tfile& r = ViewEntries[base + i];
        switch (order) {
        case 1: texts[i] = Lower(r.Name); break;
        // The NUL separator ranks a folder's own files before its sub-folders': "a\" plus NUL
        // sorts before "a\b\".
        case 2: texts[i] = Lower(r.Path) + '\0' + Lower(r.Name); break;
        case 3: texts[i] = LowerExtension(r.Name); break;
        case 4: numbers[i] = SizeKey(r.SizeText); break;
        case 5: numbers[i] = SizeKey(r.PackedText); break;
        case 6: numbers[i] = RatioKey(r.RatioText); break;
        case 7: numbers[i] = r.FileDate; break;
        }
    }
    std::vector<size_t> index(count);
    std::iota(index.begin(), index.end(), size_t{0});
    // Texts go up and numbers down; a second header click turns either round.
    const bool reversed = sortReversed_;
    // stable_sort keeps reading order among equal keys. Sizes 10, 300 and "?" (-1) sort as 300,
    // 10, ?, and reversed as ?, 10, 300.
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        if (numbers.empty()) return reversed ? texts[b] < texts[a] : texts[a] < texts[b];
        return reversed ? numbers[a] < numbers[b] : numbers[b] < numbers[a];
    });
    std::vector<tfile> sorted;
    sorted.reserve(count);
    for (size_t i : index)
        sorted.push_back(std::move(ViewEntries[base + i]));
    std::move(sorted.begin(), sorted.end(), first);

    // For orders 1 to 7, folder rows ascend by lowered name whatever the reversal; "..\" usually
    // leads, since "." sorts before letters and digits.
    if (ExplorerStyle())
        std::stable_sort(ViewEntries.begin(), first, [](const tfile& a, const tfile& b) {
            return Lower(a.Name) < Lower(b.Name);
        });
}

bool TArchiveView::SetSortOrder(int32_t order) {
    // A new order always starts unreversed.
    if (order == settings_.SortOrder) return false;
    settings_.SortOrder = order;
    sortReversed_ = false;
    if (IsOpen()) FillFileList();
    return true;
}

void TArchiveView::ToggleSortOrder(int32_t order) {
    if (SetSortOrder(order)) return;
    sortReversed_ = !sortReversed_;
    if (IsOpen()) FillFileList();
}

bool TArchiveView::SetExplorerStyle(bool explorer) {
    if (explorer == ExplorerStyle()) return false;
    // Stored as 1 or 0 because ExplorerStyle() tests for exactly 1.
    settings_.ExplorerStyle = explorer ? 1 : 0;
    if (IsOpen()) FillFileList();
    return true;
}

// ---------------------------------------------------------------------------
// Navigation

std::string TArchiveView::NodePath(int32_t node) const {
    // Recurses to the root, which contributes ".": node "a" under "docs" gives ".\docs\a".
    if (node <= 0) return ".";
    return NodePath(tree_[node].Parent) + "\\" + tree_[node].Caption;
}

void TArchiveView::SelectTreeNode(int32_t node) {
    if (node < 0 || node >= static_cast<int32_t>(tree_.size())) return;
    // Drops the leading ".\" and adds a trailing "\": ".\docs\a" becomes "docs\a\". Captions may
    // be lowered by CaseName, and the comparison below ignores case.
    const std::string folder = node == 0 ? kRoot : NodePath(node).substr(2) + "\\";
    if (SameText(folder, CurrentFolder)) return;
    CurrentFolder = folder;
    FillFileList();
}

bool TArchiveView::OpenRow(size_t row) {
    if (row >= ViewEntries.size() || !ViewEntries[row].IsFolderRow()) return false;
    if (ViewEntries[row].IsParentRow()) {
        GoUp();
        return true;
    }
    // At the root the folder row's name is the whole path ("docs\"); below it, "docs\" plus "a\"
    // gives "docs\a\".
    CurrentFolder = (CanGoUp() ? CurrentFolder : std::string()) + ViewEntries[row].Name;
    FillFileList();
    return true;
}

void TArchiveView::GoUp() {
    if (!CanGoUp()) return;
    // "docs\a\" goes to "docs\", and "docs\" back to the root.
    const std::string folder = CurrentFolder.substr(0, CurrentFolder.size() - 1);
    const size_t slash = folder.rfind('\\');
    CurrentFolder = slash == std::string::npos ? kRoot : folder.substr(0, slash + 1);
    FillFileList();
}

// ---------------------------------------------------------------------------
// Cells and selection

TRowInfo TArchiveView::RowInfo(size_t row) const {
    TRowInfo info;
    // An out-of-range row gives empty texts and image -1.
    if (row >= ViewEntries.size()) return info;
    const tfile& r = ViewEntries[row];
    info.Image = r.ImageIndex;
    if (r.IsFolderRow()) {
        // The trailing "\" is cut for display ("docs\" as "docs", "..\" as ".."), and folder rows
        // show no date.
        info.Texts[colName] = r.Name.substr(0, r.Name.size() - 1);
        info.Texts[colSize] = r.SizeText;
        info.Texts[colPacked] = r.PackedText;
    } else {
        // A "+" after the name marks an encrypted file.
        info.Texts[colName] = r.Name + (r.Encrypted ? "+" : "");
        info.Texts[colModified] = DosDateTimeText(r.FileDate);
        info.Texts[colSize] = FormatThousands(r.SizeText);
        info.Texts[colPacked] = r.PackedText == "?" ? r.PackedText : FormatThousands(r.PackedText);
    }
    info.Texts[colRatio] = r.RatioText;
    info.Texts[colPath] = r.Path;
    return info;
}

void TArchiveView::SetSelection(const std::vector<size_t>& rows) {
    for (tfile& r : ViewEntries)
        r.Selected = false;
    // Indices past the end are skipped, and repeated indices are harmless.
    for (size_t i : rows)
        if (i < ViewEntries.size()) ViewEntries[i].Selected = true;
    UpdateSelectionStatus();
}

void TArchiveView::SelectAll() {
    for (tfile& r : ViewEntries)
        r.Selected = true;
    UpdateSelectionStatus();
}

void TArchiveView::InvertSelection() {
    for (tfile& r : ViewEntries)
        r.Selected = !r.Selected;
    UpdateSelectionStatus();
}

void TArchiveView::UnSelectAll() {
    for (tfile& r : ViewEntries)
        r.Selected = false;
    UpdateSelectionStatus();
}

size_t TArchiveView::SelectedCount() const {
    return std::count_if(ViewEntries.begin(), ViewEntries.end(),
                         [](const tfile& r) { return r.Selected; });
}

void TArchiveView::UpdateSelectionStatus() {
    // With no archive open, the first panel keeps kNoArchiveStatus.
    if (!IsOpen()) return;
    const size_t n = SelectedCount();
    // Selecting only the parent row counts as no selection.
    const bool onlyParent =
        n == 1 && std::any_of(ViewEntries.begin(), ViewEntries.end(),
                              [](const tfile& r) { return r.Selected && r.IsParentRow(); });
    if (n == 0 || onlyParent) {
        StatusText = "No file(s) selected.";
        return;
    }
    int64_t bytes = 0;
    for (const tfile& r : ViewEntries)
        if (r.Selected && !r.IsFolderRow()) bytes += SizeKey(r.SizeText);
    StatusText = "Selected " + FormatThousands(static_cast<int64_t>(n)) +
                 (n == 1 ? " file" : " files") + ", " + FormatThousands(KiloBytes(bytes)) + " kB";
}

// ---------------------------------------------------------------------------
// Closing

void TArchiveView::DeleteViewTempFiles() {
    for (const std::string& path : ViewTempFiles) {
        std::error_code error;
        // Errors go to error_code and are ignored, so a failed removal never throws; the list is
        // cleared either way.
        fs::remove(path, error); // a folder of ours goes once its file has gone
    }
    ViewTempFiles.clear();
}

void TArchiveView::CloseArchive() {
    // The recent list is left as it is; the cleared tree makes the next archive's Explorer fill
    // build its own.
    DeleteViewTempFiles();
    ArchiveName.clear();
    ArchiveKind.clear();
    ViewEntries.clear();
    ArchiveFolders.clear();
    tree_.clear();
    nodeOfFolder_.clear();
    CurrentFolder = kRoot;
    FileCount = 0;
    PackedTotal = UnpackedTotal = 0;
    InstallAvailable = false;
    // Clearing both passwords keeps one archive's password from being used with the next.
    Marlin.SetPassword({});
    DragPassword.clear();
    Marlin.SetZipFileName({});
    FolderCaption = kNoArchiveFolderCaption;
    WindowCaption = kNoArchiveCaption;
    StatusText = kNoArchiveStatus;
    TotalsText.clear();
}

} // namespace brindle
