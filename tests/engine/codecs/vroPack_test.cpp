// Guards the pack (Huffman) decoder: a real file decodes to its original, the
// tree's levels and the end code are read as the format defines them, and
// hostile streams (cut short, impossible trees, wrong lengths) end with their
// own result and never more output than the stated length.
#include <gtest/gtest.h>

#include <string>

#include "engine/codecs/vroPack.h"
#include "support/CodecStreams.h"
#include "support/ExtractChecks.h"

#include <zlib.h>

using namespace vro;
using testing_support::InputFrom;
using testing_support::OutputTo;

namespace {

struct Decoded {
    TPackResult result;
    std::string out;
};

Decoded Decode(const std::string& stream, size_t pieceSize = SIZE_MAX) {
    Decoded d;
    d.result = DecodePack(InputFrom(stream, pieceSize), OutputTo(d.out));
    return d;
}

// "abracadabra": length 11, five levels with one leaf each but two on the last
// (a=1, b=01, r=001, c=0001, d=00000, end=00001).
const std::string kAbracadabra("\x1f\x1e\x00\x00\x00\x0b\x05\x01\x01\x01\x01\x00"
                               "abrcd\xa6\x30\x53\x08",
                               21);
constexpr size_t kDepthAt = 6, kFirstCountAt = 7, kCodesAt = 17;

uint32_t Crc(const std::string& s) {
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string With(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

} // namespace

TEST(Pack, RealFileDecodesToItsOriginal) {
    const std::string packed =
        testing_support::ReadFileBytes(BRINDLE_TEST_DATA "/corpus/pack/ancient_test_C1_pack.z");
    for (const size_t pieces : {size_t{1}, size_t{4096}}) {
        const Decoded d = Decode(packed, pieces);
        EXPECT_EQ(d.result, TPackResult::Done);
        EXPECT_EQ(d.out.size(), 152089u);
        EXPECT_EQ(Crc(d.out), 0x66007dbau);
    }
}

TEST(Pack, LevelsLeavesAndEndCode) {
    const Decoded d = Decode(kAbracadabra);
    EXPECT_EQ(d.result, TPackResult::Done);
    EXPECT_EQ(d.out, "abracadabra");
}

TEST(Pack, HostileStreamsEndWithTheirOwnResult) {
    struct Case {
        const char* what;
        std::string bytes;
        TPackResult result;
    } cases[] = {
        {"not pack", With(kAbracadabra, 1, '\x1d'), TPackResult::BadMagic},
        {"cut in the header", kAbracadabra.substr(0, 4), TPackResult::Truncated},
        {"cut in the leaf values", kAbracadabra.substr(0, kCodesAt - 2), TPackResult::Truncated},
        {"cut in the codes", kAbracadabra.substr(0, kCodesAt + 2), TPackResult::Truncated},
        {"depth 0", With(kAbracadabra, kDepthAt, 0), TPackResult::BadTree},
        {"depth 25", With(kAbracadabra, kDepthAt, 25), TPackResult::BadTree},
        {"a level with an odd node count", With(kAbracadabra, kFirstCountAt + 1, 2),
         TPackResult::BadTree},
        {"more leaves than bytes and the end", With(kAbracadabra, kFirstCountAt + 4, '\xff'),
         TPackResult::BadTree},
        {"stated length too short", With(kAbracadabra, 5, 10), TPackResult::LengthMismatch},
        {"stated length too long", With(kAbracadabra, 5, 12), TPackResult::LengthMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes);
        EXPECT_EQ(d.result, c.result);
        EXPECT_LE(d.out.size(), 11u);
    }
}
