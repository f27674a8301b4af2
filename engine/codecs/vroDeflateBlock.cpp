// Block coding for the deflate encoder (RFC 1951 3.2.3 - 3.2.7). A block's cost
// is counted exactly in bits for each of the three block types before one is
// written, so the choice is never a guess. Bits go into a 64-bit buffer that is
// emptied into the byte buffer after every symbol: a length/distance pair is at
// most 48 bits, which fits beside the up to 7 bits left over.
#include "engine/codecs/vroDeflateBlock.h"

#include <algorithm>
#include <cstring>

#include "engine/codecs/vroHuffmanBuild.h"

namespace vro {

namespace {

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kMaxPrecodeLength = 7;
constexpr int kPrecodeSymbols = 19;
// Precode lengths are sent in this order, which is why the trim before the header counts unused
// symbols from the end of this array rather than from symbol 18.
constexpr uint8_t kPrecodeOrder[kPrecodeSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
// Only the repeat symbols carry extra bits: 16 takes 2 (3-6 copies), 17 takes 3 (3-10 zeros) and
// 18 takes 7 (11-138 zeros).
constexpr uint8_t kPrecodeExtra[kPrecodeSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by kLengthIndex of length minus 3: length 13 is stored as 10, whose index is 9, so base
// 10 leaves 1 extra bit holding 0; index 28 (base 255) is length 258 with no extra bits.
constexpr uint8_t kLengthBase[29] = {0,  1,  2,  3,   4,   5,   6,   7,   8,  10,
                                     12, 14, 16, 20,  24,  28,  32,  40,  48, 56,
                                     64, 80, 96, 112, 128, 160, 192, 224, 255}; // minus 3
// DistanceCode picks the index: distance 100 gives d 99, top bit 6 and next bit 1, so code 13,
// base 97, and 3 is sent in its 5 extra bits.
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// A stored block's LEN field is 16 bits, so larger stored data is split into pieces of this size.
constexpr size_t kMaxStoredSize = 65535;
// Worst case bytes of one coded symbol (48 bits) and of a dynamic header.
constexpr size_t kMaxSymbolBytes = 6;
// Covers the largest dynamic header: 74 bits of fields and precode lengths plus at most 316 runs
// of 14 bits each, about 563 bytes.
constexpr size_t kMaxHeaderBytes = 1024;

// A stored block's cost in bits, starting bitOffset bits into a byte.
uint64_t StoredBits(size_t size, unsigned bitOffset) {
    // Zero bytes still cost one empty block, as WriteStored writes one.
    const size_t blocks = std::max<size_t>(1, (size + kMaxStoredSize - 1) / kMaxStoredSize);
    // The first header's 3 bits plus padding to the next byte: at offset 5 that is 3 bits, at
    // offset 6 it is 10; later pieces start aligned, so their headers cost a full byte each.
    const uint64_t firstHeader = (bitOffset + 3 + 7) / 8 * 8 - bitOffset;
    return firstHeader + (blocks - 1) * 8 + blocks * 32 + uint64_t{size} * 8;
}

// The code lengths of both codes as the header sends them: runs of zeros become
// 17/18, runs of a repeated length become the length and then 16s. Runs may cross
// from the literal/length lengths into the distance lengths.
struct TPrecodeRun {
    uint8_t symbol;
    uint8_t extra;
};

// Returns the number of runs written and adds each run's symbol to freq, which the precode is then
// built from.
int RunLengthCode(const uint8_t* lengths, int count, TPrecodeRun* runs,
                  std::array<uint32_t, kPrecodeSymbols>& freq) {
    int n = 0;
    const auto add = [&](int symbol, int extra) {
        runs[n++] = {static_cast<uint8_t>(symbol), static_cast<uint8_t>(extra)};
        ++freq[symbol];
    };
    for (int i = 0; i < count;) {
        const uint8_t len = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == len)
            ++run;
        i += run;
        if (len == 0) {
            // A zero run of 150 becomes 18 with 138 (extra 127) and then 18 with 12 (extra 1); a
            // remainder of 1 or 2 zeros falls through to the literal loop below.
            for (; run >= 11; run -= std::min(run, 138))
                add(18, std::min(run, 138) - 11);
            if (run >= 3) add(17, run - 3), run = 0;
        } else {
            // A nonzero length is sent once before 16 can repeat it: nine 5s become 5, 16 with six
            // copies, then 5 and 5.
            add(len, 0), --run;
            for (; run >= 3; run -= std::min(run, 6))
                add(16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run)
            add(len, 0);
    }
    return n;
}

// Exact bit cost of the block's data under the given lengths, including the length and distance
// extra bits.
uint64_t DataBits(const TBlockSymbols& block, const uint8_t* litLenLengths,
                  const uint8_t* distLengths) {
    uint64_t bits = 0;
    for (int s = 0; s < kLitLenSymbols; ++s)
        bits += uint64_t{block.litLenFreq[s]} * litLenLengths[s];
    for (int i = 0; i < 29; ++i)
        bits += uint64_t{block.litLenFreq[257 + i]} * kLengthExtra[i];
    for (int d = 0; d < kDistSymbols; ++d)
        bits += uint64_t{block.distFreq[d]} * (distLengths[d] + kDistExtra[d]);
    return bits + litLenLengths[256]; // the end-of-block code, not in the counts
}

} // namespace

struct TBlockWriter::TCodes {
    // Sized for the fixed code's 288 and 32 symbols; dynamic codes use only the first 286 and 30.
    std::array<uint8_t, 288> litLenLengths{};
    std::array<uint16_t, 288> litLenCodes{};
    std::array<uint8_t, 32> distLengths{};
    std::array<uint16_t, 32> distCodes{};

    void Assign() {
        BuildCanonicalCodes(litLenLengths.data(), 288, litLenCodes.data());
        BuildCanonicalCodes(distLengths.data(), 32, distCodes.data());
    }
};

namespace {

const auto& FixedCodes() {
    // Built once on first use; a function-local static is initialised safely even under concurrent
    // first calls.
    static const auto codes = [] {
        TBlockWriter::TCodes c;
        for (int s = 0; s < 288; ++s)
            c.litLenLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        c.distLengths.fill(5);
        c.Assign();
        return c;
    }();
    return codes;
}

} // namespace

// The symbol entries themselves are left in place; resetting count is enough, since only the first
// count entries are read.
void TBlockSymbols::Clear() {
    count = 0;
    rawBytes = 0;
    litLenFreq.fill(0);
    distFreq.fill(0);
}

void TBlockWriter::FlushBits() {
    // Writes all eight bytes but advances only past whole ones, so the partial byte stays in bits_
    // and is written again by the next flush; Reserve keeps those eight bytes of room.
    std::memcpy(buffer_.data() + used_, &bits_, sizeof bits_); // little-endian hosts
    used_ += bitCount_ / 8;
    bits_ >>= bitCount_ & ~7u;
    bitCount_ &= 7;
}

void TBlockWriter::Reserve(size_t bytes) {
    if (buffer_.size() < used_ + bytes + sizeof bits_) buffer_.resize(used_ + bytes + sizeof bits_);
}

void TBlockWriter::HandOver() {
    // After a refusal, output is not called again, while bytesOut_ still grows by the bytes
    // dropped.
    if (used_ && !failed_) failed_ = !output_(buffer_.data(), used_);
    bytesOut_ += used_;
    used_ = 0;
}

void TBlockWriter::WriteStored(const uint8_t* data, size_t size, bool last) {
    // A do-while, so that size 0 still writes one empty block.
    do {
        const size_t piece = std::min(size, kMaxStoredSize);
        Reserve(piece + 8);
        Put(last && piece == size, 1);
        Put(0, 2);
        // Skips to the byte boundary; the padding bits are zero because bits_ holds nothing above
        // bitCount_.
        bitCount_ = (bitCount_ + 7) & ~7u;
        // LEN in the low half and its complement NLEN in the high half: a piece of 5 gives
        // 0xFFFA0005.
        Put(static_cast<uint32_t>(piece | (~piece & 0xFFFF) << 16), 32);
        // Leaves bitCount_ at 0, so the copied data starts on a byte boundary.
        FlushBits();
        std::memcpy(buffer_.data() + used_, data, piece);
        used_ += piece;
        data += piece;
        size -= piece;
    } while (size);
    HandOver();
}

void TBlockWriter::WriteSymbols(const TBlockSymbols& block, const TCodes& codes) {
    for (size_t i = 0; i < block.count; ++i) {
        const uint32_t symbol = block.symbols[i];
        // A match entry has a distance of at least 1 in bits 8 and up, so every entry below 256 is
        // a literal.
        if (symbol < 256) {
            Put(codes.litLenCodes[symbol], codes.litLenLengths[symbol]);
        } else {
            const unsigned length = symbol & 0xFF, distance = symbol >> 8;
            const unsigned li = kLengthIndex[length], dc = DistanceCode(distance);
            Put(codes.litLenCodes[257 + li], codes.litLenLengths[257 + li]);
            Put(length - kLengthBase[li], kLengthExtra[li]);
            Put(codes.distCodes[dc], codes.distLengths[dc]);
            Put(distance - kDistBase[dc], kDistExtra[dc]);
        }
        // Flushing after each symbol keeps bits_ at no more than 7 + 48 bits.
        FlushBits();
    }
    Put(codes.litLenCodes[256], codes.litLenLengths[256]);
    FlushBits();
}

bool TBlockWriter::WriteBlock(const TBlockSymbols& block, const uint8_t* raw, bool last) {
    TCodes dynamic;
    std::array<uint32_t, kLitLenSymbols> litLenFreq = block.litLenFreq;
    // The end-of-block code is not counted in the block, yet it must get a code.
    litLenFreq[256] = 1;
    BuildLimitedLengths(litLenFreq.data(), kLitLenSymbols, kMaxCodeLength,
                        dynamic.litLenLengths.data());
    BuildLimitedLengths(block.distFreq.data(), kDistSymbols, kMaxCodeLength,
                        dynamic.distLengths.data());
    int litLenCount = kLitLenSymbols, distCount = kDistSymbols;
    // This never drops below 257, because symbol 256 always has a length.
    while (!dynamic.litLenLengths[litLenCount - 1])
        --litLenCount; // symbol 256 always has a code
    // At least one distance length is sent, as HDIST holds the count minus 1.
    while (distCount > 1 && !dynamic.distLengths[distCount - 1])
        --distCount;

    std::array<uint8_t, kLitLenSymbols + kDistSymbols> allLengths;
    std::copy_n(dynamic.litLenLengths.begin(), litLenCount, allLengths.begin());
    std::copy_n(dynamic.distLengths.begin(), distCount, allLengths.begin() + litLenCount);
    std::array<TPrecodeRun, kLitLenSymbols + kDistSymbols> runs;
    std::array<uint32_t, kPrecodeSymbols> precodeFreq{};
    const int runCount =
        RunLengthCode(allLengths.data(), litLenCount + distCount, runs.data(), precodeFreq);
    std::array<uint8_t, kPrecodeSymbols> precodeLengths;
    std::array<uint16_t, kPrecodeSymbols> precodeCodes{};
    BuildLimitedLengths(precodeFreq.data(), kPrecodeSymbols, kMaxPrecodeLength,
                        precodeLengths.data());
    BuildCanonicalCodes(precodeLengths.data(), kPrecodeSymbols, precodeCodes.data());
    int precodeCount = kPrecodeSymbols;
    while (precodeCount > 4 && !precodeLengths[kPrecodeOrder[precodeCount - 1]])
        --precodeCount;

    uint64_t headerBits = 3 + 5 + 5 + 4 + 3 * precodeCount;
    for (int s = 0; s < kPrecodeSymbols; ++s)
        headerBits += uint64_t{precodeFreq[s]} * (precodeLengths[s] + kPrecodeExtra[s]);
    const uint64_t dynamicBits =
        headerBits + DataBits(block, dynamic.litLenLengths.data(), dynamic.distLengths.data());
    const TCodes& fixed = FixedCodes();
    const uint64_t fixedBits =
        3 + DataBits(block, fixed.litLenLengths.data(), fixed.distLengths.data());
    // Stored output wins ties, and bitCount_ supplies the padding the first stored header would
    // need.
    if (raw && StoredBits(block.rawBytes, bitCount_) <= std::min(dynamicBits, fixedBits)) {
        WriteStored(raw, block.rawBytes, last);
        return true;
    }

    Reserve(block.count * kMaxSymbolBytes + kMaxHeaderBytes);
    Put(last, 1);
    // Fixed codes win ties with dynamic ones, since they need no table.
    if (fixedBits <= dynamicBits) {
        Put(1, 2);
        WriteSymbols(block, fixed);
    } else {
        Put(2, 2);
        Put(litLenCount - 257, 5);
        Put(distCount - 1, 5);
        Put(precodeCount - 4, 4);
        FlushBits();
        for (int i = 0; i < precodeCount; ++i) {
            Put(precodeLengths[kPrecodeOrder[i]], 3);
            FlushBits();
        }
        for (int i = 0; i < runCount; ++i) {
            const TPrecodeRun run = runs[i];
            Put(precodeCodes[run.symbol], precodeLengths[run.symbol]);
            Put(run.extra, kPrecodeExtra[run.symbol]);
            FlushBits();
        }
        // The codewords are needed only when the dynamic form is written, so they are assigned
        // here.
        dynamic.Assign();
        WriteSymbols(block, dynamic);
    }
    HandOver();
    // False tells the caller the block went out coded rather than stored.
    return false;
}

bool TBlockWriter::Finish() {
    // Even an empty buffer needs eight bytes of room for FlushBits' full-word store.
    Reserve(sizeof bits_);
    // Pads the last byte with zero bits so that it counts as whole.
    bitCount_ = (bitCount_ + 7) & ~7u;
    FlushBits();
    HandOver();
    return !failed_;
}

} // namespace vro
