/*
 * Encodes LZX frames, each as one verbatim block, keeping matching state between frames so a
 * block's matches can reach into earlier frames. EncodeFrame appends the frame to the history and
 * clears the per-block symbols and counts. Parse then picks literals and matches using hash
 * chains, the three recent distances and one step of lazy evaluation. WriteBlock builds the codes
 * from the counts and emits the block. The history, hash chains, recent distances and the previous
 * block's code lengths all carry over, because each block's tree lengths are sent as deltas from
 * the last block's, so frames must reach one encoder in stream order.
 */
#include "extlibs/cabinet/LzxEncoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/codecs/vroHuffmanBuild.h"

namespace cabinet {

namespace {

constexpr int kLiterals = 256;
constexpr unsigned kMinMatch = 2, kMaxMatch = 257;
// Headers 0-6 stand for lengths 2-8. Longer matches add a length-tree symbol of length - 9, so the
// largest, 257, gives 248, the last of the 249 length symbols.
constexpr unsigned kPrimaryLengths = 7; // length headers 0-6; 7 says "see the length tree"
constexpr int kLengthSymbols = 249;
constexpr int kPretreeSymbols = 20;
constexpr int kMaxCodeLength = 16, kMaxPretreeLength = 15;
constexpr uint32_t kBlockVerbatim = 1;
constexpr int kSlotCount = 51;

// Footer bits of each position slot: 0,0,0,0,1,1,2,2,...,16,16, then 17.
constexpr std::array<uint8_t, kSlotCount> kExtraBits = [] {
    std::array<uint8_t, kSlotCount> bits{};
    // The min caps the footer at 17 bits from slot 36 on; slots 0-3 have no footer.
    for (int i = 4; i < kSlotCount; ++i)
        bits[i] = static_cast<uint8_t>(std::min((i - 2) / 2, 17));
    return bits;
}();
// The smallest formatted offset (distance + 2) of each slot.
constexpr std::array<uint32_t, kSlotCount> kPositionBase = [] {
    std::array<uint32_t, kSlotCount> base{};
    // Each base is the previous base plus the count of offsets the previous slot covers, giving 0,
    // 1, 2, 3, 4, 6, 8, 12, and so on. For example, slot 4 covers 4-5 with one footer bit.
    for (int i = 1; i < kSlotCount; ++i)
        base[i] = base[i - 1] + (1u << kExtraBits[i - 1]);
    return base;
}();

// Position slots of a window: the first slot whose base reaches the window.
int SlotsFor(int windowBits) {
    // For example, a 15-bit window has 30 slots, so the main tree has 256 + 8 * 30 = 496 symbols.
    return windowBits == 21 ? 50 : windowBits == 20 ? 42 : 2 * windowBits;
}

// upper_bound minus one finds the last slot whose base is at most formatted. For example,
// formatted 7 lands on base 8 at index 6, so it falls in slot 5 with footer 7 - 6 = 1.
unsigned SlotOf(uint32_t formatted) {
    return static_cast<unsigned>(
        std::upper_bound(kPositionBase.begin(), kPositionBase.end(), formatted) -
        kPositionBase.begin() - 1);
}

// The matcher's effort: candidates tried, a length that ends the search, and
// the length below which the next position is looked at before deciding.
constexpr unsigned kChainLimit = 32, kNiceLength = 96, kLazyBelow = 32;
constexpr int kHashBits = 16;

// Bits into 16-bit little-endian words, most significant bit first.
class TBitWriter {
public:
    explicit TBitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Full 16-bit words leave low byte first, holding their earliest bits highest. Fewer than 16
    // bits are ever pending, so at most 33 bits sit in the accumulator.
    void Put(uint32_t value, unsigned count) { // count <= 17
        acc_ = acc_ << count | value;
        bits_ += count;
        while (bits_ >= 16) {
            bits_ -= 16;
            const auto word = static_cast<uint16_t>(acc_ >> bits_);
            out_.push_back(static_cast<uint8_t>(word));
            out_.push_back(static_cast<uint8_t>(word >> 8));
        }
        // Keeps only the bits not yet written, so the accumulator never grows past them.
        acc_ &= (uint64_t{1} << bits_) - 1;
    }
    void Align() {
        // Pads with zero bits to the next 16-bit boundary, and does nothing when already there.
        if (bits_) Put(0, 16 - bits_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// A code's lengths and its canonical codewords, most significant bit first.
struct TCode {
    std::vector<uint8_t> Lengths;
    std::vector<uint16_t> Codes;

    TCode(const std::vector<uint32_t>& freq, int maxLength)
        : Lengths(freq.size()), Codes(freq.size()) {
        const int n = static_cast<int>(freq.size());
        vro::BuildLimitedLengths(freq.data(), n, maxLength, Lengths.data());
        vro::BuildCanonicalCodes(Lengths.data(), n, Codes.data());
        for (int s = 0; s < n; ++s) { // the builder gives them reversed
            uint16_t reversed = 0;
            for (int b = 0; b < Lengths[s]; ++b)
                reversed = static_cast<uint16_t>(reversed << 1 | ((Codes[s] >> b) & 1));
            Codes[s] = reversed;
        }
    }
    void Put(TBitWriter& bits, int symbol) const { bits.Put(Codes[symbol], Lengths[symbol]); }
};

// Sends lengths[first, last) as deltas of previous[] through a pretree: 0-16
// is (previous - new) mod 17, 17 and 18 are runs of 4-19 and 20-51 zeros.
void WriteLengths(TBitWriter& bits, const std::vector<uint8_t>& lengths,
                  const std::vector<uint8_t>& previous, int first, int last) {
    struct TItem {
        uint8_t Symbol, Extra;
    };
    std::vector<TItem> items;
    std::vector<uint32_t> freq(kPretreeSymbols);
    for (int i = first; i < last;) {
        int zeros = 0;
        while (i + zeros < last && lengths[i + zeros] == 0)
            ++zeros;
        // A delta symbol. For example, previous 5 and new 3 give (5 + 17 - 3) % 17 = 2.
        TItem item{static_cast<uint8_t>((previous[i] + 17 - lengths[i]) % 17), 0};
        int step = 1;
        // Runs of 20 or more zeros take symbol 18, and runs of 4 to 19 take symbol 17. For
        // example, 60 zeros become {18, 31} covering 51, then {17, 5} covering 9.
        if (zeros >= 20)
            step = std::min(zeros, 51), item = {18, static_cast<uint8_t>(step - 20)};
        else if (zeros >= 4)
            step = std::min(zeros, 19), item = {17, static_cast<uint8_t>(step - 4)};
        items.push_back(item);
        ++freq[item.Symbol];
        i += step;
    }
    const TCode pretree(freq, kMaxPretreeLength);
    // Each pretree length goes out in 4 bits, which the 15-bit limit on the pretree allows.
    for (int s = 0; s < kPretreeSymbols; ++s)
        bits.Put(pretree.Lengths[s], 4);
    for (const TItem& item : items) {
        pretree.Put(bits, item.Symbol);
        if (item.Symbol == 17) bits.Put(item.Extra, 4);
        if (item.Symbol == 18) bits.Put(item.Extra, 5);
    }
}

} // namespace

// prev_ is indexed by position modulo the window, a power of two, so chain links older than a
// window get overwritten. Matching rejects those by their distance.
TLzxEncoder::TLzxEncoder(int windowBits)
    : windowSize_(1u << windowBits), maxDistance_(windowSize_ - 3),
      mainSymbols_(kLiterals + 8 * SlotsFor(windowBits)), head_(size_t{1} << kHashBits),
      prev_(windowSize_), mainFreq_(static_cast<size_t>(mainSymbols_)), lengthFreq_(kLengthSymbols),
      mainLengths_(static_cast<size_t>(mainSymbols_)), lengthLengths_(kLengthSymbols) {}

// ---------------------------------------------------------------------------
// Matching

void TLzxEncoder::Append(std::span<const uint8_t> frame) {
    // Keep one window before the frame; dropping in window-sized steps keeps
    // the copying to about one byte per byte of input.
    if (history_.size() + frame.size() > 2 * size_t{windowSize_}) {
        // This runs once history and frame exceed two windows. With frames of at most one window,
        // the history is then over one window long, so drop is positive. For example, a 32768
        // window with 65536 bytes of history and a 32768-byte frame drops 32768.
        const size_t drop = history_.size() - windowSize_;
        history_.erase(history_.begin(), history_.begin() + static_cast<ptrdiff_t>(drop));
        // historyBase_ is the stream position of history_[0]. Every position in the matcher is a
        // stream offset, and subtracting historyBase_ gives its index in history_.
        historyBase_ += drop;
    }
    history_.insert(history_.end(), frame.begin(), frame.end());
    streamSize_ += frame.size();
}

void TLzxEncoder::Insert(uint64_t at) {
    const uint8_t* p = &history_[at - historyBase_];
    const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    const uint32_t h = (key * 0x9E3779B1u) >> (32 - kHashBits);
    prev_[at & (windowSize_ - 1)] = head_[h];
    // The head stores the position plus one, so 0 marks an empty bucket or the end of a chain.
    head_[h] = static_cast<uint32_t>(at + 1);
}

unsigned TLzxEncoder::MatchAt(uint64_t at, uint64_t from, unsigned limit) const {
    const uint8_t* a = &history_[at - historyBase_];
    const uint8_t* b = &history_[from - historyBase_];
    unsigned n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

unsigned TLzxEncoder::LongestMatch(uint64_t at, uint64_t end, uint32_t& distance) const {
    const unsigned limit = static_cast<unsigned>(std::min<uint64_t>(kMaxMatch, end - at));
    // Fewer than three bytes left can't start a match.
    if (limit < 3) return 0;
    const uint8_t* p = &history_[at - historyBase_];
    const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    uint32_t link = head_[(key * 0x9E3779B1u) >> (32 - kHashBits)];
    unsigned best = 0;
    for (unsigned tries = 0; link != 0 && tries < kChainLimit; ++tries) {
        const uint64_t from = link - 1;
        // A candidate at or after the current position comes from a prev_ slot reused by a newer
        // position. Anything beyond maxDistance_ or before the kept history ends the chain too,
        // since links only grow older.
        if (from >= at || at - from > maxDistance_ || from < historyBase_) break;
        const unsigned n = MatchAt(at, from, limit);
        if (n > best) {
            best = n;
            distance = static_cast<uint32_t>(at - from);
            if (n >= std::min(limit, kNiceLength)) break;
        }
        link = prev_[from & (windowSize_ - 1)];
    }
    // Two-byte matches are never emitted, although kMinMatch allows them.
    return best >= 3 ? best : 0;
}

// The longest match at one of the three recent distances, which cost no footer.
unsigned TLzxEncoder::RepeatMatch(uint64_t at, uint64_t end, uint32_t& distance) const {
    const unsigned limit = static_cast<unsigned>(std::min<uint64_t>(kMaxMatch, end - at));
    unsigned best = 0;
    for (const uint32_t d : repeats_) {
        // Skips a distance that would reach before the stream's start or into bytes already
        // dropped from the history.
        if (d > at || at - d < historyBase_) continue;
        const unsigned n = MatchAt(at, at - d, limit);
        // Only a strictly longer match replaces the best, so on a tie the earlier, cheaper recent
        // slot wins.
        if (n > best) best = n, distance = d;
    }
    return best >= 3 ? best : 0;
}

void TLzxEncoder::Parse(uint64_t start, uint64_t end) {
    uint64_t inserted = start;
    // Strings need three bytes; the last two of the stream wait for the next frame.
    const auto insertUpTo = [&](uint64_t to) {
        for (; inserted < to && inserted + 3 <= streamSize_; ++inserted)
            Insert(inserted);
    };
    // The frame's first strings could not be entered while the frame before it
    // was encoded; they are entered now.
    for (uint64_t p = start >= 2 ? start - 2 : 0; p < start; ++p)
        if (p >= historyBase_ && p + 3 <= streamSize_) Insert(p);
    uint64_t at = start;
    while (at < end) {
        uint32_t distance = 0, repeat = 0, next = 0;
        unsigned length = LongestMatch(at, end, distance);
        const unsigned repeatLength = RepeatMatch(at, end, repeat);
        // A recent distance is taken even at equal length, because it needs no footer.
        if (repeatLength >= length && repeatLength > 0) length = repeatLength, distance = repeat;
        // Enters the current position first, so the lazy look at at + 1 can find a match against
        // it.
        insertUpTo(at + 1);
        // Lazy step: a shorter match is dropped for a literal when the next position's chain match
        // is strictly longer. For example, 4 here and 6 next gives a literal, then the 6 at the
        // next position. Recent distances aren't checked at the next position.
        if (length > 0 && length < kLazyBelow && at + 1 < end &&
            LongestMatch(at + 1, end, next) > length) {
            Literal(history_[at - historyBase_]);
            ++at;
            continue;
        }
        if (length == 0) {
            Literal(history_[at - historyBase_]);
            ++at;
            continue;
        }
        Match(distance, length);
        at += length;
        // Every position a match covers is entered, so later matches can start inside it.
        insertUpTo(at);
    }
}

// ---------------------------------------------------------------------------
// Coding

void TLzxEncoder::Literal(uint8_t c) {
    // A Length of -1 means the symbol has no length-tree part.
    symbols_.push_back({c, -1, 0, 0});
    ++mainFreq_[c];
}

void TLzxEncoder::Match(uint32_t distance, unsigned length) {
    TSymbol s{0, -1, 0, 0};
    unsigned slot;
    if (distance == repeats_[0]) {
        slot = 0;
    } else if (distance == repeats_[1]) {
        slot = 1;
        // Using a recent distance moves it to the front, so a second use costs slot 0.
        std::swap(repeats_[0], repeats_[1]);
    } else if (distance == repeats_[2]) {
        slot = 2;
        std::swap(repeats_[0], repeats_[2]);
    } else {
        const uint32_t formatted = distance + 2;
        slot = SlotOf(formatted);
        s.FooterBits = kExtraBits[slot];
        s.Footer = formatted - kPositionBase[slot];
        // A new distance pushes the three recent ones down and drops the oldest.
        repeats_[2] = repeats_[1], repeats_[1] = repeats_[0], repeats_[0] = distance;
    }
    // For example, length 5 gives header 3. Length 20 gives header 7 with length symbol 11.
    const unsigned header = std::min(length - kMinMatch, kPrimaryLengths);
    if (header == kPrimaryLengths) {
        s.Length = static_cast<int16_t>(length - kMinMatch - kPrimaryLengths);
        ++lengthFreq_[static_cast<size_t>(s.Length)];
    }
    // For example, slot 5 with header 3 is main symbol 256 + 40 + 3 = 299.
    s.Main = static_cast<uint16_t>(kLiterals + slot * 8 + header);
    ++mainFreq_[s.Main];
    symbols_.push_back(s);
}

void TLzxEncoder::WriteBlock(uint32_t size, std::vector<uint8_t>& out) {
    TBitWriter bits(out);
    if (!started_) {
        // The translation flag comes once, at the start of the stream, not in every block.
        bits.Put(0, 1); // no x86 call translation
        started_ = true;
    }
    bits.Put(kBlockVerbatim, 3);
    // The block size is 24 bits, sent as 16 then 8 because Put takes at most 17 bits at a time.
    bits.Put(size >> 8, 16);
    bits.Put(size & 0xFF, 8);
    const TCode main(mainFreq_, kMaxCodeLength);
    const TCode lengths(lengthFreq_, kMaxCodeLength);
    // The main tree's lengths go in two runs, literals and then match symbols, each with its own
    // pretree; the length tree follows.
    WriteLengths(bits, main.Lengths, mainLengths_, 0, kLiterals);
    WriteLengths(bits, main.Lengths, mainLengths_, kLiterals, mainSymbols_);
    WriteLengths(bits, lengths.Lengths, lengthLengths_, 0, kLengthSymbols);
    for (const TSymbol& s : symbols_) {
        main.Put(bits, s.Main);
        if (s.Length >= 0) lengths.Put(bits, s.Length);
        if (s.FooterBits) bits.Put(s.Footer, s.FooterBits);
    }
    // Each block ends on a 16-bit boundary, so the next frame's block starts on a whole word.
    bits.Align();
    // These become the reference for the next block's deltas. Before the first block they are the
    // zeros the constructor fills in.
    mainLengths_ = main.Lengths;
    lengthLengths_ = lengths.Lengths;
}

void TLzxEncoder::EncodeFrame(std::span<const uint8_t> frame, std::vector<uint8_t>& out) {
    // The stream position of the frame's first byte, taken before Append moves streamSize_.
    const uint64_t start = streamSize_;
    Append(frame);
    // Symbols and counts belong to one block, so they are cleared before every frame. The history,
    // chains and recent distances are left as they are.
    symbols_.clear();
    std::fill(mainFreq_.begin(), mainFreq_.end(), 0);
    std::fill(lengthFreq_.begin(), lengthFreq_.end(), 0);
    Parse(start, streamSize_);
    WriteBlock(static_cast<uint32_t>(frame.size()), out);
}

} // namespace cabinet
