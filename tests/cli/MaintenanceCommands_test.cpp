// Guards the command-line faces of the ZIP directory maintenance: rename of a
// folder, span into numbered volume files and join back, sfx and unsfx giving
// back the original bytes; each result is checked by a peer where installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/PeerTools.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Fixture() {
    ZipBuilder b;
    for (int i = 0; i < 6; ++i)
        b.Add(
            {.name = "docs/f" + std::to_string(i) + ".txt", .data = std::string(400 + i, 'a' + i)});
    return b.Add({.name = "keep.txt", .data = "kept"}).Build();
}

} // namespace

TEST(MaintenanceCommands, RenameSpanJoinSfxUnsfx) {
    TempDir dir;
    const std::string zip = dir.Write("a.zip", Fixture());

    EXPECT_EQ(RunCli("rename " + zip + " docs/ text/").status, 0);
    const CliResult listed = RunCli("list " + zip);
    EXPECT_NE(listed.out.find("text/f5.txt"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("docs/"), std::string::npos) << listed.out;
    const std::string renamed = ReadFileBytes(zip);

    EXPECT_EQ(RunCli("span --size 1000 " + zip + " " + (dir / "s.zip")).status, 0);
    EXPECT_TRUE(fs::exists(dir / "s001.zip"));
    EXPECT_TRUE(fs::exists(dir / "s003.zip"));
    int last = 1;
    while (fs::exists(dir / ("s00" + std::to_string(last + 1) + ".zip")))
        ++last;
    const CliResult joined =
        RunCli("join " + (dir / ("s00" + std::to_string(last) + ".zip")) + " " + (dir / "j.zip"));
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(joined.out, dir / "j.zip" + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "j.zip"), renamed); // the writer's own layout, so the same bytes

    const CliResult made = RunCli("sfx " + zip + " --caption Hello --dir out");
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.out, dir / "a.exe" + "\n");
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + (dir / "a.exe")));
    EXPECT_EQ(RunCli("unsfx " + (dir / "a.exe")).status, 0);
    EXPECT_EQ(ReadFileBytes(zip), renamed);

    EXPECT_EQ(RunCli("rename " + zip + " keep.txt folder/").status, 2);
    EXPECT_EQ(RunCli("span " + zip).status, 2);
}

TEST(MaintenanceCommands, SfxForWindowsTakesTheStubAndRefusesAnUnreadableIcon) {
    if (!fs::exists(BRINDLE_BIN_DIR "/ZIPSFXW.BIN"))
        GTEST_SKIP() << "no Windows stub: install g++-mingw-w64-x86-64 and rebuild";
    TempDir dir;
    const std::string zip = dir.Write("a.zip", Fixture());
    EXPECT_EQ(RunCli("sfx " + zip + " --windows --icon " + (dir / "missing.ico")).status, 2);
    EXPECT_TRUE(fs::exists(zip));
    ASSERT_EQ(RunCli("sfx " + zip + " --windows").status, 0);
    const std::string exe = ReadFileBytes(dir / "a.exe");
    EXPECT_EQ(exe.substr(0, 2), "MZ");
    // The header holds the default caption "Self-extracting Archive": 23 + 12 bytes,
    // rounded up to 36.
    EXPECT_EQ(exe.size(), fs::file_size(BRINDLE_BIN_DIR "/ZIPSFXW.BIN") + 36 + Fixture().size());
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + (dir / "a.exe")));
}
