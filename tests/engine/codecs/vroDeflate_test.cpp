// Guards the deflate encoder: every level must give back exactly what went in,
// read both by zlib and by our own inflater, whatever the input's shape and
// however it is handed over; incompressible input must not grow beyond the cost
// of stored blocks; a refusing output must end the run with Ok false; and the
// code builder must keep its length limits with complete codes.
#include "engine/codecs/vroDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/codecs/vroHuffmanBuild.h"
#include "engine/codecs/vroInflate.h"

using namespace vro;

namespace {

using Bytes = std::vector<uint8_t>;

struct Packed {
    Bytes bytes;
    TDeflateResult result;
};

// Deflates data with encoder, handing it over at most `step` bytes per Input call.
Packed DeflateWith(TDeflateEncoder& encoder, const std::string& data, size_t step = 32768) {
    Packed p;
    size_t pos = 0;
    p.result = encoder.Deflate(
        [&](uint8_t* buffer, size_t capacity) {
            const size_t n = std::min({capacity, step, data.size() - pos});
            std::copy_n(data.data() + pos, n, buffer);
            pos += n;
            return n;
        },
        [&](const uint8_t* piece, size_t size) {
            p.bytes.insert(p.bytes.end(), piece, piece + size);
            return true;
        });
    return p;
}

Packed DeflateAll(int level, const std::string& data, size_t step = 32768) {
    TDeflateEncoder encoder(level);
    return DeflateWith(encoder, data, step);
}

// zlib's raw inflate; "<zlib error>" unless the stream ends exactly where the bytes do.
std::string ZlibInflate(const Bytes& packed, size_t expectedSize,
                        const std::string& dictionary = {}) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    if (!dictionary.empty()) {
        EXPECT_EQ(inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                       static_cast<uInt>(dictionary.size())),
                  Z_OK);
    }
    std::string out(expectedSize + 1, '\0');
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool usedAllInput = z.avail_in == 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END && usedAllInput ? out : "<zlib error>";
}

std::string OurInflate(const Bytes& packed) {
    TInflater inflater;
    std::string out;
    size_t pos = 0;
    const TInflateResult r = inflater.Inflate(
        [&](uint8_t* buffer, size_t capacity) {
            const size_t n = std::min(capacity, packed.size() - pos);
            std::copy_n(packed.data() + pos, n, buffer);
            pos += n;
            return n;
        },
        [&](const uint8_t* data, size_t size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    return r == TInflateResult::Done ? out : "<inflate error>";
}

uint32_t NextRandom(uint32_t& x) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return x;
}

std::string RandomBytes(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(NextRandom(seed));
    return s;
}

std::string Text(size_t size) {
    static const char* const words[] = {"the ",   "archive ", "of ",    "window ", "and ",
                                        "codes ", "block ",   "bits\n", "length ", "a ",
                                        "zip ",   "tree ",    "lazy ",  "match "};
    std::string s;
    uint32_t x = 0x2545F491;
    while (s.size() < size)
        s += words[NextRandom(x) % std::size(words)];
    return s;
}

// Runs longer than the window, then random stretches repeated at the largest
// distances a match may have and just beyond, so matches meet the window's
// slide and the distance limit.
std::string WindowCrossing() {
    std::string s(100000, 'r');
    for (size_t period : {32506, 32507, 40000}) {
        const std::string chunk = RandomBytes(period, static_cast<uint32_t>(period));
        s += chunk + chunk.substr(0, 5000) + std::string(70000, 'z');
    }
    return s;
}

struct Input {
    const char* name;
    std::string data;
    bool incompressible = false;
};

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {
        {"Empty", ""},
        {"OneByte", "x"},
        {"AllSame", std::string(300000, 'a')},
        {"Random", RandomBytes(200000, 7), true},
        {"Text", Text(300000)},
        {"WindowCrossing", WindowCrossing()},
    };
    return inputs;
}

// Stored data costs 5 bytes per block; a coded block of literals is never
// allowed to cost more than that.
size_t StoredBound(size_t size, size_t blockSize) {
    return size + 5 * (size / blockSize + 1);
}

class DeflateRoundTrip : public testing::TestWithParam<std::tuple<size_t, int>> {};

