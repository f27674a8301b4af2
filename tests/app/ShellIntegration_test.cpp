// Guards the desktop integration against the real freedesktop tools in a
// throw-away HOME / XDG_* tree: after installing, xdg-mime names our entry for
// every kind we read; after uninstalling, each kind is back with the program it
// had, and the user's own Thunar actions are untouched.
#include "app/ShellIntegration.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Process.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HaveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Points every variable the desktop tools read at the test's folder; the old
// values come back afterwards.
class DesktopTree : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("xdg-mime")) GTEST_SKIP() << "xdg-utils is not installed";
        Set("HOME", home.path().string());
        Set("XDG_DATA_HOME", home / "data");
        Set("XDG_CONFIG_HOME", home / "config");
        Set("XDG_DESKTOP_DIR", home / "Desktop");
        Set("XDG_TEMPLATES_DIR", home / "Templates");
        Set("XDG_CONFIG_DIRS", home / "etc");
        // xdg-mime names a default only when it finds the entry's program on PATH;
        // without real programs it falls back to the cache of every entry's types.
        Set("PATH", home / "bin" + ":" + std::getenv("PATH"));
        for (const char* program : {"bin/other", "bin/brindle"}) {
            home.Write(program, "#!/bin/sh\n");
            fs::permissions(home / program, fs::perms::owner_exec, fs::perm_options::add);
        }
        for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                              "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
            Unset(v);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Set(const std::string& name, const std::string& value) {
        Remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Remember(name);
        ::unsetenv(name.c_str());
    }
    void Remember(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        if (!saved_.count(name)) saved_[name] = old ? old : "";
    }
    // Another archiver that owns the LHA kind before we come.
    void InstallOtherArchiver() {
        home.Write("data/applications/other-archiver.desktop",
                   "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n"
                   "MimeType=application/x-lha;application/zip;application/vnd.rar;\n");
        ASSERT_TRUE(
            platform::RunProgram({"xdg-mime", "default", "other-archiver.desktop",
                                  "application/x-lha", "application/zip", "application/vnd.rar"})
                .ExitCode == 0);
        ASSERT_EQ(TShellIntegration::QueryDefault("application/x-lha"), "other-archiver.desktop");
    }

    TempDir home;
    // Entry texts are checked with a path that needs quoting; what xdg-mime
    // answers, with a program it can find.
    TShellIntegration shell{"/opt/My Tools/brindle"};
    TShellIntegration installed{home / "bin/brindle"};

private:
    std::map<std::string, std::string> saved_;
};

} // namespace

TEST_F(DesktopTree, InstallMakesUsTheDefaultAndUninstallGivesItBack) {
    InstallOtherArchiver();
    ASSERT_TRUE(installed.Install("111111111111"))
        << (installed.Errors().empty() ? "" : installed.Errors()[0]);
    for (const std::string& type : AssociatedMimeTypes("111111111111"))
        EXPECT_EQ(TShellIntegration::QueryDefault(type), kDesktopId) << type;
    EXPECT_TRUE(installed.IsAssociated("111111111111"));
    EXPECT_TRUE(fs::exists(home / "data/mime/packages/brindle-archives.xml"));

    ASSERT_TRUE(installed.Uninstall());
    EXPECT_EQ(TShellIntegration::QueryDefault("application/x-lha"), "other-archiver.desktop");
    EXPECT_EQ(TShellIntegration::QueryDefault("application/zip"), "other-archiver.desktop");
    EXPECT_NE(TShellIntegration::QueryDefault("application/x-arj"), kDesktopId);
    EXPECT_FALSE(fs::exists(home / "data/applications/brindle.desktop"));
    EXPECT_FALSE(fs::exists(home / "data/mime/packages/brindle-archives.xml"));
    EXPECT_FALSE(fs::exists(TShellIntegration::TemplatePath()));
    for (const std::string& file : TShellIntegration::ActionFiles())
        EXPECT_FALSE(fs::exists(file)) << file;
}

