// The user's settings: every value the program keeps between runs, with its
// default, and the store that loads and saves them. The values sit in a file in
// the user's configuration folder laid out like the registry keys they stand for
// (group "Software/Brindle/General" for the key "Software\Brindle\General"), so a
// value keeps the name the rest of the program and its documentation use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

// Registry integers keep their low byte unless a value is marked 32-bit below.
struct TSettings {
    TSettings(); // every default (some depend on the program's and the temp folder)

    // Key "Software\Brindle".
    int32_t SortOrder = 1; // 1 name .. 8 reading order
    std::string LastOpenDir;
    std::string LastAddDir;
    std::array<std::string, 5> Extract; // newest first
    std::array<std::string, 5> SelDir;
    std::string Temp;
    std::string Viewer;
    std::array<std::string, 5> ActiveFile; // recent archives, newest first
    int32_t FullRow = 1;
    int32_t GridLines = 0;
    int32_t ToolbarTips = 1;
    int32_t FlatButtons = 1;
    int32_t ShowToolbarText = 1;
    int32_t AlignToolbar = 2; // 0 left, 1 right, 2 top, 3 bottom
    int32_t ViewToolbar = 1;
    int32_t ViewStatusLine = 1;
    int32_t ListStyle = 3; // "ViewStyle": 0 large icons, 1 small icons, 2 list, 3 details
    int32_t AsWebPage = 0;
    int32_t AutoAdd = 1;
    int32_t AddFolder = 1;
    std::string AddFromFolder;
    int32_t StartupBaseFolder = 1; // 0 program folder, 1 LastOpenDir, 2 StartupFolder
    std::string StartupFolder;
    std::string CheckoutBaseFolder;
    int32_t AssociateWithZip = 0;
    int32_t CheckForZipAssociation = 0;
    int32_t CurrentTip = 1;
    int32_t TipOfTheDay = 1;

    // Key "Software\Brindle\Adding options".
    int32_t DefaultCompression = 0;
    int32_t SaveDirNames = 0;
    int32_t SpanningMode = 2;
    int32_t SpanningMaxVolumeSize = 1440000; // 32-bit
    int32_t SpanningFreeSize = 0;            // 32-bit

    // Key "Software\Brindle\Extracting options".
    int32_t ExtractOverwrite = 1;

    // Key "Software\Brindle\General".
    std::string Buttons = "11100111100100";
    int32_t LargeButtons = 1;
    int32_t AutoVolume = 1;
    int32_t ShowViewDialog = 1;
    int32_t LastViewMode = 2;
    int32_t OnTop = 0;
    std::string VirusScanProgram;
    std::string VirusScanParameters;
    int32_t ReuseWindows = 1;
    int32_t DownCaseFileNames = 0; // names reach files: shown as stored unless asked
    int32_t ShowOpenOnStartup = 0;
    std::string Directory;
    int32_t UseExplorerShellExtensions = 1; // 32-bit
    int32_t Efolder = 0;
    int32_t AutomaticPackageInstallation = 1; // 32-bit
    std::string AssociatedArchives = "111111111111";
    int32_t ExplorerStyle = 0; // "View Style": 1 Explorer, 0 Classic display style
    int32_t ViewFolders = 1;

    // Key "Software\BRND": the folder pane's width, then what the window and the
    // file list keep of their own layout (-1: not stored yet).
    int32_t PanelSize = -1;
    int32_t WindowLeft = -1, WindowTop = -1; // -1: centred on the screen
    int32_t WindowWidth = 477, WindowHeight = 350;
    int32_t WindowMaximized = 0;
    std::array<int32_t, 6> ColumnWidths{-1, -1, -1, -1, -1, -1};
};

// What Load found.
enum class TLoadOutcome {
    Loaded,         // every value was there
    FirstRun,       // values were missing: defaults were set and saved at once
    DamagedFile,    // the file did not parse: it was kept aside, defaults saved
    UnreadableValue // a value did not read as its type: defaults, nothing saved
};

class TSettingsStore {
public:
    // The settings file: $XDG_CONFIG_HOME/brindle/settings.ini, or under
    // ~/.config when the variable is unset.
    static std::string DefaultFilePath();
    explicit TSettingsStore(std::string filePath = DefaultFilePath());

    const std::string& FilePath() const { return path_; }
    // Where a damaged file is moved before the defaults replace it.
    std::string DamagedFilePath() const { return path_ + ".bad"; }

    // True when every value of the four "Software\Brindle" keys exists. A missing
    // "Directory" does not count: it is written here with the program's path.
    bool SettingsComplete();
    TLoadOutcome Load(TSettings& s);
    // Replaces the whole "Software\Brindle" key, so values of other versions go.
    // False when the file could not be written (the caller carries on).
    bool Save(const TSettings& s);

private:
    std::string path_;
};

// The folder the archive dialogs start in, by "Start-up base folder": 0 the
// program's folder, 1 "Last open dir", 2 "Start-up folder".
std::string StartupBaseFolderPath(const TSettings& s);

// The favourite folders ("favorites.dat": count, sort state, mode, then one
// folder per line, lines ending in CR LF).
struct TFavorites {
    int32_t SortState = 1;
    int32_t Mode = 0; // 0 add every opened archive's folder, 1 ask, 2 never
    std::vector<std::string> Folders;
};

// The folder of "favorites.dat": the user's documents folder (XDG_DOCUMENTS_DIR,
// else the user-dirs file's entry), the program's folder when neither names one.
std::string FavoritesFolder();
// Reads the file at path; a missing file gives the defaults. Throws
// std::runtime_error with a readable message when the file does not parse.
TFavorites LoadFavorites(const std::string& path);
// Writes through a temporary file and a rename. Throws std::runtime_error.
void SaveFavorites(const std::string& path, const TFavorites& f);

} // namespace brindle