TEST_P(DeflateRoundTrip, ZlibAndOurInflaterGiveBackTheInput) {
    const auto [inputIndex, level] = GetParam();
    const std::string& data = Inputs()[inputIndex].data;
    const Packed p = DeflateAll(level, data);
    ASSERT_TRUE(p.result.Ok);
    EXPECT_EQ(p.result.InputBytes, data.size());
    EXPECT_EQ(p.result.OutputBytes, p.bytes.size());
    EXPECT_EQ(ZlibInflate(p.bytes, data.size()), data);
    EXPECT_EQ(OurInflate(p.bytes), data);
    if (Inputs()[inputIndex].incompressible) {
        EXPECT_LE(p.bytes.size(), StoredBound(data.size(), level == 0 ? 65535 : 16383));
    }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, DeflateRoundTrip,
                         testing::Combine(testing::Range<size_t>(0, 6), testing::Range(0, 10)),
                         [](const auto& info) {
                             return std::string(Inputs()[std::get<0>(info.param)].name) + "_Level" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Blocks that go out stored make the encoder skip the match search for a while;
// what follows the incompressible stretch must still shrink, whether by its
// letters (text) or only by repeats of random bytes (checked every few blocks).
TEST(Deflate, CompressibleDataAfterIncompressibleStillShrinks) {
    const std::string noise = RandomBytes(600000, 11), chunk = RandomBytes(8000, 12);
    std::string repeats;
    while (repeats.size() < 1000000)
        repeats += chunk;
    for (const auto& [name, tail] :
         {std::pair{"text", Text(300000)}, std::pair{"repeats", repeats}}) {
        const std::string data = noise + tail;
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(std::string(name) + " level " + std::to_string(level));
            const Packed p = DeflateAll(level, data);
            EXPECT_EQ(ZlibInflate(p.bytes, data.size()), data);
            const size_t tailAlone = DeflateAll(level, tail).bytes.size();
            EXPECT_LE(p.bytes.size(),
                      StoredBound(noise.size(), 16383) + tailAlone + tail.size() / 8);
        }
    }
}

TEST(Deflate, InputInOddPiecesGivesTheSameStream) {
    const std::string data = Text(100000) + RandomBytes(40000, 3) + Text(60000);
    for (int level : {0, 1, 6, 9}) {
        const Bytes whole = DeflateAll(level, data).bytes;
        for (size_t step : {1, 7, 4093}) {
            SCOPED_TRACE("level " + std::to_string(level) + " step " + std::to_string(step));
            EXPECT_EQ(DeflateAll(level, data, step).bytes, whole);
        }
        EXPECT_EQ(ZlibInflate(whole, data.size()), data);
    }
}

// Streams that follow one another (MSZIP's data blocks) must each decode on
// their own given the data before them as history, which they must reach into
// without writing it again; a failed stream must stop the ones after it, since
// their history is no longer what a decoder holds.
TEST(DeflateEncoder, FollowingStreamsReachIntoEarlierOnes) {
    const std::string far = RandomBytes(20000, 5), noise = RandomBytes(32768, 6);
    // Pieces of odd sizes, so that the window slides inside them, an empty one,
    // and random stretches that only shrink by reaching into the stream before.
    const std::vector<std::string> pieces = {Text(30000) + far,
                                             far.substr(100, 9000) + Text(5000),
                                             "",
                                             Text(70000),
                                             noise,
                                             far.substr(0, 1000) + noise.substr(8000, 20000)};
    for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        TDeflateEncoder encoder(level);
        std::string before;
        size_t chained = 0, alone = 0;
        for (const std::string& piece : pieces) {
            const Packed p = DeflateWith(encoder, piece, 4093);
            ASSERT_TRUE(p.result.Ok);
            EXPECT_EQ(p.result.InputBytes, piece.size());
            const std::string history =
                before.substr(before.size() - std::min<size_t>(before.size(), 32768));
            EXPECT_EQ(ZlibInflate(p.bytes, piece.size(), history), piece);
            before += piece;
            chained += p.bytes.size();
            alone += DeflateAll(level, piece).bytes.size();
        }
        if (level > 0) {
            EXPECT_LT(chained + 20000, alone);
        }
    }
}

