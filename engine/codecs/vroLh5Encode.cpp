// The -lh5- encoder: the LZ77 parse over an 8 KiB dictionary, coded in blocks
// that each carry their own Huffman codes, laid out as DecodeStatic reads them:
//
//   16 bits  the block's symbol count
//   the code-length code (count in 5 bits, then each length)  } or, when the
//   the literal/length code (count in 9 bits, lengths coded   }  block uses one
//     with the code-length code)                              }  literal only,
//   the position code (count in 4 bits, then each length)        0, 0, 0, symbol
//   the symbols: a literal, or a length (L + 253) followed by the position code
//     p of distance - 1 (its bit count) and the p - 1 bits below its top bit.
//
// A code of a single symbol is sent as a count of 0 and the symbol, and then
// costs no bits per use. Blocks end after a fixed number of symbols, so the
// codes follow the data's drift while their tables stay a small share.
#include <array>
#include <bit>
#include <vector>

#include "engine/codecs/vroLzhEncode.h"
#include "engine/codecs/vroLzhEncodeBits.h"
#include "engine/codecs/vroLzhEncodeHuffman.h"
#include "engine/codecs/vroLzhEncodeMatch.h"

namespace vro {

namespace {

constexpr int kBlockSizeBits = 16;
constexpr int kLiteralLengthCodes = 510; // 256 literals, lengths 3 to 256
constexpr int kLiteralCountBits = 9;
constexpr int kCodeLengthCodes = 19; // 0-2 zero runs, then lengths 1 to 16 as 3 to 18
constexpr int kCodeLengthCountBits = 5;
constexpr int kZeroRunAfter = 3; // the code-length code's 2-bit zero run
constexpr int kNoZeroRun = -1;
constexpr int kPositionCodes = 14; // distance - 1 below 2^13 has at most 13 bits
constexpr int kPositionCountBits = 4;
constexpr int kLengthSymbolBias = 256 - kLzhMinMatch;
// Up to the 16-bit block size. Measured with lzhenc_bench: blocks of 8K to 64K
// symbols pack within 0.2 % of each other; 16K is as good as any.
constexpr size_t kBlockSymbols = 16384;

// Also measured: 1024 candidates pack 0.1 % tighter than 128 at half the speed,
// 32 lose 0.5 %.
constexpr TLzhMatchParams kLh5Match{8192, 256, 128, 64};

// The position code of distance - 1: its bit count.
int PositionCode(unsigned position) {
    return static_cast<int>(std::bit_width(position));
}

// Calls emit(symbol, extra, extraBits) for the literal/length code's lengths as
// code-length symbols: a length L as L + 2, runs of zero lengths as 0 (one), 1
// (3 to 18, count - 3 in 4 bits) or 2 (20 and more, count - 20 in 9 bits).
template <class TEmit> void ForEachLengthSymbol(const TLzhCode& literals, TEmit&& emit) {
    const int n = literals.UsedCount();
    for (int i = 0; i < n;) {
        const int length = literals.lengths[i++];
        if (length > 0) {
            emit(length + 2, 0u, 0);
            continue;
        }
        unsigned run = 1;
        for (; i < n && literals.lengths[i] == 0; ++i)
            ++run;
        if (run <= 2) {
            for (; run > 0; --run)
                emit(0, 0u, 0);
        } else if (run <= 18) {
            emit(1, run - 3, 4);
        } else if (run == 19) { // one past the short run's reach: a single and 18
            emit(0, 0u, 0);
            emit(1, 15u, 4);
        } else {
            emit(2, run - 20, 9);
        }
    }
}

class TLh5Coder final : public TLzhParseSink {
public:
    TLh5Coder(const TCodecOutput& output, uint64_t limit) : out_(output, limit) {
        block_.reserve(kBlockSymbols);
    }

    bool Literal(uint8_t byte) override { return Add(byte, 0); }
    bool Match(unsigned length, unsigned distance) override {
        return Add(length + kLengthSymbolBias, distance - 1);
    }

