// Guards the cabinet extractor over cabinet.so: every method decoding to the
// bytes other readers give, a file table longer than the read buffer, a file
// spanning two cabinets extracted only once the second is granted (and the host
// asked only once for it), the single-pattern rule ending the run across the
// cabinets a search finds, and window sizes or truncations that must fail
// cleanly instead of crashing or passing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/extract/vroUnCab.h"
#include "support/ExtractChecks.h"

using namespace vro;
using namespace testing_support;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/cab/";

} // namespace

// Sizes and CRCs of what cabextract extracts from the same cabinets.
TEST(UnCab, EveryMethodMatchesCabextract) {
    struct Row {
        const char* archive;
        const char* name;
        size_t size;
        uint32_t crc;
    };
    const Row rows[] = {
        {"libmspack_mszip_lzx_qtm.cab", "mszip.txt", 57, 0x23ae717c},
        {"libmspack_mszip_lzx_qtm.cab", "lzx.txt", 187, 0x1b19678c},
        {"libmspack_mszip_lzx_qtm.cab", "qtm.txt", 59, 0xe4cf865d},
        {"libarchive_test_read_format_cab_lzx_16bit.cab", "lzx16.bin", 16, 0x5adb84d6},
        {"libarchive_test_read_format_cab_3.cab", "zero", 33000, 0x23b8cfb6},
        {"libarchive_test_read_format_cab_3.cab", "dir2/file2", 78, 0x82049b62},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.archive) + " " + row.name);
        TempDir dir;
        TUnCAB x;
        const ExtractLog log = RunExtractor(x, kCorpus + row.archive, dir / "out");
        EXPECT_TRUE(log.ok);
        EXPECT_TRUE(AllPassed(log));
        ExpectFiles(dir / "out", {{row.name, row.size, row.crc}});
    }
}

// A file table (1,000 entries with long names, about 126 KB) and data that run
// across several of the library's read buffers. Each entry holds its own name
// 1-5 times and a newline, so every byte can be checked without a manifest.
TEST(UnCab, FileTableLargerThanTheReadBufferExtractsEveryEntry) {
    TempDir dir;
    TUnCAB x;
    const ExtractLog log =
        RunExtractor(x, BRINDLE_TEST_DATA "/cab/long-file-table.cab", dir / "out");
    EXPECT_TRUE(log.ok);
    EXPECT_TRUE(AllPassed(log));
    const std::vector<std::string> files = FilesBelow(dir / "out");
    ASSERT_EQ(files.size(), 1000u);
    for (size_t i = 0; i < files.size(); ++i) {
        std::string expected;
        for (size_t k = 0; k <= i % 5; ++k)
            expected += files[i];
        EXPECT_EQ(ReadFileBytes(dir / ("out/" + files[i])), expected + "\n") << files[i];
    }
}

// "ones" (512 bytes) starts in p1 and ends in p2.
TEST(UnCab, FileSpanningTwoCabinetsNeedsTheSecond) {
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        TempDir dir;
        for (const char* part :
             {"test_read_format_cab_multi.p1.cab", "test_read_format_cab_multi.p2.cab"})
            std::filesystem::copy_file(kCorpus + part, dir / part);
        TUnCAB x;
        std::vector<std::string> asked;
        x.OnNextVolume = [&](TZipCommon&, std::string& name, const std::string&, bool exists,
                             bool& cancel) {
            asked.push_back(std::filesystem::path(name).filename().string());
            cancel = !(grant && exists);
        };
        const ExtractLog log =
            RunExtractor(x, dir / "test_read_format_cab_multi.p1.cab", dir / "out");
        EXPECT_EQ(asked, std::vector<std::string>{"test_read_format_cab_multi.p2.cab"});
        ASSERT_EQ(log.ends.size(), 1u);
        EXPECT_EQ(log.ends[0].second, grant);
        if (grant) {
            EXPECT_EQ(FileCrc(dir / "out/ones"), 0x83e5c6ffu);
        }
    }
}

// The search sample holds 24 cabinets one after another, hello.txt and
// there.txt in three each.
TEST(UnCab, SinglePlainNameStopsAfterTheFirstMatchAcrossCabinets) {
    struct Row {
        std::vector<std::string> spec;
        size_t ends;
    };
    for (const Row& row : {Row{{"*.*"}, 24}, Row{{"hello.txt"}, 1}, Row{{"h?llo.txt"}, 1},
                           Row{{"hello.txt", "there.txt"}, 6}}) {
        SCOPED_TRACE(row.spec.front());
        TempDir dir;
        TUnCAB x;
        ExtractLog log;
        x.OnEnd = [&](TZipCommon&, const std::string& fn, bool pass) {
            log.ends.emplace_back(fn, pass);
        };
        x.SetFileSpec(row.spec);
        x.SetArchiveFile(kCorpus + "libmspack_search.cab");
        EXPECT_TRUE(x.Test());
        EXPECT_EQ(log.ends.size(), row.ends);
        EXPECT_TRUE(AllPassed(log));
    }
}

// Window sizes outside LZX's 15-21 and Quantum's 10-21 are refused by the
// library with an error, not decoded; the other folders still extract.
TEST(UnCab, OutOfRangeWindowsAreRefused) {
    struct Row {
        const char* archive;
        int folder;    // cabinets without reserve or set names: entries from byte 36
        uint16_t word; // the compression word put there
        const char* bad;
    };
    const Row rows[] = {
        {"libarchive_test_read_format_cab_lzx_16bit.cab", 0, 0x0E03, "lzx16.bin"}, // LZX 14
        {"libarchive_test_read_format_cab_lzx_16bit.cab", 0, 0x1603, "lzx16.bin"}, // LZX 22
        {"libarchive_test_read_format_cab_lzx_16bit.cab", 0, 0x1F03, "lzx16.bin"}, // LZX 31
        {"libmspack_mszip_lzx_qtm.cab", 2, 0x0922, "qtm.txt"},                     // Quantum 9
        {"libmspack_mszip_lzx_qtm.cab", 2, 0x1622, "qtm.txt"},                     // Quantum 22
        {"libmspack_mszip_lzx_qtm.cab", 1, 0x0004, "lzx.txt"},                     // method 4
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.archive) + " " + std::to_string(row.word));
        TempDir dir;
        std::string bytes = ReadFileBytes(kCorpus + row.archive);
        const size_t at = 36 + 8 * row.folder + 6;
        bytes[at] = static_cast<char>(row.word), bytes[at + 1] = static_cast<char>(row.word >> 8);
        TUnCAB x;
        const ExtractLog log = RunExtractor(x, dir.Write("hostile.cab", bytes), dir / "out");
        EXPECT_FALSE(log.ok);
        EXPECT_TRUE(log.Has(0)); // "Cabinet error %d (type %d)"
        for (const auto& [fn, pass] : log.ends)
            EXPECT_FALSE(fn.ends_with(row.bad) && pass) << fn;
    }
}

// Every cut of a three-folder cabinet ends without a crash, and never with all
// three files reported good.
TEST(UnCab, TruncatedCabinetFailsCleanly) {
    const std::string whole = ReadFileBytes(kCorpus + "libmspack_mszip_lzx_qtm.cab");
    TempDir dir;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        TUnCAB x;
        const std::string path = dir.Write("cut.cab", whole.substr(0, cut));
        const ExtractLog log = RunExtractor(x, path, dir / "out", true);
        EXPECT_FALSE(log.ends.size() == 3 && AllPassed(log));
    }
}
