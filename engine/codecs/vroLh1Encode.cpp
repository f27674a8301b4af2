// The -lh1- encoder: the LZ77 parse over a 4 KiB ring coded with the adaptive
// Huffman tree of TLh1Tree, in the LZHUF order: each literal or length symbol
// by its path from the root (then the tree counts it), and after a length the
// position (distance - 1, 12 bits): its upper 6 bits in the fixed position code,
// its lower 6 bits as they are.
//
// Matches reach back at most 4096 - 60 bytes: the ring less the read-ahead, as
// far as the classic encoder reaches, so that a decoder that keeps its ring in
// any of the usual ways still holds the bytes a match copies.
#include <cassert>

#include "engine/codecs/vroLh1Model.h"
#include "engine/codecs/vroLzhEncode.h"
#include "engine/codecs/vroLzhEncodeBits.h"
#include "engine/codecs/vroLzhEncodeMatch.h"

namespace vro {

namespace {

constexpr unsigned kRingSize = 4096;
// The symbol of a match length: lengths 3 to 60 follow the 256 literals.
constexpr int kLengthSymbolBias = 256 - kLzhMinMatch;

// Chain length measured on the benchmark files: 256 candidates pack 0.2 %
// tighter than 64 at three quarters of the speed.
constexpr TLzhMatchParams kLh1Match{kRingSize - TLh1Tree::kMaxMatch, TLh1Tree::kMaxMatch, 64,
                                    TLh1Tree::kMaxMatch};

constexpr TLh1PositionCode kPositionCode = MakeLh1PositionCode();

class TLh1Coder final : public TLzhParseSink {
public:
    TLh1Coder(const TCodecOutput& output, uint64_t limit) : out_(output, limit) {}

    bool Literal(uint8_t byte) override {
        PutSymbol(byte);
        return !out_.Stopped();
    }

    bool Match(unsigned length, unsigned distance) override {
        PutSymbol(static_cast<int>(length) + kLengthSymbolBias);
        const unsigned position = distance - 1;
        const unsigned high = position >> kLh1PositionLowBits;
        out_.Put(kPositionCode.code[high], kPositionCode.length[high]);
        out_.Put(position, kLh1PositionLowBits);
        return !out_.Stopped();
    }

    TLzhEncodeResult Finish() { return out_.Finish(); }

private:
    // The path from the root to the symbol's leaf. It is gathered leaf first,
    // so the bit next to the root ends up highest, the one to go out first. The
    // tree keeps the sibling property and its root count stays below 0x8000, so
    // no leaf lies deeper than about 22 (the Fibonacci bound): 64 bits hold any
    // path.
    void PutSymbol(int symbol) {
        uint64_t path = 0;
        int depth = 0;
        for (int node = tree_.LeafOf(symbol); node != TLh1Tree::kRoot; node = tree_.Parent(node))
            path |= static_cast<uint64_t>(node & 1) << depth++;
        assert(depth <= 64);
        if (depth > 32) out_.Put(static_cast<uint32_t>(path >> 32), depth - 32);
        out_.Put(static_cast<uint32_t>(path), depth > 32 ? 32 : depth);
        tree_.Update(symbol);
    }

    TLzhBitOutput out_;
    TLh1Tree tree_;
};

} // namespace

TLzhEncodeResult EncodeLh1(const TCodecInput& input, const TCodecOutput& output,
                           uint64_t outputLimit) {
    TLh1Coder coder(output, outputLimit);
    ParseLzh(input, kLh1Match, coder);
    return coder.Finish();
}

} // namespace vro
