// Guards the LHA writer: what each method writes reads back to the same files
// through our extractor, lhasa and 7z (empty, incompressible, deep, non-ASCII);
// the level-0 header fields and the method each file ends up with; updates that
// keep another writer's entries byte for byte; and old archives or names it
// cannot handle refused without losing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "engine/base/vroBytes.h"
#include "engine/codecs/vroCrc.h"
#include "engine/extract/vroUnLha.h"
#include "engine/write/vroLha.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The level-0 header at the start of an archive.
struct Level0 {
    // size is the header byte count after the first two bytes, checksum the stored byte sum, and
    // level the byte at offset 20 that tells level-0 from level-2 headers.
    uint8_t size, checksum, level;
    std::string method, name;
    uint32_t packed, original;
    uint16_t crc;
    uint8_t sum; // what the checksum should be
};

// Reads the first header straight from fixed offsets: method id at 2 to 6, packed size as
// little-endian 32 bits at 7, original size at 11, level at 20, name length at 21, the name from
// 22, and the CRC-16 just after the name.
Level0 FirstHeader(const std::string& archive) {
    const auto* p = reinterpret_cast<const uint8_t*>(archive.data());
    Level0 h{};
    h.size = p[0];
    h.checksum = p[1];
    h.method = archive.substr(2, 5);
    h.packed = GetLE32(p + 7);
    h.original = GetLE32(p + 11);
    h.level = p[20];
    h.name = archive.substr(22, p[21]);
    h.crc = GetLE16(p + 22 + p[21]);
    // The sum runs from offset 2 through the CRC's last byte and is truncated to 8 bits. For a
    // 5-byte name that is offsets 2 to 28, 27 bytes, which is the 22 + 5 the size byte must hold.
    h.sum = static_cast<uint8_t>(std::accumulate(p + 2, p + 24 + p[21], 0u));
    return h;
}

} // namespace

// Each method gets its own TempDir, so one method's archive never feeds the next, and the same
// mixed file set must come back from every reader.
TEST(LhaWriter, EveryMethodRoundTripsThroughOurExtractorAndPeers) {
    const Files files = MixedFiles();
    for (const TCompressMethod method : {cmStore, cmFrozen1, cmFrozen5}) {
        TempDir dir;
        const std::string archive = dir / "out.lzh";
        const WriterLog log =
            ArchiveFiles<TLha>(dir, archive, files, [&](TLha& w) { w.SetCompressMethod(method); });
        // The method's number is streamed into the message so a failure names the case that broke.
        ASSERT_TRUE(log.ok && log.errors.empty()) << int(method);
        EXPECT_EQ(ExtractedWith<TUnLHA>(dir, archive), files) << int(method);
        if (ToolOnPath("lhasa")) {
            EXPECT_TRUE(PeerAccepts("lhasa t " + Quoted(archive))) << int(method);
            EXPECT_EQ(ExtractedByPeer(dir, "cd {o} && lhasa xq {a}", archive), files);
        }
        if (ToolOnPath("7z") && method != cmFrozen1) { // 7z has no -lh1- decoder
            EXPECT_TRUE(PeerAccepts("7z t " + Quoted(archive))) << int(method);
            EXPECT_EQ(ExtractedByPeer(dir, "7z x -y -o{o} {a}", archive), files);
        }
    }
}

// Table-driven: each row fixes the data, the requested method and the already-compressed rule. It
// also gives the method id expected in the header and the name reported to the host.
TEST(LhaWriter, Level0HeaderFieldsAndTheMethodEachFileGets) {
    struct Row {
        const char* name;
        std::string data;
        TCompressMethod method;
        bool storeCompressed;
        const char* written;
        const char* methodName;
    };
    // The repeating text shrinks under either method, while the random bytes would grow, so the
    // writer must fall back to storing them.
    const std::string text = RepeatingText(20000), noise = RandomBytes(20000);
    // x.zip is stored only while StoreAlreadyCompressedFiles is true; with it false, the same text
    // is compressed as requested. The empty file is stored whatever was asked.
    const std::vector<Row> rows = {
        {"text.txt", text, cmFrozen5, true, "-lh5-", "Frozen-5"},
        {"text.txt", text, cmFrozen1, true, "-lh1-", "Frozen-1"},
        {"text.txt", text, cmStore, true, "-lh0-", "Stored"},
        {"noise.bin", noise, cmFrozen5, true, "-lh0-", "Stored"}, // would grow
        {"noise.bin", noise, cmFrozen1, true, "-lh0-", "Stored"},
        {"x.zip", text, cmFrozen5, true, "-lh0-", "Stored"},
        {"x.zip", text, cmFrozen5, false, "-lh5-", "Frozen-5"},
        {"empty.txt", "", cmFrozen5, true, "-lh0-", "Stored"},
    };
    for (const Row& row : rows) {
        const std::string label = std::string(row.name) + " " + row.written;
        TempDir dir;
        const std::string archive = dir / "h.lzh";
        TEntryInfo reported;
        const WriterLog log =
            ArchiveFiles<TLha>(dir, archive, {{row.name, row.data}}, [&](TLha& w) {
                w.SetCompressMethod(row.method);
                w.StoreAlreadyCompressedFiles = row.storeCompressed;
                // Each call overwrites the capture, so the check sees the last EntryInfo reported:
                // the method actually written, not the one requested.
                w.OnRead = [&](TZipCommon& c, int64_t, int32_t) { reported = c.EntryInfo; };
            });
        ASSERT_TRUE(log.ok) << label;
        const std::string bytes = ReadFileBytes(archive);
        const Level0 h = FirstHeader(bytes);
        EXPECT_EQ(h.method, row.written) << label;
        // The size byte counts everything after the first two bytes up to the CRC, e.g. "text.txt"
        // gives 22 + 8 = 30.
        EXPECT_EQ(h.size, 22 + h.name.size()) << label;
        EXPECT_EQ(h.checksum, h.sum) << label;
        EXPECT_EQ(h.level, 0) << label;
        EXPECT_EQ(h.name, row.name) << label;
        EXPECT_EQ(h.original, row.data.size()) << label;
        EXPECT_EQ(h.crc, Crc16Update(0, row.data.data(), row.data.size())) << label;
        // One entry and no end marker: the data runs to the end of the file.
        EXPECT_EQ(h.packed, bytes.size() - 24 - h.name.size()) << label;
        // Stored entries copy the data, so the packed and original sizes must agree.
        if (h.method == "-lh0-") {
            EXPECT_EQ(h.packed, h.original) << label;
        }
        EXPECT_EQ(reported.MethodName, row.methodName) << label;
        EXPECT_EQ(reported.UnpackedSize, static_cast<int64_t>(row.data.size())) << label;
    }
}

