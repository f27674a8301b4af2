// The settings store over an INI-style file (wxFileConfig). Each registry key is a
// group, each value a line; one table row per value names its key and field, and
// the defaults live with the fields in TSettings.
#include "app/Settings.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"
#include "platform/Utf8.h"
#include "platform/XdgDirs.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// Group paths as wxFileConfig reads them, "/" separating levels; the Adding, Extracting and
// General groups sit below this one.
constexpr const char* kMain = "Software/Brindle";
constexpr const char* kAdding = "Software/Brindle/Adding options";
constexpr const char* kExtracting = "Software/Brindle/Extracting options";
constexpr const char* kGeneral = "Software/Brindle/General";
// Not below kMain, so Save's clearing of that group leaves the layout alone.
constexpr const char* kLayout = "Software/BRND";

// One row per numeric value: group, value name and a pointer to the TSettings field, so one loop
// reads, writes or checks them all.
struct TNumberValue {
    const char* key;
    const char* name;
    int32_t TSettings::*field;
    bool wide; // a 32-bit value; the others keep their low byte
};

struct TTextValue {
    const char* key;
    const char* name;
    std::string TSettings::*field;
};

// "Extract1".."Extract5" and the like: five paths, newest first.
constexpr size_t kHistoryLength = 5;
// field points at a five-slot array in TSettings; slot i is stored under prefix plus i + 1.
struct THistoryValue {
    const char* key;
    const char* prefix;
    std::array<std::string, 5> TSettings::*field;
};

constexpr TNumberValue kNumbers[] = {
    {kMain, "Sort order", &TSettings::SortOrder, false},
    {kMain, "FullRow", &TSettings::FullRow, false},
    {kMain, "GridLines", &TSettings::GridLines, false},
    {kMain, "ToolbarTips", &TSettings::ToolbarTips, false},
    {kMain, "FlatButtons", &TSettings::FlatButtons, false},
    {kMain, "ShowToolbarText", &TSettings::ShowToolbarText, false},
    {kMain, "AlignToolbar", &TSettings::AlignToolbar, false},
    {kMain, "ViewToolbar", &TSettings::ViewToolbar, false},
    {kMain, "ViewStatusLine", &TSettings::ViewStatusLine, false},
    {kMain, "ViewStyle", &TSettings::ListStyle, false},
    {kMain, "AsWebPage", &TSettings::AsWebPage, false},
    {kMain, "AutoAdd", &TSettings::AutoAdd, false},
    {kMain, "Add folder", &TSettings::AddFolder, false},
    {kMain, "Start-up base folder", &TSettings::StartupBaseFolder, false},
    {kMain, "Associate with Zip files", &TSettings::AssociateWithZip, false},
    {kMain, "Check for Zip association", &TSettings::CheckForZipAssociation, false},
    {kMain, "Current Tip", &TSettings::CurrentTip, false},
    {kMain, "Tip of the day", &TSettings::TipOfTheDay, false},
    {kAdding, "Default compression", &TSettings::DefaultCompression, false},
    {kAdding, "Save Dir names", &TSettings::SaveDirNames, false},
    {kAdding, "Spanning mode", &TSettings::SpanningMode, false},
    {kAdding, "Spanning MAX volume size", &TSettings::SpanningMaxVolumeSize, true},
    {kAdding, "Spanning Free size", &TSettings::SpanningFreeSize, true},
    {kExtracting, "Extract overwrite", &TSettings::ExtractOverwrite, false},
    {kGeneral, "LargeButtons", &TSettings::LargeButtons, false},
    {kGeneral, "AutoVolume", &TSettings::AutoVolume, false},
    {kGeneral, "Show view dialog", &TSettings::ShowViewDialog, false},
    {kGeneral, "Last view mode", &TSettings::LastViewMode, false},
    {kGeneral, "On Top", &TSettings::OnTop, false},
    {kGeneral, "Reuse Windows", &TSettings::ReuseWindows, false},
    {kGeneral, "Down case file names", &TSettings::DownCaseFileNames, false},
    {kGeneral, "Show open on startup", &TSettings::ShowOpenOnStartup, false},
    {kGeneral, "Use Explorer Shell Extensions", &TSettings::UseExplorerShellExtensions, true},
    {kGeneral, "Efolder", &TSettings::Efolder, false},
    {kGeneral, "Automatic Package Installation", &TSettings::AutomaticPackageInstallation, true},
    {kGeneral, "View Style", &TSettings::ExplorerStyle, false},
    {kGeneral, "View Folders", &TSettings::ViewFolders, false},
};

