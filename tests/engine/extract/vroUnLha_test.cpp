// Guards the LHA extractor: every method and header level decoding to the right
// bytes under the right name and date, and damaged or unsupported entries failing
// alone without writing outside the folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/codecs/vroCrc.h"
#include "engine/extract/vroUnLha.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/lha/";

// Collects what one extraction reported: the Extract result, one (name, passed) pair per OnEnd
// call in call order, and every OnError code.
struct Outcome {
    bool ok = false;
    std::vector<std::pair<std::string, bool>> ends; // (FN, CRC_PASS)
    std::vector<int32_t> errors;
    // False when no entry ended, so a run that reports nothing never counts as passed.
    bool AllPassed() const {
        return !ends.empty() &&
               std::all_of(ends.begin(), ends.end(), [](const auto& e) { return e.second; });
    }
};

// Runs one extraction of archive into dir/out while recording both callbacks. The lambdas capture
// r by reference, so they only stay usable while this call runs, and x is dropped when it returns.
Outcome ExtractLha(const TempDir& dir, const std::string& archive) {
    Outcome r;
    TUnLHA x;
    x.SetFileSpec({"*.*"});
    x.OnEnd = [&](TZipCommon&, const std::string& fn, bool pass) { r.ends.emplace_back(fn, pass); };
    x.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                    int32_t code) { r.errors.push_back(code); };
    x.SetArchiveFile(archive);
    x.SetExtractDir(dir / "out");
    r.ok = x.Extract();
    return r;
}

// Appends v low byte first, four bytes in all.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}

// One level-0 entry: header (size, checksum, method, sizes, DOS time, attribute,
// level, name, CRC-16), then its data.
std::string Level0Entry(const std::string& method, const std::string& name, const std::string& data,
                        uint32_t unpacked, uint16_t crc) {
    // h holds the header from the method onward. The two leading bytes, size and checksum, are
    // prepended last because both are computed over h. For a five-byte name, h is
    // 5+4+4+4+1+1+1+5+2 = 27 bytes.
    std::string h = method;
    Put32(h, static_cast<uint32_t>(data.size()));
    Put32(h, unpacked);
    Put32(h, 0x5A2B6000); // 2025-01-11 12:00
    h += '\x20';
    h += '\0';
    // The name length is a single byte, so a name must stay under 256 bytes to be stored whole.
    h += static_cast<char>(name.size());
    h += name;
    h += static_cast<char>(crc);
    h += static_cast<char>(crc >> 8);
    // The checksum is the byte sum of h modulo 256, and the size byte is h's length, which caps h
    // at 255 bytes.
    uint8_t sum = 0;
    for (const char c : h)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum) + h + data;
}

// A stored (-lh0-) entry whose sizes and CRC-16 match data, so it passes whenever extraction
// reaches it.
std::string StoredEntry(const std::string& name, const std::string& data) {
    return Level0Entry("-lh0-", name, data, static_cast<uint32_t>(data.size()),
                       Crc16Update(0, data.data(), data.size()));
}

} // namespace

TEST(UnLha, EveryMethodAndHeaderLevelDecodes) {
    struct Row {
        const char* label;
        const char* archive;
        const char* file; // relative to the output folder
        // Expected size of that one file; its content is not compared.
        int64_t size;
    } rows[] = {
        {"lh0, level 0", "pascalvault_lev0-lh0.lzh", "test.txt", 4121},
        {"lh1, DOS capitals shown in lower case", "lhasa_lharc113_lh1.lzh", "gpl-2", 18092},
        {"lh1, level 2 with OS-9 slack", "lhasa_lha_osk_201_h2_lh1.lzh", "gpl-2", 18092},
        {"lh4", "lhasa_lha_amiga_122_lh4.lzh", "gpl-2", 18092},
        {"lh5, level 1", "pascalvault_h1_lh5.LZH", "test.txt", 4121},
        {"lh6, matches 32 KiB back", "lhasa_lha_unix114i_lh6_long.lzh", "long.txt", 1241658},
        {"lh7, 64 KiB history", "lhasa_lha_unix114i_h1_lh7.lzh", "gpl-2", 18092},
        {"level 3", "libarchive_test_read_format_lha_header3.lzh", "file2", 78},
        {"self-extracting stub", "lhasa_lharc113_sfx.com", "gpl-2", 18092},
        {"MacBinary keeps the data fork", "lhasa_maclha_224_l2_lh5.lzh", "gpl-2", 18092},
        {"folder from the extended header", "lhasa_lha_x68k_213_h2_subdir.lzh",
         "subdir/subdir2/HELLO.TXT", 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        const Outcome run = ExtractLha(dir, kCorpus + r.archive);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.AllPassed());
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(dir / ("out/" + std::string(r.file))).size()),
                  r.size);
    }
}

