// Guards the settings store: a save and a load give back every kind of value, a
// missing value brings back the whole default set (and saves it), a damaged file is
// kept aside instead of being lost, byte-sized values keep their low byte, and the
// favourite folders file round-trips with CR LF lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Settings.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// The file escapes blanks in value names.
std::string Escaped(std::string name) {
    // Stepping by 2 passes both the inserted backslash and the space, so each blank is escaped
    // exactly once.
    for (size_t at = 0; (at = name.find(' ', at)) != std::string::npos; at += 2)
        name.insert(at, "\\");
    return name;
}

// Replaces one "name=value" line of the file (or removes it when value is null).
void EditLine(const std::string& path, const std::string& plainName, const char* value) {
    // The name is sought after a line feed, so it cannot match the tail of a longer name, and the
    // file's first line is never a target.
    const std::string name = Escaped(plainName);
    std::string text = ReadFileBytes(path);
    const size_t at = text.find("\n" + name + "=");
    ASSERT_NE(at, std::string::npos) << name;
    const size_t end = text.find('\n', at + 1);
    // The replaced span starts just after that line feed and runs through the line's own line
    // feed, so a null value removes the whole line.
    text.replace(at + 1, end - at, value ? name + "=" + value + "\n" : "");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A settings file that a first run has filled with the defaults, for the tests
// that change its lines by hand before loading it again into back.
class EditedSettings : public ::testing::Test {
protected:
    // A fresh folder must load as FirstRun, which writes the full default file that the tests then
    // edit.
    void SetUp() override { ASSERT_EQ(store.Load(s), TLoadOutcome::FirstRun); }
    void Edit(const std::string& plainName, const char* value) {
        EditLine(store.FilePath(), plainName, value);
    }

    TempDir dir;
    TSettingsStore store{dir / "settings.ini"};
    TSettings s, back;
};

} // namespace

// The values cover bytes, a 32-bit size, strings holding "=", backslashes, empty text and edge
// blanks, and array slots. 700 * 1024 * 1024 is 734,003,200, far beyond 16 bits.
TEST(SettingsStore, RoundTripOfEveryKindOfValue) {
    TempDir dir;
    TSettingsStore store(dir / "brindle/settings.ini");
    TSettings s;
    ASSERT_EQ(store.Load(s), TLoadOutcome::FirstRun);
    s.SortOrder = 7;
    s.ExplorerStyle = 1;
    s.ActiveFile = {"/a/one.zip", "/b/two = three.tar", "C:\\dos\\path.arj", "", "  blanks  "};
    s.Extract[4] = "/last";
    s.Buttons = "00000000000001";
    s.SpanningMaxVolumeSize = 700 * 1024 * 1024; // 32-bit value
    s.VirusScanProgram = "/usr/bin/clamscan";
    s.PanelSize = 222;
    s.ColumnWidths[5] = 321;
    ASSERT_TRUE(store.Save(s));

    TSettings back;
    EXPECT_EQ(store.Load(back), TLoadOutcome::Loaded);
    EXPECT_EQ(back.SortOrder, 7);
    EXPECT_EQ(back.ExplorerStyle, 1);
    EXPECT_EQ(back.ActiveFile, s.ActiveFile);
    EXPECT_EQ(back.Extract[4], "/last");
    EXPECT_EQ(back.Buttons, "00000000000001");
    EXPECT_EQ(back.SpanningMaxVolumeSize, 700 * 1024 * 1024);
    EXPECT_EQ(back.VirusScanProgram, "/usr/bin/clamscan");
    EXPECT_EQ(back.PanelSize, 222);
    EXPECT_EQ(back.ColumnWidths[5], 321);
    EXPECT_EQ(back.AssociatedArchives, "111111111111"); // untouched default
}

// With no file, Load overwrites what the struct held (SortOrder 5 becomes 1) and writes the
// defaults. After that, SettingsComplete is true and Temp ends in "/".
TEST(SettingsStore, FirstRunWritesTheDefaults) {
    TempDir dir;
    TSettingsStore store(dir / "settings.ini");
    EXPECT_FALSE(store.SettingsComplete());
    TSettings s;
    s.SortOrder = 5;
    EXPECT_EQ(store.Load(s), TLoadOutcome::FirstRun);
    EXPECT_EQ(s.SortOrder, 1);
    EXPECT_EQ(s.WindowWidth, 477);
    EXPECT_EQ(s.WindowHeight, 350);
    EXPECT_EQ(s.Temp.back(), '/');
    EXPECT_TRUE(store.SettingsComplete());
    const std::string text = ReadFileBytes(store.FilePath());
    for (const char* line :
         {"[Software/Brindle/General]", "Reuse Windows=1", "Buttons=11100111100100",
          "[Software/Brindle/Adding options]", "Spanning MAX volume size=1440000",
          "Extract overwrite=1", "Directory=", "PanelSize="})
        EXPECT_NE(text.find(Escaped(line)), std::string::npos) << line;
}

// One missing required value makes Load treat the file as a first run, so the saved recent file
// and GridLines are lost as well.
TEST_F(EditedSettings, OneMissingValueResetsEverything) {
    s.ActiveFile[0] = "/recent.zip";
    s.GridLines = 1;
    store.Save(s);
    Edit("Efolder", nullptr);

    EXPECT_EQ(store.Load(back), TLoadOutcome::FirstRun);
    EXPECT_EQ(back.ActiveFile[0], "");
    EXPECT_EQ(back.GridLines, 0);
}

