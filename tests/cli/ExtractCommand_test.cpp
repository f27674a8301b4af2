// Guards brindle-cli test and extract: the per-entry lines, the exit codes
// scripts rely on (0 all good, 1 an entry failed, 2 nothing could be done), and
// that existing files are kept unless the user says otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using testing_support::GoodAndDamagedZip;
using testing_support::ReadFileBytes;
using testing_support::RunCli;
using testing_support::TempDir;

TEST(CliTest, OneLinePerEntryAndExitCodes) {
    TempDir dir;
    const auto mixed = RunCli("test " + dir.Write("t.zip", GoodAndDamagedZip()));
    EXPECT_EQ(mixed.out, "OK dir/good.txt\nFAIL bad.txt: File fails CRC check\n");
    EXPECT_EQ(mixed.status, 1);

    const std::string encrypted = BRINDLE_TEST_DATA "/corpus/zip/patool_p.zip";
    EXPECT_EQ(RunCli("test --password thereisnotry " + encrypted).status, 0);
    const auto wrong = RunCli("test --password nope " + encrypted);
    EXPECT_EQ(wrong.out, "FAIL t/t.txt: Password failed\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(RunCli("test " + dir.Write("x.txt", std::string(40, 'x'))).status, 2);
}

TEST(CliExtract, FoldersMasksAndExistingFiles) {
    TempDir dir;
    const std::string zip = dir.Write("t.zip", GoodAndDamagedZip());
    EXPECT_EQ(RunCli("extract -o " + dir / "out" + " " + zip + " good.txt").status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "out/dir/good.txt"), "fine");

    dir.Write("out/dir/good.txt", "mine");
    EXPECT_EQ(RunCli("extract -o " + dir / "out" + " " + zip + " good.txt").status, 1);
    EXPECT_EQ(ReadFileBytes(dir / "out/dir/good.txt"), "mine");
    EXPECT_EQ(RunCli("extract --skip-existing -o " + dir / "out" + " " + zip + " good.txt").status,
              0);
    EXPECT_EQ(RunCli("extract --overwrite -o " + dir / "out" + " " + zip + " good.txt").status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "out/dir/good.txt"), "fine");

    EXPECT_EQ(RunCli("extract --flat -o " + dir / "flat" + " " + zip).status, 1); // bad.txt fails
    EXPECT_EQ(ReadFileBytes(dir / "flat/good.txt"), "fine");
    EXPECT_EQ(RunCli("extract").status, 2);
}

namespace {

// How often the traced command opened the file: strace's log names each
// successful openat of it once.
int OpensOf(const std::string& path, const std::string& traceLog) {
    std::istringstream lines(ReadFileBytes(traceLog));
    int opens = 0;
    for (std::string line; std::getline(lines, line);)
        opens += line.find("\"" + path + "\"") != std::string::npos &&
                 line.find("= -1") == std::string::npos;
    return opens;
}

} // namespace

// The type is detected once, by the command, and the extractor takes that
// detection: one open to detect and one to extract, whatever the format.
TEST(CliExtract, OpensTheArchiveOnceToDetectIt) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    for (const char* name : {"zip/infozip_deflate_l1.zip", "lha/jlha_lh5_level2.lzh",
                             "arj/arj_m1.arj", "tar/patool_t.tar"}) {
        TempDir dir;
        const std::string archive = BRINDLE_TEST_DATA "/corpus/" + std::string(name);
        const std::string log = dir / "trace.log";
        // The leak checker cannot run under a tracer.
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=open,openat "
                                    "-o " +
                                    log + " " + BRINDLE_BIN_DIR "/brindle-cli extract -o " +
                                    dir / "out" + " " + archive + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
        EXPECT_EQ(OpensOf(archive, log), 2) << name;
    }
}
