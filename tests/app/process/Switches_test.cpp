// Runs build/bin/brindle as the desktop does: with each switch of its command
// line, with command lines it must refuse, and twice at once, where the second
// start must hand its archive to the first window (or, with "Reuse Windows" off,
// open a window of its own). Guards against switches that extract to the wrong
// place, starts that hang or open windows unasked, and a second window where the
// user wanted one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Settings.h"
#include "app/ShellIntegration.h"
#include "app/Startup.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

extern char** environ;

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::ZipBuilder;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool HaveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// One run of the program (ours unless another is named) in a folder of its own,
// with its settings and its runtime folder (where the instance socket lives)
// inside the test's tree; what it writes to its standard error goes to the
// file named, when one is.
class Started {
public:
    Started(const std::vector<std::string>& params, const std::string& cwd,
            const std::string& errorFile = {},
            const std::string& program = BRINDLE_BIN_DIR "/brindle") {
        std::vector<std::string> args{program};
        args.insert(args.end(), params.begin(), params.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Started() {
        if (running_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once it has ended within the time, else -1.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                running_ = false;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = 0;
    bool running_ = true;
};

class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", dir.path().c_str(), 1); // where "favorites.dat" goes
        fs::create_directories(dir / "runtime");
        fs::permissions(dir / "runtime", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        // Settings of a finished first run, so no first-run work gets in the way.
        brindle::TSettings settings;
        settings.TipOfTheDay = 2;
        settings.CheckForZipAssociation = 1;
        brindle::TSettingsStore(brindle::TSettingsStore::DefaultFilePath()).Save(settings);
    }
    std::string Zip(const std::string& name) {
        return dir.Write(name, ZipBuilder()
                                   .Add({.name = "a.txt", .data = "alpha"})
                                   .Add({.name = "docs/b.txt", .data = "beta"})
                                   .Build());
    }
    // Windows whose title holds the text, as the X server sees them.
    int WindowsNamed(const std::string& text) {
        const auto r = platform::RunProgram({"xdotool", "search", "--name", text});
        return static_cast<int>(std::count(r.Output.begin(), r.Output.end(), '\n'));
    }
    bool WaitForWindows(const std::string& text, int count) {
        for (int i = 0; i < 150; ++i, std::this_thread::sleep_for(100ms))
            if (WindowsNamed(text) >= count) return true;
        return false;
    }
    // Types a key into the shown window whose title matches; false when none
    // was on the screen in time.
    bool PressKeyIn(const std::string& title, const std::string& key) {
        for (int i = 0; i < 150; ++i, std::this_thread::sleep_for(100ms))
            if (platform::RunProgram({"xdotool", "search", "--onlyvisible", "--name", title,
                                      "windowfocus", "--sync", "key", key})
                    .ExitCode == 0)
                return true;
        return false;
    }

    TempDir dir;
};

} // namespace

TEST_F(ProcessTest, ExtractSwitchesPutFilesWhereTheySay) {
    Zip("report.zip");
    ASSERT_EQ(Started({"-e", "report.zip"}, dir.path().string()).Wait(60s), 0);
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_TRUE(fs::exists(dir / "docs/b.txt"));

    ASSERT_EQ(Started({"-es", dir / "report.zip"}, "/").Wait(60s), 0);
    EXPECT_TRUE(fs::exists(dir / "report/a.txt"));
    EXPECT_TRUE(fs::exists(dir / "report/docs/b.txt"));
}

// The extraction shows its progress window; Escape there stops the run between
// entries and the program ends without an error, the entries not reached left out.
TEST_F(ProcessTest, EscapeInTheProgressWindowStopsTheExtraction) {
    if (!HaveTool("xdotool") || !HaveTool("python3")) GTEST_SKIP() << "needs xdotool, python3";
    constexpr int kEntries = 64;
    ASSERT_EQ(platform::RunProgram(
                  {"python3", "-c",
                   "import sys,zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                   " for i in range(int(sys.argv[2])): z.writestr('f%02d.bin'%i, bytes(16<<20))",
                   dir / "big.zip", std::to_string(kEntries)})
                  .ExitCode,
              0);
    Started run({"-es", "big.zip"}, dir.path().string());
    ASSERT_TRUE(PressKeyIn("^Brindle - Extracting$", "Escape"));
    ASSERT_EQ(run.Wait(60s), 0);
    int extracted = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "big"))
        ++extracted;
    EXPECT_LT(extracted, kEntries);
}

TEST_F(ProcessTest, CompressListMakesAZipBesideTheFirstFile) {
    dir.Write("work/notes.txt", "n");
    dir.Write("work/pics/p.dat", "p");
    const std::string list =
        dir.Write("list.dat", "2\n" + dir / "work/notes.txt" + "\n" + dir / "work/pics" + "\n");
    ASSERT_EQ(Started({"-aZ", list}, dir.path().string()).Wait(60s), 0);
    ASSERT_TRUE(fs::exists(dir / "work/notes.zip"));
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 lists the archive";
    const auto names = platform::RunProgram(
        {"python3", "-c",
         "import sys,zipfile; print(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() "
         "if not n.endswith('/')))",
         dir / "work/notes.zip"});
    EXPECT_EQ(names.Output, "['notes.txt', 'pics/p.dat']\n");
}

// "-a" shows the context-add dialog; its OK (the default button) adds the named
// files, relative ones from the start folder, into the archive it proposes.
TEST_F(ProcessTest, ContextAddDialogMakesTheZip) {
    if (!HaveTool("xdotool") || !HaveTool("python3")) GTEST_SKIP() << "needs xdotool, python3";
    dir.Write("work/notes.txt", "n");
    dir.Write("work/pics/p.dat", "p");
    Started add({"-a", "notes.txt", dir / "work/pics"}, (dir / "work"));
    ASSERT_TRUE(PressKeyIn("^Add$", "Return"));
    ASSERT_EQ(add.Wait(60s), 0);
    const auto names = platform::RunProgram(
        {"python3", "-c",
         "import sys,zipfile; print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))",
         dir / "work/notes.zip"});
    EXPECT_EQ(names.Output, "['notes.txt', 'p.dat']\n");
}