TEST(LhaWriter, UpdateKeepsAnotherWritersEntriesAndDeleteDropsMatches) {
    TempDir dir;
    const std::string archive = dir / "peer.lzh";
    // A level-2 archive from another writer is the starting point, so the update must splice onto
    // headers it did not write itself.
    fs::copy_file(BRINDLE_TEST_DATA "/corpus/lha/jlha_lh5_level2.lzh", archive);
    const std::string before = ReadFileBytes(archive);
    const Files old = ExtractedWith<TUnLHA>(dir, archive);
    ASSERT_TRUE(old.contains("random.bin"));

    ASSERT_TRUE(ArchiveFiles<TLha>(dir, archive, {{"added.txt", RepeatingText(3000)}}).ok);
    const std::string after = ReadFileBytes(archive);
    // Every level-2 entry as it was; only the end marker gave way to the new entry.
    const size_t kept = before.size() - 1;
    EXPECT_EQ(after.substr(0, kept), before.substr(0, kept));
    // The appended entry begins exactly where the marker was, and this writer gives it a level-0
    // header.
    EXPECT_EQ(FirstHeader(after.substr(kept)).level, 0);
    Files expected = old;
    expected["added.txt"] = RepeatingText(3000);
    EXPECT_EQ(ExtractedWith<TUnLHA>(dir, archive), expected);
    EXPECT_TRUE(PeerAcceptsIfPresent("lhasa", "lhasa t " + Quoted(archive)));

    // Deleting random.bin must leave every other entry, old or added, extracting as before.
    ASSERT_TRUE(DeleteFrom<TLha>(archive, {"random.bin"}).ok);
    expected.erase("random.bin");
    EXPECT_EQ(ExtractedWith<TUnLHA>(dir, archive), expected);
    EXPECT_TRUE(PeerAcceptsIfPresent("lhasa", "lhasa t " + Quoted(archive)));
}

TEST(LhaWriter, RefusesToRewriteADamagedArchive) {
    TempDir good;
    const std::string sample = good / "good.lzh";
    ASSERT_TRUE(ArchiveFiles<TLha>(good, sample,
                                   {{"a.txt", RepeatingText(5000)}, {"b.txt", RepeatingText(9000)}})
                    .ok);
    // A clean two-entry archive is cut short and extended with junk to make the damaged cases.
    const std::string whole = ReadFileBytes(sample);
    ExpectDamagedArchivesKept<TLha>(
        "bad.lzh",
        {{"NotAnArchive", std::string(300, 'x'), E_INVALIDARCTYPE},
         {"ZeroInFrontOfOtherData", std::string(1, '\0') + std::string(300, 'x'), E_INVALIDARCTYPE},
         {"SecondEntryCut", whole.substr(0, whole.size() - 10), E_BADHEADER},
         {"JunkAfterTheLastEntry", whole + "junk", E_BADHEADER}});
}

// The name is 244 bytes, and 22 + 244 cannot fit the one-byte header size field. This entry must
// be reported while ok.txt is still written.
TEST(LhaWriter, ANameTooLongForTheHeaderIsReportedAndLeftOut) {
    TempDir dir;
    const std::string archive = dir / "n.lzh";
    const WriterLog log = ArchiveFiles<TLha>(
        dir, archive, {{std::string(240, 'n') + ".txt", "long"}, {"ok.txt", "fine"}});
    EXPECT_TRUE(log.Has(E_INVALIDFILENAME));
    EXPECT_EQ(ExtractedWith<TUnLHA>(dir, archive), (Files{{"ok.txt", "fine"}}));
}
