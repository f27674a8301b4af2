// Guards the TAR writer: archives GNU tar, bsdtar and our own extractor unpack to
// the same files (long and non-ASCII names included), the header layout and the
// two zero blocks that end an archive, updates that keep a peer's members byte
// for byte, and the gzip step that replaces the TAR only once the gzip file exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/base/vroErrors.h"
#include "engine/extract/vroUnGZip.h"
#include "engine/extract/vroUnTar.h"
#include "engine/write/vroTar.h"
#include "support/ExtractLog.h"
#include "support/Listing.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

TEST(TarWriter, PeersAndOurExtractorUnpackTheSameFiles) {
    TempDir dir;
    // 60 + 1 + 70 + 4 gives a 135-byte path, past the 100-byte name field.
    const std::string longName = std::string(60, 'd') + "/" + std::string(70, 'n') + ".txt";
    const Files files = {{"a.txt", "alpha"},
                         {"empty", ""},
                         {"sub/noise.bin", RandomBytes(70000)},
                         {longName, "a name past the 100-byte field"},
                         {"naïve ☃.txt", "unicode"}};
    const std::string archive = dir / "t.tar";
    ASSERT_TRUE(ArchiveFiles<TTar>(dir, archive, files).ok);

    const std::string bytes = ReadFileBytes(archive);
    // Every tar record is a whole 512-byte block.
    EXPECT_EQ(bytes.size() % 512, 0u);
    // The archive ends with two zero blocks, 1024 bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 1024), std::string(1024, '\0'));
    EXPECT_EQ(ExtractedWith<TUnTAR>(dir, archive), files);
    if (ToolOnPath("tar")) {
        EXPECT_EQ(ExtractedByPeer(dir, "tar -xf {a} -C {o}", archive), files);
    }
    if (ToolOnPath("bsdtar")) {
        EXPECT_EQ(ExtractedByPeer(dir, "bsdtar -xf {a} -C {o}", archive), files);
    }
}

TEST(TarWriter, HeaderLayout) {
    TempDir dir;
    const std::string archive = dir / "h.tar";
    ASSERT_TRUE(ArchiveFiles<TTar>(dir, archive, {{"k.txt", std::string(1000, 'k')}}).ok);
    const std::string t = ReadFileBytes(archive);
    // Header, 1000 bytes of data and 24 of padding, two end blocks.
    ASSERT_EQ(t.size(), 512u + 1024 + 1024);
    EXPECT_EQ(t.substr(0, 6), std::string("k.txt\0", 6));
    // The mode field at 100 holds octal 100666 followed by a space and a NUL.
    EXPECT_EQ(t.substr(100, 8), std::string("100666 \0", 8));
    // The uid field at 108 is space-padded octal zero.
    EXPECT_EQ(t.substr(108, 8), std::string("     0 \0", 8));
    // The size field at 124 holds octal 1750, which is 1 × 512 + 7 × 64 + 5 × 8 = 1000.
    EXPECT_EQ(t.substr(124, 12), "       1750 ");
    // A NUL type flag at 156 marks a plain file in the old format.
    EXPECT_EQ(t[156], '\0');
    const std::string sum = t.substr(148, 8);
    // The checksum field is six octal digits closed by a NUL and a space.
    EXPECT_EQ(sum.substr(6), std::string("\0 ", 2));
    EXPECT_EQ(sum.find_first_not_of("01234567"), 6u);
    // The 24 bytes padding the data to its block boundary must be zero.
    EXPECT_EQ(t.substr(512 + 1000, 24), std::string(24, '\0'));
}

TEST(TarWriter, UpdateKeepsPeerMembersAndDeleteDropsMatches) {
    if (!ToolOnPath("tar")) GTEST_SKIP() << "GNU tar not installed";
    TempDir dir;
    dir.Write("peer/one.txt", "made by GNU tar");
    dir.Write("peer/two.txt", "also");
    const std::string archive = dir / "p.tar";
    ASSERT_TRUE(PeerAccepts("tar -cf " + Quoted(archive) + " -C " + Quoted(dir / "peer") +
                            " one.txt two.txt"));
    const std::string before = ReadFileBytes(archive);
    ASSERT_TRUE(ArchiveFiles<TTar>(dir, archive, {{"three.txt", "ours"}}).ok);
    const std::string after = ReadFileBytes(archive);
    // Each short peer member takes a header plus one data block, 1024 bytes, so the first 2048
    // bytes cover both members.
    EXPECT_EQ(after.substr(0, 2048), before.substr(0, 2048)); // both peer members, as they were
    EXPECT_EQ(ExtractedByPeer(dir, "tar -xf {a} -C {o}", archive),
              (Files{{"one.txt", "made by GNU tar"}, {"two.txt", "also"}, {"three.txt", "ours"}}));

    // Only one.txt goes; the peer must still read two.txt and three.txt from the rewritten
    // archive.
    ASSERT_TRUE(DeleteFrom<TTar>(archive, {"one.txt"}).ok);
    EXPECT_EQ(ExtractedByPeer(dir, "tar -xf {a} -C {o}", archive),
              (Files{{"two.txt", "also"}, {"three.txt", "ours"}}));
}

TEST(TarWriter, GzipTarReplacesTheTarOnlyWhenTheGzipFileExists) {
    TempDir dir;
    const Files files = {{"a.txt", "alpha"}, {"b/b.txt", std::string(5000, 'b')}};
    const std::string archive = dir / "x.tar";
    ASSERT_TRUE(ArchiveFiles<TTar>(dir, archive, files, [](TTar& t) {
                    t.SetCompressMethod(cmGzipTar);
                }).ok);
    // After compression the .tar must be gone and x.gz must exist, named by swapping the
    // extension.
    EXPECT_FALSE(fs::exists(archive));
    ASSERT_TRUE(fs::exists(dir / "x.gz"));
    EXPECT_EQ(ExtractedWith<TUnGZIP>(dir, dir / "x.gz"), files);
    EXPECT_TRUE(PeerAcceptsIfPresent("gzip", "gzip -t " + Quoted(dir / "x.gz")));
    if (ToolOnPath("tar")) {
        EXPECT_EQ(ExtractedByPeer(dir, "tar -xzf {a} -C {o}", dir / "x.gz"), files);
    }
}

TEST(TarWriter, RefusesToRewriteADamagedArchive) {
    ExpectDamagedArchivesKept<TTar>(
        "bad.tar",
        {{"NotAnArchive", std::string(512, 'x') + std::string(1024, '\0'), E_INVALIDARCTYPE}});
}