TEST_F(DesktopTree, FlagsChooseTheKinds) {
    // Only ZIP and JAR: the RAR kind of another program is left alone.
    InstallOtherArchiver();
    ASSERT_TRUE(installed.Associate("100000000000"));
    EXPECT_EQ(TShellIntegration::QueryDefault("application/zip"), kDesktopId);
    EXPECT_EQ(TShellIntegration::QueryDefault("application/x-java-archive"), kDesktopId);
    EXPECT_EQ(TShellIntegration::QueryDefault("application/vnd.rar"), "other-archiver.desktop");
    EXPECT_EQ(TShellIntegration::QueryDefault("application/x-lha"), "other-archiver.desktop");
    EXPECT_TRUE(installed.IsAssociated("100000000000"));
    EXPECT_FALSE(installed.IsAssociated("110000000000"));
}

TEST_F(DesktopTree, AProgramPathWithASpaceCountsAsAssociated) {
    // xdg-mime passes over such an entry; asked through it, the start-up question
    // would come back after every "Yes".
    InstallOtherArchiver();
    EXPECT_FALSE(shell.IsAssociated("100000000000"));
    ASSERT_TRUE(shell.Associate("100000000000"));
    EXPECT_TRUE(shell.IsAssociated("100000000000"));
    EXPECT_FALSE(shell.IsAssociated("110000000000"));
}

TEST_F(DesktopTree, FilesWrittenAreValidAndExecutableWhereTheyMustBe) {
    ASSERT_TRUE(shell.InstallDesktopEntry(true));
    ASSERT_TRUE(shell.InstallFileManagerActions());
    const std::string entry = ReadFile(home / "data/applications/brindle.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/My Tools/brindle\" %f\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/zip;"), std::string::npos);
    EXPECT_NE(entry.find("Actions=ExtractHere;ExtractToFolder;ExtractTo;\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"/opt/My Tools/brindle\" -es %f\n"), std::string::npos);
    if (HaveTool("desktop-file-validate")) {
        for (const std::string& file : {home / "data/applications/brindle.desktop"})
            EXPECT_EQ(platform::RunProgram({"desktop-file-validate", file}).ExitCode, 0) << file;
    }
    for (const std::string& file : TShellIntegration::ActionFiles()) {
        ASSERT_TRUE(fs::exists(file)) << file;
        if (file.ends_with(".nemo_action")) continue;
        struct stat st {};
        ::stat(file.c_str(), &st);
        EXPECT_TRUE(st.st_mode & S_IXUSR) << file;
    }
    const std::string nautilus = ReadFile(home / "data/nautilus/scripts/Brindle - Extract here");
    EXPECT_NE(nautilus.find("'/opt/My Tools/brindle' -e \"$f\""), std::string::npos);
    EXPECT_TRUE(shell.StartMenuEntryShown());
    shell.SetStartMenuEntry(false);
    EXPECT_FALSE(shell.StartMenuEntryShown());
}