TEST(DeflateEncoder, StreamsAfterAFailedOneFail) {
    TDeflateEncoder encoder(6);
    const std::string data = Text(50000);
    size_t pos = 0;
    const TDeflateResult refused = encoder.Deflate(
        [&](uint8_t* buffer, size_t capacity) {
            const size_t n = std::min(capacity, data.size() - pos);
            std::copy_n(data.data() + pos, n, buffer);
            pos += n;
            return n;
        },
        [](const uint8_t*, size_t) { return false; });
    EXPECT_FALSE(refused.Ok);
    const Packed next = DeflateWith(encoder, "more");
    EXPECT_FALSE(next.result.Ok);
    EXPECT_TRUE(next.bytes.empty());
}

TEST(Deflate, RefusedOutputEndsTheRunWithOkFalse) {
    const std::string data = Text(400000) + RandomBytes(200000, 9);
    for (int level : {0, 1, 6}) {
        for (size_t refuseAfter : {0, 1, 3}) {
            SCOPED_TRACE("level " + std::to_string(level) + " piece " +
                         std::to_string(refuseAfter));
            size_t pos = 0, pieces = 0, piecesAfterRefusal = 0;
            const TDeflateResult r = Deflate(
                level,
                [&](uint8_t* buffer, size_t capacity) {
                    const size_t n = std::min(capacity, data.size() - pos);
                    std::copy_n(data.data() + pos, n, buffer);
                    pos += n;
                    return n;
                },
                [&](const uint8_t*, size_t) {
                    if (pieces > refuseAfter) ++piecesAfterRefusal;
                    return pieces++ < refuseAfter;
                });
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(piecesAfterRefusal, 0u);
            EXPECT_LT(pos, data.size()); // stopped early rather than compressing on
        }
    }
}

TEST(Deflate, GeneralPurposeFlagsFollowTheLevel) {
    const uint16_t expected[] = {4, 4, 4, 0, 0, 0, 0, 0, 2, 2};
    for (int level = 0; level <= 9; ++level)
        EXPECT_EQ(DeflateGeneralPurposeFlags(level), expected[level]) << "level " << level;
}

// Kraft sum of the lengths in units of 2^-15: a complete code sums to exactly 2^15.
uint32_t KraftSum(const std::vector<uint8_t>& lengths) {
    uint32_t sum = 0;
    for (uint8_t len : lengths)
        if (len) sum += 1u << (15 - len);
    return sum;
}

TEST(HuffmanBuild, LimitedLengthsAreCompleteAndWithinTheLimit) {
    struct Case {
        const char* name;
        std::vector<uint32_t> freqs;
        int maxLength;
    };
    std::vector<uint32_t> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    std::vector<uint32_t> precodeLike(19, 0);
    for (size_t i = 0; i < 19; ++i)
        precodeLike[i] = 1u << i; // a plain code would be 18 deep
    const Case cases[] = {
        {"SkewedPastFifteen", fibonacci, 15},
        {"SkewedPastSeven", precodeLike, 7},
        {"OneUsedSymbol", {0, 0, 9, 0}, 15},
        {"NoUsedSymbol", std::vector<uint32_t>(30, 0), 15},
        {"Even", std::vector<uint32_t>(256, 5), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> lengths(c.freqs.size());
        BuildLimitedLengths(c.freqs.data(), static_cast<int>(c.freqs.size()), c.maxLength,
                            lengths.data());
        EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), c.maxLength);
        EXPECT_EQ(KraftSum(lengths), 1u << 15);
        for (size_t s = 0; s < c.freqs.size(); ++s)
            if (c.freqs[s]) {
                EXPECT_GT(lengths[s], 0) << "symbol " << s;
            }
    }
}

TEST(HuffmanBuild, LengthsCostNoMoreThanTheBestCodeUnderTheLimit) {
    // Frequencies 1,1,2,3,5: a plain Huffman code (4,4,3,2,1 bits) costs 25 bits;
    // with at most 3 bits the best codes (3,3,3,3,1 or 3,3,2,2,2) cost 26.
    const uint32_t freqs[] = {1, 1, 2, 3, 5};
    for (const auto& [maxLength, bestCost] : {std::pair{15, 25u}, std::pair{3, 26u}}) {
        uint8_t lengths[5];
        BuildLimitedLengths(freqs, 5, maxLength, lengths);
        uint32_t cost = 0;
        for (int s = 0; s < 5; ++s)
            cost += freqs[s] * lengths[s];
        EXPECT_EQ(cost, bestCost) << "limit " << maxLength;
    }
}

} // namespace
