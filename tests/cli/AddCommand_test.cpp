// Guards brindle-cli add and delete: every kind the archive's extension names is
// created, updated and (where it has entries) trimmed so that extract gives back
// exactly the files, a cabinet is written in the method asked for, a move deletes
// its sources, and the exit codes scripts rely on (0 done, 2 nothing done or not
// understood).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

Files ExtractedBy(const TempDir& dir, const std::string& archive) {
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    EXPECT_EQ(RunCli("extract -o " + Quoted(out.string()) + " " + Quoted(archive)).status, 0)
        << archive;
    return Snapshot(out);
}

} // namespace

TEST(CliAdd, CreateUpdateAndDeleteEveryKind) {
    for (const std::string name : {"a.zip", "a.jar", "a.tar", "a.tgz", "a.tar.gz"}) {
        TempDir dir;
        dir.Write("tree/one.txt", "one");
        dir.Write("tree/sub/two.txt", std::string(3000, 't'));
        const std::string archive = dir / name;
        const std::string cd = "cd " + Quoted(dir.path().string()) + " && ";
        ASSERT_EQ(std::system((cd + BRINDLE_BIN_DIR "/brindle-cli add -r " + name + " tree " +
                               ">/dev/null 2>&1")
                                  .c_str()),
                  0)
            << name;
        EXPECT_EQ(ExtractedBy(dir, archive),
                  (Files{{"tree/one.txt", "one"}, {"tree/sub/two.txt", std::string(3000, 't')}}))
            << name;

        const std::string three = dir.Write("three.txt", "three");
        EXPECT_EQ(RunCli("add " + Quoted(archive) + " " + Quoted(three)).status, 0) << name;
        EXPECT_EQ(RunCli("delete " + Quoted(archive) + " tree/sub/*").status, 0) << name;
        EXPECT_EQ(ExtractedBy(dir, archive),
                  (Files{{"tree/one.txt", "one"}, {"three.txt", "three"}}))
            << name;
        EXPECT_TRUE(LeftoverTemps(dir.path()).empty()) << name;
    }
}

// The kinds that take one file, and a cabinet in each method --method names,
// which list must show.
TEST(CliAdd, SingleFileKindsAndCabinetMethods) {
    TempDir dir;
    const std::string data = RandomBytes(4000) + std::string(40000, 'c');
    const std::string source = dir.Write("src/data.bin", data);
    const struct {
        const char *name, *options, *listedMethod;
    } cases[] = {
        {"d.gz", "", ""},
        {"d.uue", "", ""},
        {"d.xxe", "", ""},
        {"s.cab", "--method store ", " Stored "},
        {"m.cab", "--method mszip ", " MsZIP "},
        {"l.cab", "--method lzx ", " Lzx "},
    };
    for (const auto& c : cases) {
        const std::string archive = dir / c.name;
        EXPECT_EQ(
            RunCli(std::string("add ") + c.options + Quoted(archive) + " " + Quoted(source)).status,
            0)
            << c.name;
        const Files files = ExtractedBy(dir, archive);
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files.begin()->second, data) << c.name;
        EXPECT_NE(RunCli("list " + Quoted(archive)).out.find(c.listedMethod), std::string::npos)
            << c.name;
    }
}

// --aes: AES-256 entries that our test and 7z accept with the password only;
// it needs a password and a ZIP.
TEST(CliAdd, AesNeedsAPasswordAndAZip) {
    TempDir dir;
    const std::string source = dir.Write("s.txt", std::string(5000, 's'));
    const std::string archive = dir / "s.zip";
    EXPECT_EQ(RunCli("add --aes " + Quoted(archive) + " " + Quoted(source)).status, 2);
    EXPECT_EQ(
        RunCli("add --aes --password pw " + Quoted(dir / "s.tar") + " " + Quoted(source)).status,
        2);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(dir / "s.tar"));
    ASSERT_EQ(RunCli("add --aes --password pw " + Quoted(archive) + " " + Quoted(source)).status,
              0);
    EXPECT_EQ(ReadFileBytes(archive)[8], 99); // the local header's method
    EXPECT_NE(RunCli("list " + Quoted(archive)).out.find("AES"), std::string::npos);
    EXPECT_EQ(RunCli("test --password pw " + Quoted(archive)).status, 0);
    EXPECT_EQ(RunCli("test --password nope " + Quoted(archive)).status, 1);
    EXPECT_TRUE(PeerAcceptsIfPresent("7z", "7z t -ppw " + Quoted(archive)));
}

TEST(CliAdd, MovePasswordAndExitCodes) {
    TempDir dir;
    const std::string source = dir.Write("m/moved.txt", "moved");
    const std::string archive = dir / "m.zip";
    EXPECT_EQ(
        RunCli("add --move --password pw -l 9 " + Quoted(archive) + " " + Quoted(source)).status,
        0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(RunCli("test --password pw " + Quoted(archive)).status, 0);
    EXPECT_EQ(RunCli("test --password nope " + Quoted(archive)).status, 1);

    EXPECT_EQ(RunCli("add " + Quoted(archive) + " " + Quoted(dir / "missing.txt")).status, 2);
    EXPECT_EQ(RunCli("delete " + Quoted(archive) + " nothing.*").status, 2);
    EXPECT_EQ(RunCli("add " + Quoted(dir / "x.rar") + " " + Quoted(archive)).status, 2);
    EXPECT_EQ(RunCli("add -l x " + Quoted(archive) + " a").status, 2);
    EXPECT_EQ(RunCli("add --method lzx " + Quoted(archive) + " a").status, 2); // not a cabinet
    EXPECT_EQ(RunCli("add --method deflate " + Quoted(dir / "m.cab") + " a").status, 2);
    const std::string plainKind = dir / "m.tar"; // no cipher: refused, nothing written
    EXPECT_EQ(RunCli("add --password pw " + Quoted(plainKind) + " " + Quoted(archive)).status, 2);
    EXPECT_FALSE(fs::exists(plainKind));
    EXPECT_EQ(RunCli("add " + Quoted(archive)).status, 2);
}