TEST_F(ProcessTest, SelfExtractorSwitchesConvertBothWays) {
    const std::string zip = Zip("my.pack.zip");
    const std::string original = ReadFileBytes(zip);
    ASSERT_EQ(Started({"-tosfx", "my.pack.zip"}, dir.path().string()).Wait(60s), 0);
    ASSERT_TRUE(fs::exists(dir / "my.pack.exe"));
    EXPECT_FALSE(fs::exists(zip)); // in the trash
    EXPECT_NE(fs::status(dir / "my.pack.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);

    ASSERT_EQ(Started({"-tozip", dir / "my.pack.exe"}, "/").Wait(60s), 0);
    EXPECT_EQ(ReadFileBytes(zip), original);
    EXPECT_FALSE(fs::exists(dir / "my.pack.exe"));

    // Not a self-extractor: the error is shown, the run fails, and the file stays
    // as it was.
    if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool answers the error box";
    const std::string plain = dir.Write("plain.exe", original);
    Started failing({"-tozip", plain}, "/");
    ASSERT_TRUE(PressKeyIn("^Brindle$", "Return"));
    EXPECT_EQ(failing.Wait(30s), 2);
    EXPECT_EQ(ReadFileBytes(plain), original);
}

TEST_F(ProcessTest, FirstStartAsksToAssociateAndThenShowsATip) {
    if (!HaveTool("xdotool") || !HaveTool("xdg-mime")) GTEST_SKIP() << "needs xdotool, xdg-mime";
    brindle::TSettings settings; // a first run: the question is asked, tips are on
    settings.TipOfTheDay = 0;
    settings.AssociatedArchives = "100000000000";
    brindle::TSettingsStore(brindle::TSettingsStore::DefaultFilePath()).Save(settings);
    Started first({}, dir.path().string());
    // Return answers with the default button, "Yes".
    ASSERT_TRUE(PressKeyIn("^Brindle$", "Return"));
    ASSERT_TRUE(WaitForWindows("^Brindle Tip of the Day$", 1));
    const auto zipDefault =
        platform::RunProgram({"xdg-mime", "query", "default", "application/zip"});
    EXPECT_EQ(zipDefault.Output, std::string(brindle::kDesktopId) + "\n");
}

TEST_F(ProcessTest, RefusedCommandLinesEndWithoutAWindow) {
    if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    for (const std::vector<std::string>& params :
         {std::vector<std::string>{"my", "files.zip"}, {"notes.txt"}, {"-x", "a.zip"}, {"-e"}}) {
        EXPECT_EQ(Started(params, dir.path().string()).Wait(30s), 2) << params[0];
    }
    EXPECT_EQ(WindowsNamed("Brindle"), 0);
}

TEST_F(ProcessTest, SecondStartOpensItsArchiveInTheFirstWindow) {
    if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    Zip("x.zip");
    Started first({}, dir.path().string());
    ASSERT_TRUE(WaitForWindows("Brindle 2000", 1));
    for (int i = 0; i < 100 && !fs::exists(brindle::InstanceSocketPath()); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(brindle::InstanceSocketPath()));

    Started second({"x.zip"}, dir.path().string());
    EXPECT_EQ(second.Wait(30s), 0);
    EXPECT_TRUE(WaitForWindows("Brindle 2000 - x.zip", 1));
    EXPECT_EQ(WindowsNamed("Brindle 2000"), 1);
    EXPECT_EQ(first.Wait(0ms), -1); // still running
}

TEST_F(ProcessTest, WithReuseWindowsOffASecondWindowOpens) {
    if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    brindle::TSettings settings;
    settings.TipOfTheDay = 2;
    settings.CheckForZipAssociation = 1;
    settings.ReuseWindows = 0;
    brindle::TSettingsStore(brindle::TSettingsStore::DefaultFilePath()).Save(settings);
    Zip("x.zip");
    Started first({}, dir.path().string());
    ASSERT_TRUE(WaitForWindows("Brindle 2000", 1));
    Started second({"x.zip"}, dir.path().string());
    EXPECT_TRUE(WaitForWindows("Brindle 2000 - x.zip", 1));
    EXPECT_TRUE(WaitForWindows("Brindle 2000", 2));
    EXPECT_EQ(second.Wait(0ms), -1);
}

// A start under a window manager puts nothing on standard error: the toolkit has
// nothing to complain about in the window's layout (a toolbar or status bar laid
// out at a negative size is reported there).
TEST_F(ProcessTest, AStartUnderAWindowManagerLeavesNoToolkitWarnings) {
    if (!HaveTool("openbox") || !HaveTool("xdotool")) GTEST_SKIP() << "needs openbox, xdotool";
    Started manager({"--sm-disable"}, dir.path().string(), dir / "openbox.log", "openbox");
    std::this_thread::sleep_for(1s); // the manager takes the screen first
    Zip("x.zip");
    const std::string errors = dir / "errors.log";
    {
        Started window({"x.zip"}, dir.path().string(), errors);
        ASSERT_TRUE(WaitForWindows("Brindle 2000 - x.zip", 1));
        std::this_thread::sleep_for(1s); // laid out and painted
    }
    const std::string text = ReadFileBytes(errors);
    EXPECT_EQ(text.find("Gtk-CRITICAL"), std::string::npos) << text;
    EXPECT_EQ(text.find("Gtk-WARNING"), std::string::npos) << text;
}
