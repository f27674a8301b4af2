// Guards brindle-cli convert: the format follows OUT's extension unless --to
// names one, --dirs none flattens, and the exit codes scripts rely on (0 all
// converted, 1 an entry failed and was left out, 2 nothing written), with an
// existing OUT never overwritten.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using testing_support::GoodAndDamagedZip;
using testing_support::ReadFileBytes;
using testing_support::RunCli;
using testing_support::TempDir;

TEST(CliConvert, FormatFoldersAndExitCodes) {
    TempDir dir;
    const std::string input = dir.Write("in.zip", GoodAndDamagedZip());
    // The damaged entry is left out; what remains converts.
    EXPECT_EQ(RunCli("convert " + input + " " + dir / "out.tar.gz").status, 1);
    EXPECT_EQ(RunCli("extract -o " + dir / "tgz" + " " + dir / "out.tar.gz").status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "tgz/dir/good.txt"), "fine");
    EXPECT_FALSE(std::filesystem::exists(dir / "tgz/bad.txt"));

    const std::string good = dir / "zip-named.tar"; // --to wins over the extension
    EXPECT_EQ(RunCli("convert --to zip --dirs none " + dir / "out.tar.gz" + " " + good).status, 0);
    EXPECT_EQ(RunCli("extract -o " + dir / "flat" + " " + good).status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "flat/good.txt"), "fine");

    const std::string before = ReadFileBytes(good);
    EXPECT_EQ(RunCli("convert " + input + " " + good).status, 2) << "existing output";
    EXPECT_EQ(ReadFileBytes(good), before);
    EXPECT_EQ(RunCli("convert " + good + " " + good).status, 2) << "output is the input";
    EXPECT_EQ(RunCli("convert " + input + " " + dir / "out.unknown").status, 2);
    EXPECT_EQ(RunCli("convert --to rar " + input + " " + dir / "x.rar").status, 2);
    EXPECT_EQ(RunCli("convert " + input).status, 2);
}
