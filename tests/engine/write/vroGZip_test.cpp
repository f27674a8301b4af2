// Guards the GZIP writer: one gzip file per source, named after it beside the
// archive name, that gzip and our own extractor read back; the 10-byte file of an
// empty source; the level the deflate types select; and an existing output the
// host declines staying untouched.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/extract/vroUnGZip.h"
#include "engine/write/vroGZip.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Unpacked(const TempDir& dir, const std::string& gz) {
    const Files files = ExtractedWith<TUnGZIP>(dir, gz);
    return files.size() == 1 ? files.begin()->second
                             : "<" + std::to_string(files.size()) + " files>";
}

} // namespace

TEST(GZipWriter, OneFilePerSourceReadBackByGzipAndUs) {
    TempDir dir;
    const std::string one = "first text file\n", two = RandomBytes(100000);
    dir.Write("src/one.txt", one);
    dir.Write("src/two.dat", two);
    fs::create_directories(dir / "out");
    const WriterLog log = RunWriter<TGZip>(dir / "out/archive.gz", {dir / "src/*"});
    ASSERT_TRUE(log.ok);
    const std::string oneGz = dir / "out/one.gz", twoGz = dir / "out/two.gz";
    EXPECT_EQ(Unpacked(dir, oneGz), one);
    EXPECT_EQ(Unpacked(dir, twoGz), two);
    // The stored name follows the header: magic, method 8, name flag.
    const std::string bytes = ReadFileBytes(oneGz);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x1f\x8b\x08\x08", 4));
    EXPECT_EQ(bytes.substr(10, 8), std::string("one.txt\0", 8));
    if (ToolOnPath("gzip")) {
        EXPECT_TRUE(PeerAccepts("gzip -t " + Quoted(oneGz) + " " + Quoted(twoGz)));
        EXPECT_TRUE(
            PeerAccepts("gzip -dc " + Quoted(twoGz) + " | cmp - " + Quoted(dir / "src/two.dat")));
    }
    EXPECT_TRUE(LeftoverTemps(dir / "out").empty());
}

TEST(GZipWriter, EmptySourceGivesTheHeaderOnly) {
    TempDir dir;
    dir.Write("e.txt", "");
    ASSERT_TRUE(RunWriter<TGZip>(dir / "x.gz", {dir / "e.txt"}).ok);
    EXPECT_EQ(fs::file_size(dir / "e.gz"), 10u);
}

TEST(GZipWriter, DeflateTypeSelectsTheLevel) {
    TGZip gz;
    EXPECT_EQ(gz.Level(), 7);
    gz.SetDeflateType(dtDeflateX);
    EXPECT_EQ(gz.Level(), 9);
    gz.SetDeflateType(dtDeflateS);
    EXPECT_EQ(gz.Level(), 9);
    gz.SetDeflateType(dtDeflateF);
    EXPECT_EQ(gz.Level(), 2);
}

TEST(GZipWriter, DeclinedExistingOutputIsLeftAlone) {
    TempDir dir;
    dir.Write("a.txt", "new");
    dir.Write("a.gz", "mine");
    const WriterLog log = RunWriter<TGZip>(dir / "x.gz", {dir / "a.txt"}, [](TGZip& gz) {
        gz.OnFileExists = [](TZipCommon&, const std::string&, TDateTime, bool& accept) {
            accept = false;
        };
    });
    EXPECT_TRUE(log.ok);
    EXPECT_EQ(ReadFileBytes(dir / "a.gz"), "mine");
}
