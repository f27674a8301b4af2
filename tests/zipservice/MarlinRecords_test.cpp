// Guards the ZIP64 form of the records that rename, span and the self-extractor
// conversion copy: archives with a ZIP64 end record and locator, ZIP64 fields in
// their central headers and 64-bit data descriptors come out of each operation
// as archives peers accept (offsets moved by a stub, counted per volume on a
// span, Info-ZIP's split of such an archive joined too), and a value that
// outgrows its classic field moves into the ZIP64 field in the application
// note's order instead of being cut to 32 bits.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Stream.h"
#include "support/Bytes.h"
#include "support/TempDir.h"
#include "zipservice/Marlin.h"
#include "zipservice/MarlinRecords.h"
#include "zipservice/MarlinTestSupport.h"

using namespace zipservice;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/zip/";
// Info-ZIP "zip -fz": ZIP64 end record and locator, the end record's directory
// offset all ones, each central header's unpacked size in a ZIP64 field.
const std::string kForced = kCorpus + "infozip_zip64_forced.zip";
// A streamed entry: ZIP64 local sizes and a 24-byte data descriptor.
const std::string kStreamed = kCorpus + "libarchive_test_read_format_zip_zip64a.zip";

bool HasZip64EndRecord(const std::string& bytes) {
    return bytes.find(std::string("PK\6\6", 4)) != std::string::npos &&
           bytes.find(std::string("PK\6\7", 4)) != std::string::npos;
}

} // namespace

TEST(MarlinZip64, RenameAndSelfExtractorRoundTrip) {
    for (const std::string& fixture : {kForced, kStreamed}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const std::string zip = dir.Write("z.zip", ReadFileBytes(fixture));
        TMarlin m;
        m.HowToDelete = htdFinal;
        m.SetZipFileName(zip);
        const std::string first = m.DirEntries().at(0).FileName;
        std::vector<ZipRenameRec> records{{first, "renamed-" + first, 0}};
        ASSERT_EQ(m.Rename(records, 0), 0) << m.LastMessage;
        EXPECT_EQ(m.DirEntries().at(0).FileName, "renamed-" + first);
        ExpectPeersAccept(zip);
        const std::string renamed = ReadFileBytes(zip);
        // Only the name grew, in the local and the central header: every byte
        // else, data descriptors too, was copied.
        EXPECT_EQ(renamed.size(), fs::file_size(fixture) + 2 * std::string("renamed-").size());
        EXPECT_EQ(HasZip64EndRecord(renamed), fixture == kForced);

        ASSERT_EQ(m.MakeSfx(), 0) << m.LastMessage;
        // Offsets moved by the stub: no warning. (7z opens only PE self-extractors.)
        EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + (dir / "z.exe")));
        ASSERT_EQ(m.StripSfx(), 0) << m.LastMessage;
        EXPECT_EQ(ReadFileBytes(zip), renamed);
    }
}

TEST(MarlinZip64, SpanRoundTripCountsOffsetsPerVolume) {
    TempDir dir;
    const std::string source = dir.Write("src.zip", ReadFileBytes(kForced));
    TMarlin m;
    m.MaxVolumeSize = 20000;
    m.MinFreeVolumeSize = 0;
    ASSERT_EQ(m.WriteSpan(source, dir / "s.zip"), 0) << m.LastMessage;
    ASSERT_TRUE(fs::exists(dir / "s004.zip"));
    const std::string last = fs::exists(dir / "s005.zip") ? dir / "s005.zip" : dir / "s004.zip";
    EXPECT_TRUE(HasZip64EndRecord(ReadFileBytes(last)));

    std::string joined = dir / "joined.zip";
    ASSERT_EQ(m.ReadSpan(last, joined), 0) << m.LastMessage;
    EXPECT_EQ(NamesAndCrcs(joined), NamesAndCrcs(source));
    ExpectPeersAccept(joined);

    // Info-ZIP's split of the same archive: its ZIP64 records on the last volume.
    if (!ToolInstalled("zip")) return;
    ASSERT_TRUE(PeerAccepts("cd " + dir.path().string() + " && zip -q -s 64k src.zip --out i.zip"));
    std::string joinedSplit = dir / "i-joined.zip";
    ASSERT_EQ(m.ReadSpan(dir / "i.zip", joinedSplit), 0) << m.LastMessage;
    EXPECT_EQ(NamesAndCrcs(joinedSplit), NamesAndCrcs(source));
    ExpectPeersAccept(joinedSplit);
}

// The forced archive's first central header keeps its unpacked size in a ZIP64
// field; an offset past 4 GiB and a disk past 65535 follow it there, in order.
TEST(MarlinZip64, OutgrownValuesMoveIntoTheZip64Field) {
    platform::TFileStream in(kForced, platform::FileMode::Read);
    ASSERT_TRUE(in.IsOpen());
    TCentralRecord r = ReadArchiveDirectory(in).Entries.at(0);
    const uint64_t unpacked = 4000; // readme_crlf.txt
    r.SetLocalOffset(0x123456789ULL);
    r.SetDiskStart(70000);
    EXPECT_EQ(r.LocalOffset(), 0x123456789ULL);
    EXPECT_EQ(r.DiskStart(), 70000u);
    const std::string bytes = r.Bytes();
    EXPECT_EQ(bytes.substr(42, 4), Le32(0xFFFFFFFF)); // offset
    EXPECT_EQ(bytes.substr(34, 2), Le16(0xFFFF));     // disk
    const size_t field = bytes.find(Le16(1) + Le16(20));
    ASSERT_NE(field, std::string::npos);
    EXPECT_EQ(bytes.substr(field + 4, 20), Le64(unpacked) + Le64(0x123456789ULL) + Le32(70000));

    r.SetLocalOffset(5); // fits again, but the header keeps its form
    EXPECT_EQ(r.LocalOffset(), 5u);
    EXPECT_EQ(r.Bytes().substr(42, 4), Le32(0xFFFFFFFF));
}