// "Directory" is not required: the set still counts as complete and Load keeps the saved values.
// Because "Directory=" is back in the file after SettingsComplete, that call writes it.
TEST_F(EditedSettings, MissingDirectoryDoesNotCountButIsWritten) {
    s.GridLines = 1;
    store.Save(s);
    Edit("Directory", nullptr);
    EXPECT_TRUE(store.SettingsComplete());
    EXPECT_NE(ReadFileBytes(store.FilePath()).find("Directory="), std::string::npos);
    EXPECT_EQ(store.Load(back), TLoadOutcome::Loaded);
    EXPECT_EQ(back.GridLines, 1);
}

TEST_F(EditedSettings, ValueWidths) {
    // 258 is 0x102, so a byte keeps 2. 65536 needs 17 bits and must come back whole.
    Edit("Sort order", "258");           // byte: keeps 2
    Edit("Spanning Free size", "65536"); // 32-bit
    EXPECT_EQ(store.Load(back), TLoadOutcome::Loaded);
    EXPECT_EQ(back.SortOrder, 2);
    EXPECT_EQ(back.SpanningFreeSize, 65536);
}

// A value that is not a number gives defaults in the struct but leaves the file exactly as it was.
TEST_F(EditedSettings, UnreadableValueGivesDefaultsWithoutSaving) {
    s.ActiveFile[0] = "/kept.zip";
    store.Save(s);
    Edit("GridLines", "lots");
    const std::string before = ReadFileBytes(store.FilePath());
    EXPECT_EQ(store.Load(back), TLoadOutcome::UnreadableValue);
    EXPECT_EQ(back.ActiveFile[0], "");
    EXPECT_EQ(ReadFileBytes(store.FilePath()), before);
}

// In each case Load cannot read the file: the struct gets the defaults, the original bytes are
// kept at DamagedFilePath, and a new default file is written.
TEST(SettingsStore, DamagedFileIsKeptAside) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"binary garbage", std::string("\x00\xFF\xFE[junk\x01\x02", 10)},
        {"unclosed group", "[Software/Brindle\nSort order=3\n"},
        {"line without a value", "[Software/Brindle]\nthis line means nothing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TSettingsStore store(dir.Write("settings.ini", c.bytes));
        TSettings s;
        s.SortOrder = 6;
        EXPECT_EQ(store.Load(s), TLoadOutcome::DamagedFile);
        EXPECT_EQ(s.SortOrder, 1);
        EXPECT_EQ(ReadFileBytes(store.DamagedFilePath()), c.bytes);
        EXPECT_TRUE(store.SettingsComplete()); // the defaults were written
    }
}

// Loading rewrites the program's own group from scratch, dropping the unknown "Old" value, but
// leaves the other group and its "Foreign" value untouched.
TEST(SettingsStore, SaveReplacesTheWholeKeyButKeepsTheLayoutKey) {
    TempDir dir;
    const std::string path = dir.Write("settings.ini", "[Software/Brindle]\nOld=1\n"
                                                       "[Software/BRND]\nForeign=7\n");
    TSettingsStore store(path);
    TSettings s;
    store.Load(s);
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.find("Old="), std::string::npos);
    EXPECT_NE(text.find("Foreign=7"), std::string::npos);
}

// XDG_CONFIG_HOME wins when set; otherwise the path is HOME plus ".config". Both variables are
// changed for the whole test process.
TEST(SettingsStore, ConfigFolderFollowsXdg) {
    ::setenv("XDG_CONFIG_HOME", "/tmp/somewhere", 1);
    EXPECT_EQ(TSettingsStore::DefaultFilePath(), "/tmp/somewhere/brindle/settings.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(TSettingsStore::DefaultFilePath(), "/home/u/.config/brindle/settings.ini");
}

// A missing file gives no folders and SortState 1. The saved file holds the folder count,
// SortState, Mode, then one folder per line, each ending in CR LF.
TEST(Favorites, RoundTripAndDamage) {
    TempDir dir;
    const std::string path = dir / "favorites.dat";
    EXPECT_TRUE(LoadFavorites(path).Folders.empty()); // missing: defaults
    EXPECT_EQ(LoadFavorites(path).SortState, 1);

    TFavorites f;
    f.SortState = 3;
    f.Mode = 1;
    f.Folders = {"/home/u/zips", "/mnt/with space"};
    SaveFavorites(path, f);
    EXPECT_EQ(ReadFileBytes(path), "2\r\n3\r\n1\r\n/home/u/zips\r\n/mnt/with space\r\n");
    const TFavorites back = LoadFavorites(path);
    EXPECT_EQ(back.Folders, f.Folders);
    EXPECT_EQ(back.Mode, 1);

    // A count larger than the folders given, or a count that is not a number, throws
    // runtime_error.
    dir.Write("short.dat", "5\r\n1\r\n0\r\n/only/one\r\n");
    EXPECT_THROW(LoadFavorites(dir / "short.dat"), std::runtime_error);
    dir.Write("word.dat", "many\r\n1\r\n0\r\n");
    EXPECT_THROW(LoadFavorites(dir / "word.dat"), std::runtime_error);

    ::setenv("XDG_DOCUMENTS_DIR", "/docs/here", 1);
    // FavoritesFolder follows XDG_DOCUMENTS_DIR when it is set.
    EXPECT_EQ(FavoritesFolder(), "/docs/here");
    ::unsetenv("XDG_DOCUMENTS_DIR");
}
