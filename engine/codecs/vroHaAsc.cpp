// HA's ASC method: LZ77 over a 31200-byte window, every decision coded through
// the shared arithmetic decoder. A two-bit history of literal/match decisions
// selects one of four binary models for the next decision. Literals and match
// lengths come from frequency trees with an escape to a second, uniform tree for
// symbols not seen yet; a match position comes as its bit count (a tree that
// grows as the output does) followed by its low bits.
#include <array>
#include <cstddef>

#include "engine/codecs/vroHaArith.h"
#include "engine/codecs/vroHaCodecs.h"
#include "engine/codecs/vroOutWindow.h"

namespace vro {

namespace {

constexpr uint16_t kPositions = 31200;
constexpr uint16_t kShortLengths = 16, kLongLengthGroups = 48, kLongLengthSteps = 16;
constexpr int kLongLengthBits = 4;
constexpr uint16_t kLongestLengthCode = kShortLengths + kLongLengthGroups * kLongLengthSteps - 1;
constexpr uint16_t kLengthCodes = kShortLengths + kLongLengthGroups;
constexpr uint16_t kCharCodes = 256, kPositionCodes = 16;
constexpr uint16_t kLengthStep = 8, kMaxLength = 750 * kLengthStep;
constexpr uint16_t kCharStep = 1, kMaxChar = 1000 * kCharStep;
constexpr uint16_t kPositionStep = 24, kMaxPosition = 250 * kPositionStep;
constexpr uint16_t kTypeStep = 40, kMaxType = 150 * kTypeStep;
constexpr int kTypeContexts = 4;
constexpr uint16_t kLengthCutoff = 3 * kLengthStep, kCharCutoff = 3 * kCharStep;
constexpr uint16_t kCharNeighbours = 8, kLengthNeighbours = 4;
constexpr uint16_t kMinMatch = 3;

// Cumulative frequencies of Size symbols as a binary tree: node 1 is the total,
// node n has children 2n and 2n + 1, and symbol s is leaf Size + s.
template <uint16_t Size> class TFrequencyTree {
public:
    void Init(uint16_t value) {
        for (uint16_t i = Size; i < 2 * Size; ++i)
            node_[i] = value;
        Rebuild();
    }
    uint16_t Total() const { return node_[1]; }
    uint16_t Leaf(uint16_t symbol) const { return node_[Size + symbol]; }

    void Add(uint16_t symbol, uint16_t step, uint16_t limit) {
        for (uint16_t i = Size + symbol; i != 0; i >>= 1)
            node_[i] = static_cast<uint16_t>(node_[i] + step);
        if (node_[1] >= limit) Halve();
    }
    void Clear(uint16_t symbol) {
        const uint16_t value = node_[Size + symbol];
        for (uint16_t i = Size + symbol; i != 0; i >>= 1)
            node_[i] = static_cast<uint16_t>(node_[i] - value);
    }
    // The symbol whose cumulative range holds threshold; below is set to the
    // sum of the symbols before it.
    uint16_t Find(uint16_t threshold, uint16_t& below) const {
        uint16_t n = 2;
        below = 0;
        for (;;) {
            if (below + node_[n] <= threshold) below = static_cast<uint16_t>(below + node_[n++]);
            if (n >= Size) return static_cast<uint16_t>(n - Size);
            n <<= 1;
        }
    }
    // After an escape: symbols near the new one become a little more likely.
    void RaiseNeighbours(uint16_t symbol, uint16_t reach, uint16_t limit) {
        const uint16_t first = symbol < reach ? 0 : symbol - reach;
        const uint16_t end = symbol + reach >= Size - 1 ? Size - 1 : symbol + reach;
        for (uint16_t s = first; s < end; ++s)
            if (Leaf(s) != 0) Add(s, 1, limit);
    }

private:
    void Halve() {
        for (uint16_t i = Size; i < 2 * Size; ++i)
            if (node_[i] > 1) node_[i] >>= 1;
        Rebuild();
    }
    void Rebuild() {
        for (uint16_t i = Size - 1; i != 0; --i)
            node_[i] = static_cast<uint16_t>(node_[2 * i] + node_[2 * i + 1]);
    }
    std::array<uint16_t, 2 * Size> node_{};
};

// A tree of the symbols seen so far, its escape weight, and the uniform tree of
// those not seen yet.
template <uint16_t Size> struct TEscapedModel {
    TFrequencyTree<Size> Seen, Unseen;
    uint16_t Escape = 0;
    uint16_t Step = 0, Limit = 0, Cutoff = 0, Neighbours = 0;

    void Init(uint16_t step, uint16_t limit, uint16_t cutoff, uint16_t neighbours) {
        Seen.Init(0);
        Unseen.Init(1);
        Escape = Step = step;
        Limit = limit;
        Cutoff = cutoff;
        Neighbours = neighbours;
    }

    uint16_t Decode(THaArithDecoder& coder) {
        const uint16_t total = static_cast<uint16_t>(Seen.Total() + Escape);
        uint16_t threshold = coder.Threshold(total);
        uint16_t below = 0, symbol = 0;
        if (threshold >= Seen.Total()) {
            coder.Take(Seen.Total(), total, total);
            threshold = coder.Threshold(Unseen.Total());
            symbol = Unseen.Find(threshold, below);
            coder.Take(below, static_cast<uint16_t>(below + Unseen.Leaf(symbol)), Unseen.Total());
            Unseen.Clear(symbol);
            Escape = Unseen.Total() != 0 ? static_cast<uint16_t>(Escape + Step) : 0;
            Unseen.RaiseNeighbours(symbol, Neighbours, Limit);
        } else {
            symbol = Seen.Find(threshold, below);
            coder.Take(below, static_cast<uint16_t>(below + Seen.Leaf(symbol)), total);
        }
        Seen.Add(symbol, Step, Limit);
        if (Seen.Leaf(symbol) == Cutoff)
            Escape = static_cast<uint16_t>(Escape - (Step < Escape ? Step : Escape - 1));
        return symbol;
    }
};

class TAscDecoder {
public:
    TAscDecoder(const TCodecInput& input, const TCodecOutput& output, uint64_t limit)
        : coder_(input), window_(output, limit), limit_(limit) {
        chars_.Init(kCharStep, kMaxChar, kCharCutoff, kCharNeighbours);
        lengths_.Init(kLengthStep, kMaxLength, kLengthCutoff, kLengthNeighbours);
        for (auto& t : types_)
            t = {kTypeStep, kTypeStep};
        positions_.Init(0);
        positions_.Add(0, kPositionStep, kMaxPosition);
    }

