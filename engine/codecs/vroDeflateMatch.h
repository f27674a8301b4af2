// The match finder of the deflate encoder: a sliding window over the input with
// hash chains over 3-byte strings.
//
// The window buffer holds two window sizes of input. Matching runs at `pos`
// with `lookahead` bytes of input after it; once pos reaches the top of the
// second half, the upper half moves down and every chain entry with it. Chain
// entries are 16-bit positions in the buffer, 0 meaning "none" (so position 0 is
// never a candidate, which costs nothing measurable). Matches are kept within
// kMaxDistance, so that a match never reaches into bytes about to be slid out,
// and at least kMinLookahead bytes stay ahead of pos while input remains, so a
// search of the longest match never runs out of bytes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/codecs/vroCodec.h"
#include "engine/codecs/vroDeflateBlock.h"

namespace vro {

class TMatchFinder {
public:
    static constexpr unsigned kWindowSize = 32768;
    static constexpr unsigned kMinLookahead = kDeflateMaxMatch + kDeflateMinMatch + 1;
    static constexpr unsigned kMaxDistance = kWindowSize - kMinLookahead;

    TMatchFinder();

    // Starts reading from input, behind whatever the window holds: matches may
    // reach back into the data of earlier inputs. Input still ahead of pos from
    // an earlier one is dropped.
    void Continue(const TCodecInput& input);

    // Reads input until kMinLookahead bytes are ahead or the input has ended.
    void Fill();

    // Enters the string at p into its chain; returns the previous head (0 if none).
    unsigned Insert(unsigned p) {
        const unsigned h = Hash(window_.data() + p);
        const unsigned previous = head_[h];
        prev_[p & (kWindowSize - 1)] = static_cast<uint16_t>(previous);
        head_[h] = static_cast<uint16_t>(p);
        return previous;
    }

    // The longest match at pos along the chain from candidate, longer than
    // bestLength (which must be at least 2), trying at most chainLimit candidates
    // and stopping early at niceLength. Returns the length (at most lookahead;
    // bestLength when nothing longer was found) and sets MatchStart().
    unsigned LongestMatch(unsigned candidate, unsigned bestLength, unsigned chainLimit,
                          unsigned niceLength) {
        const uint8_t* const window = window_.data();
        const uint16_t* const prev = prev_.data();
        const uint8_t* const scan = window + pos;
        const unsigned limit = pos > kMaxDistance ? pos - kMaxDistance : 0;
        niceLength = std::min(niceLength, lookahead);
        unsigned start = matchStart_;
        uint16_t scanEnd = Load16(scan + bestLength - 1);
        const uint16_t scanStart = Load16(scan);
        do {
            const uint8_t* const match = window + candidate;
            // Only a candidate that could beat the best is compared in full.
            if (Load16(match + bestLength - 1) != scanEnd || Load16(match) != scanStart) continue;
            const unsigned length = MatchLength(scan, match);
            if (length > bestLength) {
                start = candidate;
                bestLength = length;
                if (length >= niceLength) break;
                scanEnd = Load16(scan + bestLength - 1);
            }
        } while ((candidate = prev[candidate & (kWindowSize - 1)]) > limit && --chainLimit != 0);
        matchStart_ = start;
        return std::min(bestLength, lookahead);
    }

    unsigned MatchStart() const { return matchStart_; }
    const uint8_t* Window() const { return window_.data(); }
    // Stream offset of the window's first byte.
    uint64_t WindowBase() const { return windowBase_; }
    uint64_t InputBytes() const { return windowBase_ + pos + lookahead; }

    unsigned pos = 0;       // the position being matched
    unsigned lookahead = 0; // input bytes at and after pos

private:
    static constexpr unsigned kHashBits = 15;
    // Matching may look this far past the data read (word compares of a full
    // match); those bytes are kept initialised.
    static constexpr unsigned kSlack = kDeflateMaxMatch + 16;

    static uint32_t Load32(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static uint16_t Load16(const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Multiplicative hash of the 3 bytes at p (little-endian load, 4th byte shifted out).
    static unsigned Hash(const uint8_t* p) {
        return (Load32(p) << 8) * 0x9E3779B1u >> (32 - kHashBits);
    }
    // Length of the common prefix of a and b, at most kDeflateMaxMatch, compared
    // eight bytes at a time.
    static unsigned MatchLength(const uint8_t* a, const uint8_t* b) {
        for (unsigned length = 0; length < kDeflateMaxMatch; length += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return std::min(length + std::countr_zero(x ^ y) / 8, kDeflateMaxMatch);
        }
        return kDeflateMaxMatch;
    }
    void Slide();

    const TCodecInput* input_ = nullptr;
    std::vector<uint8_t> window_;
    std::vector<uint16_t> head_;
    std::vector<uint16_t> prev_;
    unsigned matchStart_ = 0;
    uint64_t windowBase_ = 0;
    bool inputEnded_ = true;
};

} // namespace vro