TEST_F(DesktopTree, ThunarKeepsTheUsersOwnActions) {
    const std::string own = "<action>\n\t<name>Mine</name>\n\t<unique-id>1-2</unique-id>\n"
                            "\t<command>mine %f</command>\n</action>\n";
    home.Write("config/Thunar/uca.xml",
               "<?xml version=\"1.0\"?>\n<actions>\n" + own + "</actions>\n");
    ASSERT_TRUE(shell.InstallFileManagerActions());
    ASSERT_TRUE(shell.InstallFileManagerActions()); // twice: still one copy of ours
    const std::string uca = ReadFile(TShellIntegration::ThunarActionsPath());
    EXPECT_NE(uca.find(own), std::string::npos);
    const size_t first = uca.find("<unique-id>brindle-ExtractHere</unique-id>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(uca.find("<unique-id>brindle-ExtractHere</unique-id>", first + 1), std::string::npos);
    EXPECT_NE(uca.find("<command>'/opt/My Tools/brindle' -e %f</command>"), std::string::npos)
        << uca;
    shell.RemoveFileManagerActions();
    EXPECT_EQ(ReadFile(TShellIntegration::ThunarActionsPath()),
              "<?xml version=\"1.0\"?>\n<actions>\n" + own + "</actions>\n");
}

TEST_F(DesktopTree, TemplateAndLaunchers) {
    ASSERT_TRUE(shell.InstallTemplate());
    EXPECT_EQ(ReadFile(home / "Templates/Brindle File.zip"),
              std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // A reader other than ours takes it for an empty archive.
    EXPECT_EQ(
        platform::RunProgram({"python3", "-c",
                              "import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist())",
                              home / "Templates/Brindle File.zip"})
            .Output,
        "[]\n");

    EXPECT_FALSE(shell.DesktopLauncherExists());
    ASSERT_TRUE(shell.SetDesktopLauncher(true));
    EXPECT_TRUE(shell.DesktopLauncherExists());
    ASSERT_TRUE(shell.SetDesktopLauncher(false));
    EXPECT_FALSE(shell.DesktopLauncherExists());

    const std::string link = shell.CreateArchiveShortcut("/data/my \"best\" $files.tar.gz");
    ASSERT_EQ(link, home / "Desktop/my \"best\" $files.desktop");
    const std::string text = ReadFile(link);
    EXPECT_NE(
        text.find(
            "Exec=\"/opt/My Tools/brindle\" \"/data/my \\\\\"best\\\\\" \\\\$files.tar.gz\"\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Comment=Shortcut to /data/my \"best\" $files.tar.gz\n"),
              std::string::npos);
}

// The actions call the program's switches: "Compress to Zip + options" hands
// every selected file to "-a" in one call, the extract actions call theirs once
// per archive. Nautilus's scripts are run as Nautilus runs them (in the folder
// of the selection, with the names); the other managers' files are read.
TEST_F(DesktopTree, FileManagerActionsCallTheSwitches) {
    home.Write("bin/recorder",
               "#!/bin/sh\nprintf '[%s]' \"$@\" >> \"$HOME/calls\"\necho >> \"$HOME/calls\"\n");
    fs::permissions(home / "bin/recorder", fs::perms::owner_exec, fs::perm_options::add);
    const std::string recorder = home / "bin/recorder";
    TShellIntegration recording(recorder);
    ASSERT_TRUE(recording.InstallFileManagerActions());
    fs::create_directories(home / "files");
    const struct {
        const char* script;
        std::vector<std::string> selected;
        std::string calls;
    } kScripts[] = {
        {"Compress to Zip + options",
         {"one.txt", "two words.txt"},
         "[-a][one.txt][two words.txt]\n"},
        {"Extract here", {"a.zip", "b.zip"}, "[-e][a.zip]\n[-e][b.zip]\n"},
    };
    for (const auto& c : kScripts) {
        fs::remove(home / "calls");
        std::vector<std::string> args{
            "sh", "-c", "cd \"$0\" && exec \"$@\"", home / "files",
            home / ("data/nautilus/scripts/Brindle - " + std::string(c.script))};
        args.insert(args.end(), c.selected.begin(), c.selected.end());
        EXPECT_EQ(platform::RunProgram(args).ExitCode, 0) << c.script;
        EXPECT_EQ(ReadFile(home / "calls"), c.calls) << c.script;
    }
    const struct {
        std::string file;
        std::string line;
    } kFiles[] = {
        {home / "data/kio/servicemenus/brindle-compress.desktop", "Exec=" + recorder + " -a %F\n"},
        {home / "data/nemo/actions/brindle-CompressOptions.nemo_action",
         "Exec=" + recorder + " -a %F\nSelection=notnone\n"},
        {home / "config/Thunar/uca.xml", "<command>'" + recorder + "' -a %F</command>"},
        {home / "data/kio/servicemenus/brindle-extract.desktop", "Exec=" + recorder + " -es %f\n"},
    };
    for (const auto& f : kFiles)
        EXPECT_NE(ReadFile(f.file).find(f.line), std::string::npos) << f.file << "\n" << f.line;
}