    THaResult Run() {
        const THaResult r = DecodeSymbols();
        return window_.Flush() ? r : THaResult::OutputFailed;
    }

private:
    enum class TStep { Literal, Match, End };
    TStep DecodeType();
    uint16_t DecodePosition();
    uint16_t DecodeLength();
    void CountCoded(uint16_t n) {
        coded_ = static_cast<uint16_t>(coded_ + n > kPositions ? kPositions : coded_ + n);
    }

    THaResult DecodeSymbols();

    THaArithDecoder coder_;
    TOutWindow window_;
    uint64_t limit_;
    uint64_t produced_ = 0;
    TEscapedModel<kCharCodes> chars_;
    TEscapedModel<kLengthCodes> lengths_;
    TFrequencyTree<kPositionCodes> positions_;
    std::array<std::array<uint16_t, 2>, kTypeContexts> types_{};
    int typeContext_ = 0;
    uint16_t coded_ = 0;       // output so far, up to the window: bounds the positions
    uint16_t positionMax_ = 1; // positions below it have their bit counts enabled
    uint16_t positionCodes_ = 1;
};

// Literal, match or end, in the binary model the last two decisions select.
TAscDecoder::TStep TAscDecoder::DecodeType() {
    std::array<uint16_t, 2>& t = types_[typeContext_];
    const uint16_t both = static_cast<uint16_t>(t[0] + t[1]);
    const uint16_t threshold = coder_.Threshold(static_cast<uint16_t>(both + 1));
    TStep step = TStep::End;
    if (t[0] > threshold) {
        coder_.Take(0, t[0], static_cast<uint16_t>(both + 1));
        t[0] = static_cast<uint16_t>(t[0] + kTypeStep);
        step = TStep::Literal;
    } else if (both > threshold) {
        coder_.Take(t[0], both, static_cast<uint16_t>(both + 1));
        t[1] = static_cast<uint16_t>(t[1] + kTypeStep);
        step = TStep::Match;
    } else {
        coder_.Take(both, static_cast<uint16_t>(both + 1), static_cast<uint16_t>(both + 1));
        return step;
    }
    if (both >= kMaxType)
        for (uint16_t& v : t)
            v = v >> 1 == 0 ? 1 : static_cast<uint16_t>(v >> 1);
    typeContext_ = ((typeContext_ << 1) | (step == TStep::Match ? 1 : 0)) & (kTypeContexts - 1);
    return step;
}

// The distance less one: its bit count, then the bits below the top one.
uint16_t TAscDecoder::DecodePosition() {
    while (coded_ > positionMax_) {
        positions_.Add(positionCodes_++, kPositionStep, kMaxPosition);
        positionMax_ = static_cast<uint16_t>(positionMax_ << 1);
    }
    uint16_t below = 0;
    const uint16_t bits = positions_.Find(coder_.Threshold(positions_.Total()), below);
    coder_.Take(below, static_cast<uint16_t>(below + positions_.Leaf(bits)), positions_.Total());
    positions_.Add(bits, kPositionStep, kMaxPosition);
    if (bits <= 1) return bits;
    const uint16_t top = static_cast<uint16_t>(1u << (bits - 1));
    // The widest bit count covers only the output there is so far.
    const uint16_t span = top == positionMax_ >> 1 ? static_cast<uint16_t>(coded_ - top) : top;
    const uint16_t low = coder_.Threshold(span);
    coder_.Take(low, static_cast<uint16_t>(low + 1), span);
    return static_cast<uint16_t>(top + low);
}

uint16_t TAscDecoder::DecodeLength() {
    uint16_t code = lengths_.Decode(coder_);
    if (code == kShortLengths - 1) {
        code = kLongestLengthCode;
    } else if (code >= kShortLengths) {
        const uint16_t step = coder_.Threshold(kLongLengthSteps);
        coder_.Take(step, static_cast<uint16_t>(step + 1), kLongLengthSteps);
        code = static_cast<uint16_t>(((code - kShortLengths) << kLongLengthBits) + step +
                                     kShortLengths - 1);
    }
    return static_cast<uint16_t>(code + kMinMatch);
}

THaResult TAscDecoder::DecodeSymbols() {
    for (;;) {
        const TStep step = DecodeType();
        if (coder_.Broken()) return THaResult::BadData;
        if (coder_.RanDry()) return THaResult::Truncated;
        if (step == TStep::End) return THaResult::Done;
        if (step == TStep::Literal) {
            const uint16_t c = chars_.Decode(coder_);
            if (coder_.Broken()) return THaResult::BadData;
            if (produced_ == limit_) return THaResult::TooLong;
            window_.Put(static_cast<uint8_t>(c));
            ++produced_;
            CountCoded(1);
        } else {
            const uint16_t position = DecodePosition();
            const uint16_t length = DecodeLength();
            if (coder_.Broken() || position >= produced_) return THaResult::BadData;
            if (limit_ - produced_ < length) return THaResult::TooLong;
            window_.CopyMatch(position + 1u, length);
            produced_ += length;
            CountCoded(length);
        }
        if (window_.Failed()) return THaResult::OutputFailed;
    }
}

} // namespace

THaResult DecodeHaAsc(const TCodecInput& input, const TCodecOutput& output, uint64_t limit) {
    TAscDecoder decoder(input, output, limit);
    return decoder.Run();
}

} // namespace vro
