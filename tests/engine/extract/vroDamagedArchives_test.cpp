// Damage is never reported as success: real archives of every format cut short
// or with a byte changed, and entries whose headers declare sizes their data does not have, must
// fail their test (an entry ends as failed or an error is reported), without a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/vroErrors.h"
#include "engine/codecs/vroCrc.h"
#include "engine/component/vroMain.h"
#include "engine/extract/vroExtractors.h"
#include "support/Bytes.h"
#include "support/ExtractChecks.h"
#include "support/ExtractLog.h"
#include "support/LhaBuilder.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::ExtractLog;
using testing_support::Flipped;
using testing_support::Le32;
using testing_support::LhaEntrySpec;
using testing_support::LhaLevel0Archive;
using testing_support::ReadFileBytes;
using testing_support::RunExtractor;
using testing_support::TempDir;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/";

// Tests the archive with the extractor of its detected type. An archive that is
// no longer recognised at all counts as flagged: nothing could be tested.
ExtractLog TestArchive(const std::string& path) {
    TvroMain probe;
    probe.SetArchiveFile(path);
    std::unique_ptr<TUnBase> x = MakeExtractor(probe.ArcType());
    if (!x) return {};
    TempDir out;
    return RunExtractor(*x, path, out / "out", true);
}

bool Flagged(const ExtractLog& log) {
    if (!log.ok || !log.errors.empty() || log.ends.empty()) return true;
    for (const auto& end : log.ends)
        if (!end.second) return true;
    return false;
}

} // namespace

// Every format, cut at several points and with a byte flipped at several
// offsets: missing or changed data is always noticed.
TEST(DamagedArchives, CutOrFlippedArchivesNeverTestAsSound) {
    struct Archive {
        const char* name;
        // Whether every flip at the sweep's offsets must be noticed: not in a TAR,
        // which checks no member data, nor where the offsets land in bytes no
        // check covers (dates, unused header fields, text between cabinets).
        bool flipsNoticed;
    } archives[] = {
        {"zip/infozip_deflate_l1.zip", true},
        {"zip/pascalvault_store.zip", true},
        {"lha/pascalvault_h0_lh1.LZH", true},
        {"lha/lhasa_lharc113_lh1.lzh", true},
        {"lha/lhasa_lharc113_lh0.lzh", true},
        {"lha/libarchive_test_read_format_lha_header3.lzh", true},
        {"lha/pascalvault_h1_lh5.LZH", true},
        {"arj/arj_m1.arj", true},
        {"arj/arj_m0.arj", true},
        {"arc/arc521_auto.arc", true},
        {"arc/pascalvault_store.ARC", true},
        {"zoo/zoo210_lzw.zoo", true},
        {"zoo/pascalvault_lh5.ZOO", true},
        {"bh/pascalvault_packed.bh", true},
        {"tar/pascalvault_gnu.tar", false},
        {"tar/gnutar_ustar.tar", false},
        {"gzip/pascalvault_gz.txt.gz", true},
        {"ace/unace_onefile.ace", true},
        {"cab/libmspack_simple.cab", true},
        {"rar/patool_t.rar", true},
        {"rar/rarfile_rar5-subdirs.rar", true},
        {"rar/libarchive_test_read_format_rar5_stored_manyfiles.rar", true},
        // Cut at half, these lose only what follows their last whole entry:
        // the end mark, the directory, or a whole embedded cabinet.
        {"ace/unace_ZGFX2.ace", true},
        {"arc/patool_t.arc", false},
        {"arj/patool_t.arj", true},
        {"cab/libmspack_search.cab", false},
        {"zip/libarchive_test_read_format_zip_nested.zip", false},
        {"zoo/patool_t.zoo", false},
    };
    for (const Archive& a : archives) {
        const std::string whole = ReadFileBytes(kCorpus + a.name);
        const std::string file = std::filesystem::path(a.name).filename().string();
        ASSERT_FALSE(whole.empty()) << a.name;
        ASSERT_FALSE(Flagged(TestArchive(kCorpus + a.name))) << a.name << " tests sound whole";
        for (const int percent : {33, 50, 71, 93}) {
            SCOPED_TRACE(std::string(a.name) + " cut at " + std::to_string(percent) + "%");
            TempDir dir;
            const size_t keep = whole.size() * percent / 100;
            // Padding after the last data (a TAR's zero blocks) holds nothing to miss.
            if (whole.find_last_not_of('\0') < keep) continue;
            EXPECT_TRUE(Flagged(TestArchive(dir.Write(file, whole.substr(0, keep)))));
        }
        for (const int percent : {30, 50, 80}) {
            if (!a.flipsNoticed) continue;
            SCOPED_TRACE(std::string(a.name) + " flipped at " + std::to_string(percent) + "%");
            TempDir dir;
            std::string flipped = whole;
            flipped[whole.size() * percent / 100] ^= 0x55;
            EXPECT_TRUE(Flagged(TestArchive(dir.Write(file, flipped))));
        }
    }
}

