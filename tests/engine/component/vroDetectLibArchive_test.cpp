// Guards the detection of the kinds read through libarchive where a magic alone
// would mislead: ISO 9660 behind a system area that is not blank, lzma-alone
// streams (no magic of their own), and compressed files too short for the
// classic probes. The real archives of tests/data/modern are checked by the
// corpus check.
#include <gtest/gtest.h>

#include <string>

#include "engine/component/vroMain.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::TempDir;

namespace {

TArcType TypeOf(const TempDir& dir, const std::string& bytes) {
    TvroMain m;
    m.SetArchiveFile(dir.Write("probe", bytes));
    return m.ArcType();
}

std::string LzmaHeader(uint32_t dictionary, uint8_t sizeByte) {
    std::string h(13, '\0');
    h[0] = 0x5D;
    for (int i = 0; i < 4; ++i)
        h[1 + i] = static_cast<char>(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i)
        h[5 + i] = static_cast<char>(sizeByte);
    return h + std::string(40, 'z');
}

TEST(DetectLibArchive, ContentDecidesWhereMagicsMislead) {
    std::string iso(0x8800, '\0');
    iso.replace(0, 4, "\x33\xED\x90\x90"); // a boot sector's first bytes
    iso.replace(0x8000, 6,
                std::string("\x01"
                            "CD001",
                            6));
    const struct {
        const char* label;
        std::string bytes;
        TArcType type;
    } rows[] = {
        {"ISO behind a boot sector", iso, atIso},
        {"lzma-alone, size unknown", LzmaHeader(1u << 23, 0xFF), atLzma},
        {"lzma-alone, odd dictionary", LzmaHeader(12345, 0xFF), atUnknown},
        {"lzma-alone, absurd size", LzmaHeader(1u << 23, 0x7F), atUnknown},
        {"empty zstd frame (13 bytes)",
         std::string("\x28\xB5\x2F\xFD\x24\x00\x01\x00\x00\x99\xE9\xD8\x51", 13), atZstd},
        {"empty bzip2 stream (14 bytes)",
         std::string("BZh9\x17\x72\x45\x38\x50\x90\x00\x00\x00\x00", 14), atBzip2},
        {"BZh without a block mark", "BZh9 is just text here, nothing else", atUnknown},
    };
    TempDir dir;
    for (const auto& row : rows)
        EXPECT_EQ(TypeOf(dir, row.bytes), row.type) << row.label;
}

} // namespace