constexpr TTextValue kTexts[] = {
    {kMain, "Last open dir", &TSettings::LastOpenDir},
    {kMain, "Last add dir", &TSettings::LastAddDir},
    {kMain, "Temp", &TSettings::Temp},
    {kMain, "Viewer", &TSettings::Viewer},
    {kMain, "Add from folder", &TSettings::AddFromFolder},
    {kMain, "Start-up folder", &TSettings::StartupFolder},
    {kMain, "Checkout base folder", &TSettings::CheckoutBaseFolder},
    {kGeneral, "Buttons", &TSettings::Buttons},
    {kGeneral, "Virus Scan Program", &TSettings::VirusScanProgram},
    {kGeneral, "Virus Scan Parameters", &TSettings::VirusScanParameters},
    {kGeneral, "Associated Archives", &TSettings::AssociatedArchives},
};

constexpr THistoryValue kHistories[] = {
    {kMain, "Extract", &TSettings::Extract},
    {kMain, "SelDir", &TSettings::SelDir},
    {kMain, "Active_File", &TSettings::ActiveFile},
};

// Written on every save and when missing at load; not part of the completeness test.
constexpr const char* kDirectoryValue = "Directory";

// The layout the window and the file list keep under "Software\BRND".
constexpr TNumberValue kLayoutNumbers[] = {
    {kLayout, "PanelSize", &TSettings::PanelSize, true},
    {kLayout, "Left", &TSettings::WindowLeft, true},
    {kLayout, "Top", &TSettings::WindowTop, true},
    {kLayout, "Width", &TSettings::WindowWidth, true},
    {kLayout, "Height", &TSettings::WindowHeight, true},
    {kLayout, "Maximized", &TSettings::WindowMaximized, true},
};
constexpr const char* kColumnWidthPrefix = "Column width ";

// kGeneral with "On Top" gives "Software/Brindle/General/On Top", each "/" a group level.
wxString Path(const char* key, const std::string& name) {
    return wxString::FromUTF8(key) + "/" + wxString::FromUTF8(name);
}

std::string ProgramFile() {
    std::error_code error;
    // /proc/self/exe links to the running program on Linux; when it cannot be read the path is
    // formed from the program folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? platform::ProgramFolder() + "/brindle" : exe.string();
}

// The first plain-text editor found on PATH: what the viewer falls back to for a
// file no program is associated with.
std::string DefaultViewer() {
    // Preference follows this list, not PATH order: the outer loop is over editors, so gedit
    // anywhere on PATH beats mousepad found earlier on it.
    static const char* const kEditors[] = {
        "gnome-text-editor", "gedit", "mousepad", "kate", "xed", "pluma", "leafpad"};
    const char* path = std::getenv("PATH");
    // With PATH unset only /usr/bin is searched.
    std::istringstream folders(path ? path : "/usr/bin");
    std::vector<std::string> list;
    for (std::string folder; std::getline(folders, folder, ':');)
        list.push_back(folder);
    for (const char* editor : kEditors)
        for (const std::string& folder : list)
            if (platform::FileExists(folder + "/" + editor)) return folder + "/" + editor;
    // With no editor found the bare xdg-open command is used.
    return "xdg-open";
}

