// Guards the LZH encoders against streams that decode to something other than
// their input (in our decoders, lhasa or 7z): table edge cases (single-symbol
// codes, every shape of zero run, lengths past the 16-bit limit), blocks ending
// mid-input, matches at the window's far edge, input arriving in odd pieces, the
// adaptive tree's rebuild; and against the give-up signal failing on data that
// grows or firing on data that fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/codecs/vroCanonicalHuffman.h"
#include "engine/codecs/vroLzh.h"
#include "engine/codecs/vroLzhEncode.h"
#include "engine/codecs/vroLzhEncodeHuffman.h"
#include "support/CodecStreams.h"
#include "support/LhaBuilder.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;

namespace {

enum class Method { Lh5, Lh1 };

const char* Name(Method m) {
    return m == Method::Lh5 ? "-lh5-" : "-lh1-";
}

struct Packed {
    TLzhEncodeResult result;
    std::string bytes;
    std::vector<size_t> pieces;
};

// Feeds the data in pieces of at most pieceSize bytes.
Packed Encode(Method m, const std::string& data, size_t pieceSize = kCodecWindowSize,
              uint64_t limit = kNoOutputLimit) {
    const TCodecInput input = InputFrom(data, pieceSize);
    Packed p{};
    const TCodecOutput output = OutputTo(p.bytes, &p.pieces);
    p.result = m == Method::Lh5 ? EncodeLh5(input, output, limit) : EncodeLh1(input, output, limit);
    return p;
}

// Decodes with our decoder; a failure shows as a result other than Done.
std::pair<TLzhResult, std::string> Decode(Method m, const std::string& packed, uint64_t size) {
    const TCodecInput input = InputFrom(packed);
    std::string out;
    const TCodecOutput output = OutputTo(out);
    const TLzhResult r = m == Method::Lh5
                             ? DecodeStatic(input, output, kLh5Params, TLzhHistory::Blanks, size)
                             : DecodeDynamic(input, output, size);
    return {r, out};
}

// Words from a small vocabulary: compressible like prose, never periodic.
std::string Text(size_t n, uint32_t seed = 7) {
    static const char* const kWords[] = {"archive ", "the ",   "of ",      "header ", "packed ",
                                         "window ",  "entry ", "Huffman ", "and ",    "\r\n",
                                         "block ",   "size ",  "0x1F ",    "name ",   "data "};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n)
        s += kWords[gen() % std::size(kWords)];
    s.resize(n);
    return s;
}

// Bytes drawn only from `alphabet`: the literal code then has zero runs of the
// lengths the gaps between its symbols give.
std::string FromAlphabet(const std::string& alphabet, size_t n) {
    std::mt19937 gen(3);
    std::string s(n, '\0');
    for (char& c : s)
        c = alphabet[gen() % alphabet.size()];
    return s;
}

// A 64-byte string that comes back exactly `distance` bytes later, with
// incompressible bytes between: the only match reaches back that far.
std::string RepeatAt(size_t distance) {
    const std::string chunk = RandomBytes(64, 11);
    return chunk + RandomBytes(distance - chunk.size(), 12) + chunk + "tail";
}

struct Content {
    const char* label;
    std::string data;
};

std::vector<Content> Contents() {
    return {
        {"empty", ""},
        {"one byte", "x"},
        {"longest matches", std::string(100000, 'a')},
        {"incompressible, several blocks", RandomBytes(70000)},
        {"text past a tree rebuild and many blocks", Text(300000)},
        // Gaps of 1, 2, 3, 18, 19, 20, 130 unused symbols, then up to the lengths.
        {"every zero-run shape",
         FromAlphabet(std::string("\x00\x02\x05\x09\x1C\x30\x45\xC8", 8), 40000)},
        {"match 4036 back", RepeatAt(4036)},
        {"match 4096 back", RepeatAt(4096)},
        {"match 8192 back", RepeatAt(8192)},
        {"match 8193 back", RepeatAt(8193)},
    };
}

} // namespace

TEST(LzhEncoders, RoundTripThroughOurDecoders) {
    const std::vector<Content> contents = Contents();
    for (const Method m : {Method::Lh5, Method::Lh1})
        for (const Content& c : contents)
            for (const size_t pieceSize : {size_t{1}, size_t{4093}, kCodecWindowSize}) {
                SCOPED_TRACE(std::string(Name(m)) + " " + c.label + ", pieces of " +
                             std::to_string(pieceSize));
                const Packed p = Encode(m, c.data, pieceSize);
                ASSERT_EQ(p.result, TLzhEncodeResult::Done);
                for (size_t i = 0; i + 1 < p.pieces.size(); ++i)
                    ASSERT_EQ(p.pieces[i], kCodecWindowSize);
                const auto [result, out] = Decode(m, p.bytes, c.data.size());
                EXPECT_EQ(result, TLzhResult::Done);
                EXPECT_TRUE(out == c.data) << "output differs from the input";
            }
}

