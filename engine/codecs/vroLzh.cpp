// The LZH-family decoders. All three share the history ring below and the
// most-significant-bit-first input; they differ in how they code literals,
// lengths and distances. A match copies from distance bytes back in the ring; the
// ring is larger than any distance the codes can express, so no input can make a
// copy reach outside it.
#include "engine/codecs/vroLzh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/codecs/vroCanonicalHuffman.h"
#include "engine/codecs/vroLh1Model.h"
#include "engine/codecs/vroMsbBitInput.h"

namespace vro {

namespace {

// Bits taken past the input's end beyond which a stream is known to be cut (a
// decoder may look 16 bits ahead at the very end of a sound stream).
constexpr uint64_t kMaxBitsPastEnd = 16;

// The decoders' history and output buffer, handed to the sink in 32 KiB pieces,
// stopping at the declared size. The ring (128 KiB) is twice the farthest distance,
// so a match copy may run whole words past its end: the bytes it overwrites there
// are farther back than any code can reach, and the slack after the ring takes a
// word run past the last piece.
class TLzhWindow {
public:
    TLzhWindow(const TCodecOutput& output, uint64_t limit, uint8_t fill)
        : output_(output), remaining_(limit), ring_(kRingSize + kSlack, fill) {}

    bool Full() const { return remaining_ == 0 || failed_; }
    bool Failed() const { return failed_; }

    // Only while !Full().
    void Put(uint8_t byte) {
        ring_[position_++] = byte;
        --remaining_;
        if (position_ == pieceEnd_) Pass();
    }

    // distance: 1 to kMaxDistance; the copy may overlap itself and stops at the
    // declared size.
    void CopyMatch(uint32_t distance, uint32_t length) {
        if (length > remaining_) length = static_cast<uint32_t>(remaining_);
        while (length > 0 && !failed_) {
            const uint32_t run = std::min<uint32_t>(length, pieceEnd_ - position_);
            CopyRun(distance, run);
            position_ += run;
            remaining_ -= run;
            length -= run;
            if (position_ == pieceEnd_) Pass();
        }
    }

    // Passes the last, short piece; false when the sink refused any piece.
    bool Flush() {
        if (position_ > pieceStart_ && !failed_) Pass();
        return !failed_;
    }

private:
    static constexpr size_t kMaxDistance = 65536;
    static constexpr size_t kRingSize = 2 * kMaxDistance;
    static constexpr size_t kRingMask = kRingSize - 1;
    static constexpr size_t kWord = sizeof(uint64_t);
    static constexpr size_t kSlack = kWord;
    static_assert(kRingSize % kCodecWindowSize == 0, "pieces never wrap around the ring");

    // run bytes from distance back to position_, within the current piece.
    void CopyRun(uint32_t distance, uint32_t run) {
        uint8_t* to = ring_.data() + position_;
        const size_t from = (position_ - distance) & kRingMask;
        if (from + run > kRingSize || distance < kWord) {
            // Wrapping round the ring, or overlapping closer than a word: bytewise.
            for (size_t i = 0; i < run; ++i)
                to[i] = ring_[(from + i) & kRingMask];
            return;
        }
        const uint8_t* source = ring_.data() + from;
        for (size_t i = 0; i < run; i += kWord) {
            uint64_t word;
            std::memcpy(&word, source + i, kWord);
            std::memcpy(to + i, &word, kWord);
        }
    }

    void Pass() {
        if (!failed_) failed_ = !output_(ring_.data() + pieceStart_, position_ - pieceStart_);
        position_ &= kRingMask;
        pieceStart_ = position_;
        pieceEnd_ = position_ + kCodecWindowSize;
    }

    const TCodecOutput& output_;
    uint64_t remaining_; // bytes still to produce before the declared size
    std::vector<uint8_t> ring_;
    // Invariant: ring_[pieceStart_, position_) are produced but not yet passed on;
    // pieces start at multiples of kCodecWindowSize.
    size_t position_ = 0;
    size_t pieceStart_ = 0;
    size_t pieceEnd_ = kCodecWindowSize;
    bool failed_ = false;
};

TLzhResult Finish(TLzhWindow& window, bool cut) {
    if (!window.Flush()) return TLzhResult::OutputFailed;
    return cut ? TLzhResult::Truncated : TLzhResult::Done;
}

// ---------------------------------------------------------------------------
// Static Huffman blocks

constexpr int kLiteralLengthCodes = 510; // 256 literals, lengths 3 to 256
constexpr int kLiteralCountBits = 9;
constexpr int kCodeLengthCodes = 19;
constexpr int kCodeLengthCountBits = 5;
constexpr int kZeroRunAfter = 3; // the code-length code lengths' 2-bit zero run
constexpr int kLiteralTableBits = 12, kSmallTableBits = 8;
constexpr int kMinMatch = 3;

class TStaticDecoder {
public:
    TStaticDecoder(const TCodecInput& input, TLzhWindow& window, const TLzhStaticParams& params)
        : in_(input), window_(window), params_(params) {}