// Each line is blank, a comment, a [group] or a name=value pair, in UTF-8. A file
// that is anything else was damaged (or is not ours) and is not to be trusted.
bool LooksLikeSettingsFile(const std::string& text) {
    // Invalid UTF-8 anywhere rejects the file; text with no lines, such as an empty file, passes.
    if (!platform::IsValidUtf8(text)) return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        // Lines of spaces, tabs and carriage returns only, and lines whose first other character
        // is ";" or "#", are skipped.
        if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
        if (line[first] == '[') {
            // A group line needs a "]" somewhere after its "["; any other line must hold an "="
            // and no NUL byte.
            if (line.find(']', first) == std::string::npos) return false;
        } else if (line.find('=') == std::string::npos || line.find('\0') != std::string::npos) {
            return false;
        }
    }
    return true;
}

// The file read into memory and written back whole: through a temporary file
// and a rename, so a failed write never leaves a half-written settings file.
class TConfigFile {
public:
    // A file that exists but cannot be opened is treated as missing: an empty configuration that
    // Flush writes out whole.
    explicit TConfigFile(const std::string& path) : path_(path) {
        if (platform::FileExists(path)) {
            wxFileInputStream in(wxString::FromUTF8(path));
            if (in.IsOk()) {
                config_ = std::make_unique<wxFileConfig>(in);
                return;
            }
        }
        wxMemoryInputStream empty("", 0);
        config_ = std::make_unique<wxFileConfig>(empty);
    }
    wxFileConfig& operator*() { return *config_; }
    wxFileConfig* operator->() { return config_.get(); }

    // The temporary is path plus ".tmp"; its stream closes at the block's end, before the rename,
    // and a failed write returns false with the target untouched.
    bool Flush() {
        const std::string temp = path_ + ".tmp";
        {
            wxFileOutputStream out(wxString::FromUTF8(temp));
            if (!out.IsOk() || !config_->Save(out) || !out.Close()) return false;
        }
        std::error_code error;
        fs::rename(temp, path_, error);
        return !error;
    }

private:
    // Declared before config_, so it is in effect while the constructor parses and until config_
    // is destroyed.
    wxLogNull quiet_; // a parse complaint must not become a message box at start-up
    std::string path_;
    std::unique_ptr<wxFileConfig> config_;
};

bool ReadNumber(wxFileConfig& c, const TNumberValue& v, TSettings& s) {
    const wxString path = Path(v.key, v.name);
    // An absent value keeps the default already in s.
    if (!c.HasEntry(path)) return true; // the default stays
    long value = 0;
    // A present value that is not a whole number fails, which Load turns into a reset to defaults.
    if (!c.Read(path).ToLong(&value)) return false;
    // Narrow values keep only the low byte: 300 reads as 44 and -1 as 255; wide values are taken
    // whole.
    s.*v.field = v.wide ? static_cast<int32_t>(value) : static_cast<int32_t>(value & 0xFF);
    return true;
}

void ReadText(wxFileConfig& c, const char* key, const std::string& name, std::string& out) {
    wxString value;
    // out changes only when the value exists, so a missing text keeps its default.
    if (c.Read(Path(key, name), &value)) out = value.utf8_string();
}

void WriteNumber(wxFileConfig& c, const TNumberValue& v, const TSettings& s) {
    // Numbers are written in full; the narrowing to a byte happens only when reading.
    c.Write(Path(v.key, v.name), static_cast<long>(s.*v.field));
}

void WriteText(wxFileConfig& c, const char* key, const std::string& name,
               const std::string& value) {
    c.Write(Path(key, name), wxString::FromUTF8(value));
}

std::string HistoryName(const THistoryValue& h, size_t i) {
    // Slot 0 of "Extract" is named "Extract1".
    return h.prefix + std::to_string(i + 1);
}

} // namespace

TSettings::TSettings()
    : LastOpenDir(platform::ProgramFolder()), Temp(platform::TempDirectory() + "/"),
      Viewer(DefaultViewer()), Directory(ProgramFile()) {}