// Headers that declare more (or other) data than the entry holds: the few bytes
// that are there match the CRC, yet the entry fails.
TEST(DamagedArchives, DeclaredSizesAreChecked) {
    // An LHA entry stored at the archive's very end, its header claiming 2 GiB.
    std::string lha = LhaLevel0Archive({{"a.txt", "-lh0-", "abc", "abc"}});
    lha.pop_back(); // the end mark: the data runs to the end of the file
    lha.replace(7, 8, Le32(0x7FFFFFFF) + Le32(0x7FFFFFFF));
    uint8_t sum = 0;
    for (size_t i = 2; i < 2 + static_cast<size_t>(static_cast<uint8_t>(lha[0])); ++i)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(lha[i]));
    lha[1] = static_cast<char>(sum);

    // A deflated ZIP entry whose directory gives one byte more, or one less,
    // than it inflates to.
    const std::string zip = ReadFileBytes(kCorpus + "zip/infozip_deflate_l1.zip");
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    auto zipWithSize = [&](int delta) {
        std::string patched = zip;
        const uint32_t size = testing_support::Le32At(patched, central + 24);
        patched.replace(central + 24, 4, Le32(size + delta));
        return patched;
    };

    // An ARC entry stored whole whose header claims a larger original.
    std::string arcName = "A.TXT";
    arcName.resize(13, '\0');
    const std::string arc = std::string("\x1A\x02") + arcName + Le32(3) + Le32(0) +
                            testing_support::Le16(Crc16Update(0, "abc", 3)) + Le32(0x7FFFFFFF) +
                            "abc" + std::string("\x1A\0", 2);

    struct Row {
        const char* label;
        const char* file;
        std::string bytes;
    } rows[] = {
        {"LHA stored 2 GiB", "a.lzh", lha},
        {"ARC stored, larger original", "a.arc", arc},
        {"ZIP inflates short", "a.zip", zipWithSize(+1)},
        {"ZIP inflates long", "a.zip", zipWithSize(-1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        const ExtractLog log = TestArchive(dir.Write(r.file, r.bytes));
        ASSERT_FALSE(log.ends.empty());
        EXPECT_FALSE(log.ends.front().second);
    }
}

// ZIP damage the data's CRC cannot see: a directory entry whose lengths were
// changed ends the directory walk early, and a local header naming another
// file than the directory leads to data that is not that entry's.
TEST(DamagedArchives, ZipHeadersThatDisagreeAreReported) {
    const std::string zip = ReadFileBytes(kCorpus + "zip/patool_t.zip");
    const size_t central = zip.find("PK\x01\x02");
    const size_t localName = zip.find("t/t.txt");
    ASSERT_NE(central, std::string::npos);
    ASSERT_LT(localName, central);
    const struct {
        const char* label;
        std::string bytes;
    } rows[] = {
        {"directory entry's name length changed", Flipped(zip, central + 28, 2)},
        {"local header's name changed", Flipped(zip, localName + 2, 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        const ExtractLog log = TestArchive(dir.Write("a.zip", row.bytes));
        EXPECT_FALSE(log.errors.empty());
        EXPECT_TRUE(Flagged(log));
    }
}