    TLzhResult Run() {
        while (!window_.Full()) {
            if (blockLeft_ == 0) {
                blockLeft_ = in_.Read(16);
                if (blockLeft_ == 0) return Finish(window_, true);
                if (!ReadTables()) return TLzhResult::BadHuffmanCode;
            }
            --blockLeft_;
            DecodeOne();
            if (in_.BitsPastEnd() > kMaxBitsPastEnd) return Finish(window_, true);
        }
        return Finish(window_, false);
    }

private:
    void DecodeOne() {
        const int symbol = literals_.Decode(in_);
        if (symbol < 256) return window_.Put(static_cast<uint8_t>(symbol));
        const int p = positions_.Decode(in_);
        const uint32_t distance = p == 0 ? 0 : (uint32_t{1} << (p - 1)) + in_.Read(p - 1);
        window_.CopyMatch(distance + 1, static_cast<uint32_t>(symbol - 256 + kMinMatch));
    }

    bool ReadTables() {
        return ReadSmallCode(kCodeLengthCodes, kCodeLengthCountBits, kZeroRunAfter, codeLengths_) &&
               ReadLiteralCode() &&
               ReadSmallCode(params_.PositionCodes, params_.PositionCountBits, -1, positions_);
    }

    // A count, then each length in 3 bits (7 continues in unary); after the
    // zeroRunAfter-th length a 2-bit count of zero lengths. A count of 0 gives a
    // single symbol whose value follows.
    bool ReadSmallCode(int symbols, int countBits, int zeroRunAfter, TCanonicalHuffman& code) {
        const int count = static_cast<int>(in_.Read(countBits));
        if (count == 0) return Single(static_cast<int>(in_.Read(countBits)), symbols, code);
        if (count > symbols) return false;
        std::array<uint8_t, kCodeLengthCodes> lengths{};
        for (int i = 0; i < count;) {
            int length = static_cast<int>(in_.Read(3));
            if (length == 7)
                while (in_.Read(1))
                    if (++length > TCanonicalHuffman::kMaxLength) return false;
            lengths[i++] = static_cast<uint8_t>(length);
            if (i == zeroRunAfter)
                for (int zeros = static_cast<int>(in_.Read(2)); zeros > 0 && i < symbols; --zeros)
                    lengths[i++] = 0;
        }
        return code.Build(lengths.data(), symbols, kSmallTableBits);
    }

    bool ReadLiteralCode() {
        const int count = static_cast<int>(in_.Read(kLiteralCountBits));
        if (count == 0)
            return Single(static_cast<int>(in_.Read(kLiteralCountBits)), kLiteralLengthCodes,
                          literals_);
        if (count > kLiteralLengthCodes) return false;
        std::array<uint8_t, kLiteralLengthCodes> lengths{};
        for (int i = 0; i < count;) {
            const int c = codeLengths_.Decode(in_);
            if (c > 2) {
                lengths[i++] = static_cast<uint8_t>(c - 2);
                continue;
            }
            const int zeros = c == 0   ? 1
                              : c == 1 ? static_cast<int>(in_.Read(4)) + 3
                                       : static_cast<int>(in_.Read(9)) + 20;
            if (i + zeros > kLiteralLengthCodes) return false;
            i += zeros; // the lengths are zero already
        }
        return literals_.Build(lengths.data(), kLiteralLengthCodes, kLiteralTableBits);
    }

    static bool Single(int symbol, int symbols, TCanonicalHuffman& code) {
        if (symbol >= symbols) return false;
        code.BuildSingle(symbol);
        return true;
    }

    TMsbBitInput in_;
    TLzhWindow& window_;
    const TLzhStaticParams params_;
    uint32_t blockLeft_ = 0;
    TCanonicalHuffman codeLengths_, literals_, positions_;
};

// ---------------------------------------------------------------------------
// Adaptive Huffman (-lh1-)

class TDynamicDecoder {
public:
    TDynamicDecoder(const TCodecInput& input, TLzhWindow& window) : in_(input), window_(window) {
        BuildPositionTable();
    }

    TLzhResult Run() {
        while (!window_.Full()) {
            const int symbol = DecodeSymbol();
            if (symbol < 256)
                window_.Put(static_cast<uint8_t>(symbol));
            else
                window_.CopyMatch(DecodePosition() + 1, static_cast<uint32_t>(symbol - 253));
            if (in_.BitsPastEnd() > kMaxBitsPastEnd) return Finish(window_, true);
        }
        return Finish(window_, false);
    }

private:
    // A table over the first 8 bits of a position code: the upper 6 bits it
    // stands for and its length.
    void BuildPositionTable() {
        int position = 0, index = 0;
        for (const auto& [count, length] : kLh1PositionLengthRuns)
            for (int k = 0; k < count; ++k, ++position)
                for (int span = 1 << (8 - length); span > 0; --span, ++index) {
                    positionHigh_[index] = static_cast<uint8_t>(position);
                    positionLength_[index] = static_cast<uint8_t>(length);
                }
    }