std::string TSettingsStore::DefaultFilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_CONFIG_HOME counts as unset: HOME/.config is used then, or ./.config when HOME
    // is unset too.
    const std::string base = xdg && *xdg ? xdg : std::string(home ? home : ".") + "/.config";
    return base + "/brindle/settings.ini";
}

TSettingsStore::TSettingsStore(std::string filePath) : path_(std::move(filePath)) {}

bool TSettingsStore::SettingsComplete() {
    TConfigFile c(path_);
    bool complete = true;
    // The && chain stops calling HasEntry at the first missing value; layout values and column
    // widths are not checked.
    for (const TNumberValue& v : kNumbers)
        complete = complete && c->HasEntry(Path(v.key, v.name));
    for (const TTextValue& v : kTexts)
        complete = complete && c->HasEntry(Path(v.key, v.name));
    for (const THistoryValue& h : kHistories)
        for (size_t i = 0; i < kHistoryLength; ++i)
            complete = complete && c->HasEntry(Path(h.key, HistoryName(h, i)));
    // Written and flushed at once when missing, whatever the rest of the check finds.
    if (!c->HasEntry(Path(kGeneral, kDirectoryValue))) {
        WriteText(*c, kGeneral, kDirectoryValue, ProgramFile());
        c.Flush();
    }
    return complete;
}