TEST(UnLha, Level2TimeStampIsUnixTime) {
    TempDir dir;
    const std::string archive = kCorpus + "pascalvault_lev2-lh0.lzh";
    const std::string bytes = ReadFileBytes(archive);
    uint32_t stamp = 0;
    // Reads the four bytes at offset 15, low byte first. The test takes them as the level-2
    // header's Unix time stamp and compares the written mtime against them.
    for (int i = 3; i >= 0; --i)
        stamp = (stamp << 8) | static_cast<uint8_t>(bytes[15 + i]);
    ASSERT_TRUE(ExtractLha(dir, archive).AllPassed());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/test.txt").c_str(), &st), 0);
    // DOS times keep even seconds.
    EXPECT_LE(std::abs(static_cast<int64_t>(st.st_mtime) - static_cast<int64_t>(stamp)), 1);
}

TEST(UnLha, UnsupportedAndDamagedEntriesFailAlone) {
    TempDir dir;
    const std::string lh5 = ReadFileBytes(kCorpus + "pascalvault_h1_lh5.LZH");
    struct Row {
        const char* label;
        std::string firstEntry;
        int32_t error; // 0: only the CRC check fails
    } rows[] = {
        {"unsupported method", Level0Entry("-lh3-", "a.txt", "xxxx", 4, 0), E_UNSUPPORTEDMETHOD},
        {"bad Huffman code",
         Level0Entry("-lh5-", "a.txt", std::string("\x00\x05\xFF\xFF", 4), 9, 0), E_BADHUFFMANCODE},
        {"data cut short", Level0Entry("-lh5-", "a.txt", lh5.substr(40, 200), 4121, 0), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir d;
        // Each archive is the entry under test, then a good stored entry, then a zero byte that
        // ends the entry list. The second entry shows that extraction carries on past the bad one.
        const std::string archive =
            r.firstEntry + StoredEntry("b.txt", "kept") + std::string(1, '\0');
        const Outcome run = ExtractLha(d, d.Write("a.lzh", archive));
        ASSERT_EQ(run.ends.size(), 2u);
        EXPECT_FALSE(run.ends[0].second);
        EXPECT_TRUE(run.ends[1].second);
        // The expected code only has to appear somewhere in errors; other codes may be reported
        // alongside it.
        if (r.error != 0) {
            EXPECT_NE(std::find(run.errors.begin(), run.errors.end(), r.error), run.errors.end());
        }
        EXPECT_EQ(ReadFileBytes(d / "out/b.txt"), "kept");
    }
}

TEST(UnLha, NamesClimbingOutStayInside) {
    TempDir dir;
    // The name uses backslash separators and climbs two levels. It must pass and land as
    // out/evil.txt, and nothing may appear beside the temporary folder.
    const std::string archive = StoredEntry("..\\..\\evil.txt", "x") + std::string(1, '\0');
    const Outcome run = ExtractLha(dir, dir.Write("a.lzh", archive));
    EXPECT_TRUE(run.AllPassed());
    EXPECT_TRUE(std::filesystem::exists(dir / "out/evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "evil.txt"));
}
