// The block layer of the deflate encoder: the symbols of one block as the match
// finder hands them over, and their coding into RFC 1951 blocks. Each block is
// written as whichever of stored, fixed-code and dynamic-code is smallest.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/codecs/vroCodec.h"

namespace vro {

inline constexpr unsigned kDeflateMinMatch = 3;
inline constexpr unsigned kDeflateMaxMatch = 258;
inline constexpr int kLitLenSymbols = 286; // 0-255 literals, 256 end of block, 257-285 lengths
inline constexpr int kDistSymbols = 30;

// Length code index (0-28, for symbols 257-285) of each match length minus 3.
inline constexpr std::array<uint8_t, 256> kLengthIndex = [] {
    constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<uint8_t, 256> index{};
    unsigned length = 0;
    for (uint8_t code = 0; code < 28; ++code)
        for (unsigned i = 0; i < (1u << extra[code]); ++i)
            index[length++] = code;
    index[255] = 28; // 258 has a code of its own
    return index;
}();

// Distance code (0-29) of a distance of 1 to 32768.
inline unsigned DistanceCode(unsigned distance) {
    const unsigned d = distance - 1;
    if (d < 4) return d;
    const unsigned top = 31 - std::countl_zero(d);
    return 2 * top + ((d >> (top - 1)) & 1);
}

// The symbols of the block being gathered with their frequencies. Entries are
// the literal byte (distance 0) or distance << 8 | (length - 3).
struct TBlockSymbols {
    // As many symbols as a block of the classic encoder at its default memory
    // size holds; smaller blocks follow changing data more closely but pay for
    // more code tables.
    static constexpr size_t kCapacity = 16383;

    std::vector<uint32_t> symbols = std::vector<uint32_t>(kCapacity);
    size_t count = 0;
    size_t rawBytes = 0; // input bytes the symbols stand for
    std::array<uint32_t, kLitLenSymbols> litLenFreq{};
    std::array<uint32_t, kDistSymbols> distFreq{};

    bool Full() const { return count == kCapacity; }
    void Literal(uint8_t c) {
        symbols[count++] = c;
        ++litLenFreq[c];
        ++rawBytes;
    }
    void Match(unsigned distance, unsigned length) {
        symbols[count++] = distance << 8 | (length - kDeflateMinMatch);
        ++litLenFreq[257 + kLengthIndex[length - kDeflateMinMatch]];
        ++distFreq[DistanceCode(distance)];
        rawBytes += length;
    }
    void Clear();
};

// Writes blocks to a growing buffer and hands whole bytes to the output after
// each block. Once the output refuses a piece, everything after it is dropped.
class TBlockWriter {
public:
    explicit TBlockWriter(const TCodecOutput& output) : output_(output) {}

    // raw: the block's input bytes, or nullptr when they are no longer at hand
    // (a stored block is then not considered). True when the block went out stored.
    bool WriteBlock(const TBlockSymbols& block, const uint8_t* raw, bool last);
    // Stored blocks only (as many as the size needs; one empty block for 0 bytes).
    void WriteStored(const uint8_t* data, size_t size, bool last);
    // Pads the last byte and hands it over; false when the output refused anything.
    bool Finish();

    bool Failed() const { return failed_; }
    uint64_t BytesOut() const { return bytesOut_; }

    struct TCodes; // one code set: lengths and bit-reversed codewords

private:
    void Put(uint32_t bits, unsigned count) {
        bits_ |= uint64_t{bits} << bitCount_;
        bitCount_ += count;
    }
    void FlushBits(); // stores the whole bytes of the bit buffer
    void Reserve(size_t bytes);
    void HandOver();
    void WriteDynamic(const TBlockSymbols& block, const TCodes& codes, bool last);
    void WriteSymbols(const TBlockSymbols& block, const TCodes& codes);

    const TCodecOutput& output_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
    uint64_t bytesOut_ = 0;
    bool failed_ = false;
};

} // namespace vro
