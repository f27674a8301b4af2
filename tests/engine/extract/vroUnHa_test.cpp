// Guards the HA extractor and its ASC and HSC decoders: real archives of each
// method extract byte-identical and test without writing; damage in the data
// of any method, a cut archive and a header running past the end fail with an
// error and never pass; hostile streams stay within the stated length.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/codecs/vroHaCodecs.h"
#include "engine/extract/vroUnHa.h"
#include "support/CodecStreams.h"
#include "support/ExtractChecks.h"

using namespace vro;
using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/ha/";
const ExpectedFile kReadme = {"README.TXT", 4000, 0x34d7afe6};
const ExpectedFile kBigText = {"BIGTEXT.TXT", 200000, 0x6d371821};
const ExpectedFile kRandom = {"RANDOM.BIN", 8192, 0xbcd4109a};
const ExpectedFile kEmpty = {"EMPTY.DAT", 0, 0};

// ha_mixed.ha: README.TXT (HSC) at 41, RANDOM.BIN stored at 951, EMPTY.DAT,
// BIGTEXT.TXT (HSC) at 9217 (27966 bytes), RUNS.BIN and SKEW.BIN (HSC).
// ha_asc.ha: README.TXT (ASC) at 41, NOTES.TXT, BIGTEXT.TXT (ASC) at 2123.
constexpr size_t kMixedHscData = 41, kMixedStoredData = 951, kMixedBigHsc = 9217;
constexpr size_t kAscData = 41, kAscBigData = 2123;

std::string Flipped(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
}

} // namespace

TEST(UnHa, RealArchivesExtractByteIdentical) {
    struct Row {
        const char* archive;
        std::vector<ExpectedFile> files;
    };
    const Row rows[] = {
        {"ha_cpy.ha", {kEmpty, kRandom, kReadme}},
        {"ha_asc.ha", {kBigText, {"NOTES.TXT", 2500, 0x638d50d4}, kReadme}},
        {"ha_mixed.ha",
         {kBigText,
          kEmpty,
          kRandom,
          kReadme,
          {"RUNS.BIN", 30000, 0x136a7a3b},
          {"SKEW.BIN", 19993, 0xb84dde0f}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        for (const bool testing : {false, true}) {
            TempDir dir;
            TUnHA x;
            const ExtractLog log = RunExtractor(x, kCorpus + row.archive, dir / "out", testing);
            EXPECT_TRUE(log.ok);
            EXPECT_TRUE(log.errors.empty());
            EXPECT_EQ(log.ends.size(), row.files.size());
            EXPECT_TRUE(AllPassed(log));
            if (testing)
                EXPECT_FALSE(fs::exists(dir / "out"));
            else
                ExpectFiles(dir / "out", row.files);
        }
    }
}

TEST(UnHa, DamageNeverPasses) {
    const std::string mixed = ReadFileBytes(kCorpus + "ha_mixed.ha");
    const std::string asc = ReadFileBytes(kCorpus + "ha_asc.ha");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"HSC data flipped", Flipped(mixed, kMixedHscData + 300)},
        {"HSC data flipped late", Flipped(mixed, kMixedBigHsc + 20000)},
        {"stored data flipped", Flipped(mixed, kMixedStoredData + 10)},
        {"ASC data flipped", Flipped(asc, kAscData + 500)},
        {"ASC data flipped late", Flipped(asc, kAscBigData + 30000)},
        {"cut inside HSC data", mixed.substr(0, kMixedBigHsc + 10000)},
        {"cut inside ASC data", asc.substr(0, kAscBigData + 20000)},
        {"cut inside a header", asc.substr(0, kAscData - 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TUnHA x;
        const ExtractLog log = RunExtractor(x, dir.Write("a.ha", c.bytes), dir / "out", true);
        EXPECT_FALSE(AllPassed(log) && log.errors.empty());
    }
}

TEST(UnHa, HostileStreamsStayWithinTheStatedLength) {
    std::string noise;
    for (uint32_t i = 0, x = 12345; i < 4000; ++i, x = x * 1103515245 + 12345)
        noise.push_back(static_cast<char>(x >> 16));
    for (const auto decode : {DecodeHaAsc, DecodeHaHsc}) {
        for (const uint64_t limit : {uint64_t{0}, uint64_t{100}, uint64_t{100000}}) {
            std::string out;
            const THaResult r = decode(InputFrom(noise), OutputTo(out), limit);
            EXPECT_NE(r, THaResult::OutputFailed);
            EXPECT_LE(out.size(), limit);
        }
    }
}