    TLzhEncodeResult Finish() {
        if (!block_.empty()) WriteBlock();
        return out_.Finish();
    }

private:
    struct TSymbol {
        uint16_t symbol;
        uint16_t position; // distance - 1, for a length symbol
    };

    bool Add(unsigned symbol, unsigned position) {
        block_.push_back({static_cast<uint16_t>(symbol), static_cast<uint16_t>(position)});
        ++literalFreqs_[symbol];
        if (symbol >= 256) ++positionFreqs_[PositionCode(position)];
        if (block_.size() == kBlockSymbols) WriteBlock();
        return !out_.Stopped();
    }

    void WriteBlock() {
        const TLzhCode literals = BuildLzhCode(literalFreqs_.data(), kLiteralLengthCodes);
        const TLzhCode positions = BuildLzhCode(positionFreqs_.data(), kPositionCodes);
        out_.Put(static_cast<uint32_t>(block_.size()), kBlockSizeBits);
        if (literals.single >= 0) {
            PutSingle(0, kCodeLengthCountBits); // the code-length code goes unused
            PutSingle(literals.single, kLiteralCountBits);
        } else {
            WriteLiteralCode(literals);
        }
        WriteSmallCode(positions, kPositionCountBits, kNoZeroRun);
        for (const TSymbol& s : block_) {
            Put(literals, s.symbol);
            if (s.symbol < 256) continue;
            const int p = PositionCode(s.position);
            Put(positions, p);
            if (p > 1) out_.Put(s.position, p - 1); // the top bit is implied by p
        }
        block_.clear();
        literalFreqs_.fill(0);
        positionFreqs_.fill(0);
    }

    void WriteLiteralCode(const TLzhCode& literals) {
        std::array<uint32_t, kCodeLengthCodes> freqs{};
        ForEachLengthSymbol(literals, [&](int symbol, unsigned, int) { ++freqs[symbol]; });
        const TLzhCode lengthCode = BuildLzhCode(freqs.data(), kCodeLengthCodes);
        WriteSmallCode(lengthCode, kCodeLengthCountBits, kZeroRunAfter);
        out_.Put(static_cast<uint32_t>(literals.UsedCount()), kLiteralCountBits);
        ForEachLengthSymbol(literals, [&](int symbol, unsigned extra, int extraBits) {
            Put(lengthCode, symbol);
            out_.Put(extra, extraBits);
        });
    }

    // A count, then each length in 3 bits, 7 and more as 7 followed by a 1 per
    // further step and a closing 0; after the zeroRunAfter-th length, the number
    // of zero lengths that follow (at most 3) in 2 bits.
    void WriteSmallCode(const TLzhCode& code, int countBits, int zeroRunAfter) {
        if (code.single >= 0) return PutSingle(code.single, countBits);
        const int n = code.UsedCount();
        out_.Put(static_cast<uint32_t>(n), countBits);
        for (int i = 0; i < n;) {
            const int length = code.lengths[i++];
            if (length < 7)
                out_.Put(static_cast<uint32_t>(length), 3);
            else
                out_.Put((1u << (length - 3)) - 2, length - 3);
            if (i != zeroRunAfter) continue;
            unsigned zeros = 0;
            for (; zeros < 3 && i < n && code.lengths[i] == 0; ++i)
                ++zeros;
            out_.Put(zeros, 2);
        }
    }

    void PutSingle(int symbol, int countBits) {
        out_.Put(0, countBits);
        out_.Put(static_cast<uint32_t>(symbol), countBits);
    }

    void Put(const TLzhCode& code, int symbol) {
        out_.Put(code.codes[symbol], code.lengths[symbol]);
    }

    TLzhBitOutput out_;
    std::vector<TSymbol> block_;
    std::array<uint32_t, kLiteralLengthCodes> literalFreqs_{};
    std::array<uint32_t, kPositionCodes> positionFreqs_{};
};

} // namespace

TLzhEncodeResult EncodeLh5(const TCodecInput& input, const TCodecOutput& output,
                           uint64_t outputLimit) {
    TLh5Coder coder(output, outputLimit);
    ParseLzh(input, kLh5Match, coder);
    return coder.Finish();
}

} // namespace vro