TLoadOutcome TSettingsStore::Load(TSettings& s) {
    TLoadOutcome outcome = TLoadOutcome::Loaded;
    if (platform::FileExists(path_)) {
        std::ifstream in(path_, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // The damaged file is moved to DamagedFilePath(), or deleted when the move fails; the
        // outcome stays DamagedFile even after defaults are written below.
        if (!LooksLikeSettingsFile(text)) {
            std::error_code error;
            fs::rename(path_, DamagedFilePath(), error);
            if (error) fs::remove(path_, error);
            outcome = TLoadOutcome::DamagedFile;
        }
    }
    // Any missing value resets every setting, layout and column widths included, to the defaults
    // and saves them.
    if (!SettingsComplete()) {
        s = TSettings();
        Save(s);
        if (outcome == TLoadOutcome::Loaded) outcome = TLoadOutcome::FirstRun;
    }

    TConfigFile c(path_);
    // Values go into a fresh TSettings so s is never left half-filled by a failing read.
    TSettings read;
    bool ok = true;
    for (const TNumberValue& v : kNumbers)
        ok = ok && ReadNumber(*c, v, read);
    for (const TNumberValue& v : kLayoutNumbers)
        ok = ok && ReadNumber(*c, v, read);
    // One unreadable number discards the whole read: s gets the defaults and the texts are never
    // read.
    if (!ok) {
        s = TSettings();
        return TLoadOutcome::UnreadableValue;
    }
    for (const TTextValue& v : kTexts)
        ReadText(*c, v.key, v.name, read.*v.field);
    for (const THistoryValue& h : kHistories)
        for (size_t i = 0; i < kHistoryLength; ++i)
            ReadText(*c, h.key, HistoryName(h, i), (read.*h.field)[i]);
    ReadText(*c, kGeneral, kDirectoryValue, read.Directory);
    for (size_t i = 0; i < read.ColumnWidths.size(); ++i)
        read.ColumnWidths[i] = static_cast<int32_t>(c->ReadLong(
            Path(kLayout, kColumnWidthPrefix + std::to_string(i)), read.ColumnWidths[i]));
    s = std::move(read);
    return outcome;
}

bool TSettingsStore::Save(const TSettings& s) {
    std::error_code error;
    // The folder must exist before the temporary file can be written beside the settings file.
    fs::create_directories(fs::path(path_).parent_path(), error);
    // The existing file is read first, so groups the tables do not cover survive the rewrite.
    TConfigFile c(path_);
    for (const TNumberValue& v : kLayoutNumbers)
        WriteNumber(*c, v, s);
    for (size_t i = 0; i < s.ColumnWidths.size(); ++i)
        c->Write(Path(kLayout, kColumnWidthPrefix + std::to_string(i)),
                 static_cast<long>(s.ColumnWidths[i]));

    // Deleting the group also removes its subgroups, so every name below "Software/Brindle" that
    // the tables lack goes away; the layout group is not below it.
    c->DeleteGroup(kMain);
    for (const TNumberValue& v : kNumbers)
        WriteNumber(*c, v, s);
    for (const TTextValue& v : kTexts)
        WriteText(*c, v.key, v.name, s.*v.field);
    for (const THistoryValue& h : kHistories)
        for (size_t i = 0; i < kHistoryLength; ++i)
            WriteText(*c, h.key, HistoryName(h, i), (s.*h.field)[i]);
    // The running program's path is stored, not the Directory field of s.
    WriteText(*c, kGeneral, kDirectoryValue, ProgramFile());
    return c.Flush();
}

// ---------------------------------------------------------------------------
// Favourite folders

namespace {

std::string WithoutCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The whole line must be a number of zero or more: "3x" stops after one of two characters and "-1"
// is negative, and both throw with the line and the path.
int32_t ParseCount(const std::string& line, const std::string& path) {
    try {
        size_t used = 0;
        const long value = std::stol(line, &used);
        if (used == line.size() && value >= 0) return static_cast<int32_t>(value);
    } catch (const std::exception&) {}
    throw std::runtime_error("Invalid number \"" + line + "\" in " + path);
}

} // namespace

std::string FavoritesFolder() {
    const std::string named = platform::XdgUserDir("DOCUMENTS");
    // An empty answer for the documents folder falls back to the program folder.
    return named.empty() ? platform::ProgramFolder() : named;
}

TFavorites LoadFavorites(const std::string& path) {
    TFavorites f;
    std::ifstream in(path, std::ios::binary);
    // A missing or unopenable file gives empty favourites rather than an error.
    if (!in) return f;
    std::string count, sortState, mode;
    // Three header lines (folder count, sort state, mode) come first, then one folder per line; a
    // file with fewer lines than its count says throws.
    if (!std::getline(in, count) || !std::getline(in, sortState) || !std::getline(in, mode))
        throw std::runtime_error("Read beyond end of file: " + path);
    const int32_t n = ParseCount(WithoutCr(count), path);
    f.SortState = ParseCount(WithoutCr(sortState), path);
    f.Mode = ParseCount(WithoutCr(mode), path);
    for (int32_t i = 0; i < n; ++i) {
        std::string folder;
        if (!std::getline(in, folder)) throw std::runtime_error("Read beyond end of file: " + path);
        // A trailing carriage return is dropped, so either line ending reads; lines past the
        // counted folders are ignored.
        f.Folders.push_back(WithoutCr(folder));
    }
    return f;
}

void SaveFavorites(const std::string& path, const TFavorites& f) {
    // CRLF line ends, in the layout LoadFavorites reads.
    std::string text = std::to_string(f.Folders.size()) + "\r\n" + std::to_string(f.SortState) +
                       "\r\n" + std::to_string(f.Mode) + "\r\n";
    for (const std::string& folder : f.Folders)
        text += folder + "\r\n";
    // Written to path plus ".tmp" and renamed over the target, so a failed write leaves the old
    // list in place; either failure throws.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error("Cannot write " + path);
    }
    std::error_code error;
    fs::rename(temp, path, error);
    if (error) throw std::runtime_error("Cannot write " + path + ": " + error.message());
}

std::string StartupBaseFolderPath(const TSettings& s) {
    // 0 selects the program folder, 2 the start-up folder, and any other value, 1 included, the
    // last open folder.
    return s.StartupBaseFolder == 0   ? platform::ProgramFolder()
           : s.StartupBaseFolder == 2 ? s.StartupFolder
                                      : s.LastOpenDir;
}

} // namespace brindle