// An encoder that finds no matches still round-trips; only the sizes show it.
TEST(LzhEncoders, RepetitionShrinks) {
    struct Row {
        const char* label;
        std::string data;
        double atMost; // packed / original
    } rows[] = {
        {"one byte repeated", std::string(100000, 'a'), 0.025}, // lh1: 60 bytes a match
        {"text", Text(100000), 0.45},
        {"incompressible bytes twice", RandomBytes(3000) + RandomBytes(3000), 0.55},
    };
    for (const Method m : {Method::Lh5, Method::Lh1})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(Name(m)) + " " + r.label);
            const Packed p = Encode(m, r.data);
            EXPECT_LE(static_cast<double>(p.bytes.size()), r.atMost * r.data.size());
        }
}

TEST(LzhEncoders, GiveUpExactlyWhenThePackedDataPassesTheLimit) {
    const std::string random = RandomBytes(50000), text = Text(50000);
    for (const Method m : {Method::Lh5, Method::Lh1}) {
        SCOPED_TRACE(Name(m));
        EXPECT_EQ(Encode(m, random, kCodecWindowSize, random.size()).result,
                  TLzhEncodeResult::Larger);
        const size_t packed = Encode(m, text).bytes.size();
        EXPECT_EQ(Encode(m, text, kCodecWindowSize, packed).result, TLzhEncodeResult::Done);
        EXPECT_EQ(Encode(m, text, kCodecWindowSize, packed - 1).result, TLzhEncodeResult::Larger);
    }
}

TEST(LzhEncoders, ARefusedPieceEndsTheRun) {
    for (const Method m : {Method::Lh5, Method::Lh1})
        for (const std::string& data : {std::string("x"), RandomBytes(100000)}) {
            SCOPED_TRACE(std::string(Name(m)) + " " + std::to_string(data.size()) + " bytes");
            size_t calls = 0;
            const TCodecInput input = InputFrom(data);
            const TCodecOutput refuse = [&](const uint8_t*, size_t) { return ++calls, false; };
            const TLzhEncodeResult r =
                m == Method::Lh5 ? EncodeLh5(input, refuse) : EncodeLh1(input, refuse);
            EXPECT_EQ(r, TLzhEncodeResult::OutputFailed);
            EXPECT_EQ(calls, 1u) << "pieces offered after the refusal";
        }
}

// The block codes must be complete (the decoder rejects any other) and no
// longer than 16 bits, even where the counts would make a deeper tree.
TEST(LzhCode, CompleteAndWithinSixteenBits) {
    std::vector<uint32_t> fibonacci(510, 0);
    for (uint32_t i = 0, a = 1, b = 1; i < 30; ++i, b = a + b, a = b - a)
        fibonacci[i * 17] = a;
    struct Row {
        const char* label;
        std::vector<uint32_t> freqs;
    } rows[] = {
        {"fibonacci counts", fibonacci},
        {"all symbols alike", std::vector<uint32_t>(510, 5)},
        {"two symbols", {0, 9, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const TLzhCode code = BuildLzhCode(r.freqs.data(), static_cast<int>(r.freqs.size()));
        ASSERT_EQ(code.single, -1);
        EXPECT_LE(*std::max_element(code.lengths.begin(), code.lengths.end()),
                  TLzhCode::kMaxLength);
        TCanonicalHuffman decoder;
        ASSERT_TRUE(decoder.Build(code.lengths.data(), static_cast<int>(code.lengths.size()), 12));
        // Every used symbol is coded, and its codeword decodes back to it.
        for (size_t s = 0; s < r.freqs.size(); ++s) {
            if (r.freqs[s] == 0) continue;
            ASSERT_GT(code.lengths[s], 0) << "symbol " << s;
            const uint32_t aligned = uint32_t{code.codes[s]} << (24 - code.lengths[s]);
            const std::string bytes{char(aligned >> 16), char(aligned >> 8), char(aligned), 0};
            const TCodecInput input = InputFrom(bytes);
            TMsbBitInput in(input);
            EXPECT_EQ(decoder.Decode(in), static_cast<int>(s));
        }
    }
}

// lhasa and 7z read what we write (inside a level-0 archive, the only way they
// take a stream) and check each entry's CRC-16; 7z reads no -lh1-.
TEST(LzhEncoders, PeersReadOurStreams) {
    struct Peer {
        const char* tool;
        const char* test;
        std::vector<Method> methods;
    } peers[] = {{"lhasa", "lhasa t ", {Method::Lh5, Method::Lh1}}, {"7z", "7z t ", {Method::Lh5}}};
    TempDir dir;
    bool ran = false;
    for (const Peer& peer : peers) {
        if (!ToolOnPath(peer.tool)) continue;
        ran = true;
        std::vector<LhaEntrySpec> entries;
        for (const Method m : peer.methods)
            for (const Content& c : Contents())
                if (!c.data.empty())
                    entries.push_back({"f" + std::to_string(entries.size()), Name(m),
                                       Encode(m, c.data).bytes, c.data});
        const std::string archive =
            dir.Write(std::string(peer.tool) + ".lzh", LhaLevel0Archive(entries));
        EXPECT_TRUE(PeerAccepts(peer.test + Quoted(archive))) << peer.tool;
    }
    if (!ran) GTEST_SKIP() << "neither lhasa nor 7z on PATH";
}
