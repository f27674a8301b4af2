// Guards "-et": the archive goes into the folder the chooser answers (relative
// archive names start at the caller's folder), and a cancelled chooser extracts
// nothing and is no failure.
#include "app/SwitchRun.h"

#include <gtest/gtest.h>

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