    int DecodeSymbol() {
        int node = tree_.Son(TLh1Tree::kRoot);
        while (node < TLh1Tree::kNodes)
            node = tree_.Son(node + static_cast<int>(in_.Read(1)));
        const int symbol = node - TLh1Tree::kNodes;
        tree_.Update(symbol);
        return symbol;
    }

    uint32_t DecodePosition() {
        uint32_t first = in_.Read(8);
        const int extra = positionLength_[first] - 2;
        first = (first << extra) | in_.Read(extra);
        return (uint32_t{positionHigh_[first >> extra]} << kLh1PositionLowBits) |
               (first & ((1u << kLh1PositionLowBits) - 1));
    }

    TMsbBitInput in_;
    TLzhWindow& window_;
    TLh1Tree tree_;
    std::array<uint8_t, 256> positionHigh_{}, positionLength_{};
};

// ---------------------------------------------------------------------------
// ARJ method 4

// A value coded as a run of up to maxRun 1 bits (a 0 bit ends it earlier), then
// firstWidth + run bits added to the sizes of the ranges skipped. The run is
// counted in one look at the next maxRun bits.
uint32_t ReadUnaryPrefixed(TMsbBitInput& in, int firstWidth, int maxRun) {
    const uint32_t head = in.Peek(maxRun) << (32 - maxRun);
    const int run = std::countl_one(head);
    in.SkipBuffered(run < maxRun ? run + 1 : run);
    const uint32_t skipped = ((uint32_t{1} << run) - 1) << firstWidth;
    return skipped + in.Read(firstWidth + run);
}

} // namespace

TLzhResult DecodeStatic(const TCodecInput& input, const TCodecOutput& output,
                        const TLzhStaticParams& params, TLzhHistory history,
                        uint64_t unpackedSize) {
    TLzhWindow window(output, unpackedSize, history == TLzhHistory::Blanks ? ' ' : 0);
    return TStaticDecoder(input, window, params).Run();
}

TLzhResult DecodeDynamic(const TCodecInput& input, const TCodecOutput& output,
                         uint64_t unpackedSize) {
    TLzhWindow window(output, unpackedSize, ' ');
    return TDynamicDecoder(input, window).Run();
}

TLzhResult DecodeArjFast(const TCodecInput& input, const TCodecOutput& output,
                         uint64_t unpackedSize) {
    constexpr int kLengthRun = 7, kDistanceFirstWidth = 9, kDistanceRun = 4;
    TLzhWindow window(output, unpackedSize, 0);
    TMsbBitInput in(input);
    while (!window.Full()) {
        const uint32_t length = ReadUnaryPrefixed(in, 0, kLengthRun);
        if (length == 0) {
            window.Put(static_cast<uint8_t>(in.Read(8)));
        } else {
            const uint32_t distance = ReadUnaryPrefixed(in, kDistanceFirstWidth, kDistanceRun);
            window.CopyMatch(distance + 1, length + 2);
        }
        if (in.BitsPastEnd() > kMaxBitsPastEnd) return Finish(window, true);
    }
    return Finish(window, false);
}

namespace {

TLzhResult CopyAll(const TCodecInput& input, const TCodecOutput& output) {
    std::vector<uint8_t> chunk(kCodecWindowSize);
    while (const size_t got = input(chunk.data(), chunk.size()))
        if (!output(chunk.data(), got)) return TLzhResult::OutputFailed;
    return TLzhResult::Done;
}

} // namespace

TLzhResult DecodeLzhMethod(TLzhMethod method, const TCodecInput& input, const TCodecOutput& output,
                           uint64_t size) {
    switch (method) {
    case TLzhMethod::Stored: return CopyAll(input, output);
    case TLzhMethod::Dynamic: return DecodeDynamic(input, output, size);
    case TLzhMethod::Lh4: return DecodeStatic(input, output, kLh4Params, TLzhHistory::Blanks, size);
    case TLzhMethod::Lh5: return DecodeStatic(input, output, kLh5Params, TLzhHistory::Blanks, size);
    case TLzhMethod::Lh6: return DecodeStatic(input, output, kLh6Params, TLzhHistory::Blanks, size);
    case TLzhMethod::Lh7: return DecodeStatic(input, output, kLh7Params, TLzhHistory::Blanks, size);
    case TLzhMethod::ArjStatic:
        return DecodeStatic(input, output, kArjParams, TLzhHistory::Zeros, size);
    case TLzhMethod::ArjFast: return DecodeArjFast(input, output, size);
    }
    return TLzhResult::BadHuffmanCode;
}

} // namespace vro
