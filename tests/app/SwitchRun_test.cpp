// Guards "-et": the archive goes into the folder the chooser answers (relative
// archive names start at the caller's folder), and a cancelled chooser extracts
// nothing and is no failure; and "-a": the dialog gets the paths to add.
#include "app/SwitchRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::ZipBuilder;
namespace fs = std::filesystem;

TEST(SwitchRun, ExtractToTakesTheChosenFolderOrNothing) {
    TempDir dir;
    dir.Write("in/pack.zip", ZipBuilder()
                                 .Add({.name = "a.txt", .data = "alpha"})
                                 .Add({.name = "docs/b.txt", .data = "beta"})
                                 .Build());
    std::string askedFor;
    std::string answer = dir / "chosen";
    TSwitchRun run;
    run.ChooseFolder = [&](const std::string& archive) {
        askedFor = archive;
        return answer;
    };
    const TStartCommand command = ParseCommandLine({"-et", "pack.zip"});
    TSwitchResult result = run.Run(command, dir / "in", dir.path().string());
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(askedFor, dir / "in/pack.zip");
    EXPECT_EQ(ReadFileBytes(dir / "chosen/a.txt"), "alpha");
    EXPECT_EQ(ReadFileBytes(dir / "chosen/docs/b.txt"), "beta");

    answer.clear(); // cancelled
    fs::remove_all(dir / "chosen");
    result = run.Run(command, dir / "in", dir.path().string());
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_TRUE(result.Errors.empty());
    EXPECT_FALSE(fs::exists(dir / "chosen"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in"), {}), 1);
}

// "-a" hands the dialog absolute paths, from the command line or else from the
// list file, and refuses a path that is not there before any dialog shows.
TEST(SwitchRun, ContextAddGetsAbsolutePathsOrRefusesMissingOnes) {
    TempDir dir;
    dir.Write("in/a.txt", "a");
    dir.Write("list/brndce.dat", "1\n" + dir / "in/a.txt" + "\n");
    std::vector<std::string> shown;
    TSwitchRun run;
    run.ContextAdd = [&](const std::vector<std::string>& paths) {
        shown = paths;
        return TSwitchResult{};
    };
    EXPECT_EQ(run.Run(ParseCommandLine({"-a", "a.txt"}), dir / "in", "/").ExitCode, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{dir / "in/a.txt"}));

    shown.clear();
    // An empty runtime folder: the list beside the program is the one read.
    fs::create_directories(dir / "runtime");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    EXPECT_EQ(run.Run(ParseCommandLine({"-a"}), "/", dir / "list").ExitCode, 0);
    saved ? ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(shown, (std::vector<std::string>{dir / "in/a.txt"}));

    shown.clear();
    const TSwitchResult missing = run.Run(ParseCommandLine({"-a", "gone.txt"}), dir / "in", "/");
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(shown.empty());
}
