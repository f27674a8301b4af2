// Hash-chain match finding and the lazy parse of the LZH encoders.
//
// Positions in the chains are stream offsets plus kBias, truncated to 32 bits.
// The bias makes the zero-filled tables read as "too far back" at the start, so
// no sentinel is needed and no table has to be rewritten when the buffer slides;
// a candidate's distance is a plain 32-bit difference. After 4 GiB an old entry
// can alias a near one; every candidate is compared byte by byte inside the
// buffer's history, so aliasing only costs a wasted compare.
#include "engine/codecs/vroLzhEncodeMatch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

namespace vro {

namespace {

constexpr unsigned kHashBits = 15;
// A power of two above any MaxDistance: a chain link is overwritten only once
// its position is kChainSize back, beyond the reach of any match.
constexpr uint32_t kChainSize = 16384;
constexpr uint32_t kBias = 2 * kChainSize;
// Input held at once: history of up to kChainSize bytes behind the position and
// the rest read ahead. Compares read up to 8 bytes past the data held.
constexpr size_t kBufferSize = 65536;
constexpr size_t kSlack = 8;
constexpr size_t kReadPiece = 32768;

struct TMatch {
    unsigned length = 0;
    unsigned distance = 0;
};

class TMatchFinder {
public:
    TMatchFinder(const TCodecInput& input, const TLzhMatchParams& params)
        : input_(input), params_(params), buffer_(kBufferSize + kSlack),
          head_(size_t{1} << kHashBits), prev_(kChainSize) {
        assert(params.MaxDistance <= kChainSize && params.MaxLength + kSlack <= kReadPiece);
    }

    // Reads until a longest match fits ahead of the position or the input ends.
    void Fill() {
        while (Ahead() < params_.MaxLength && !inputEnded_) {
            if (end_ == kBufferSize) Slide();
            const size_t got =
                input_(buffer_.data() + end_, std::min(kBufferSize - end_, kReadPiece));
            inputEnded_ = got == 0;
            end_ += got;
        }
    }

    unsigned Ahead() const { return static_cast<unsigned>(end_ - pos_); }
    uint8_t Previous() const { return buffer_[pos_ - 1]; }

    // The longest match at the position that is longer than `beat` bytes, or a
    // length of 0 when there is none.
    TMatch Longest(unsigned beat) const {
        const unsigned limit = std::min(params_.MaxLength, Ahead());
        if (limit < kLzhMinMatch || beat >= limit) return {};
        beat = std::max(beat, kLzhMinMatch - 1);
        const uint8_t* const scan = buffer_.data() + pos_;
        const uint32_t here = Key(pos_);
        TMatch best{beat, 0};
        uint32_t candidate = head_[Hash(scan)];
        for (unsigned tries = params_.ChainLimit; tries > 0; --tries) {
            const uint32_t distance = here - candidate;
            if (distance == 0 || distance > params_.MaxDistance) break;
            const uint8_t* const match = scan - distance;
            // Only a candidate that could beat the best is compared in full.
            if (match[best.length] == scan[best.length]) {
                const unsigned length = CommonLength(scan, match, limit);
                if (length > best.length) {
                    best = {length, distance};
                    if (length == limit) break;
                }
            }
            candidate = prev_[candidate & (kChainSize - 1)];
        }
        return best.distance ? best : TMatch{};
    }

    // Enters `count` positions into the chains and moves past them.
    void Advance(unsigned count) {
        for (; count > 0; --count, ++pos_) {
            if (Ahead() < kLzhMinMatch) continue; // no match can start here
            uint32_t& head = head_[Hash(buffer_.data() + pos_)];
            prev_[Key(pos_) & (kChainSize - 1)] = head;
            head = Key(pos_);
        }
    }

private:
    uint32_t Key(size_t index) const { return static_cast<uint32_t>(base_ + index + kBias); }

    static uint32_t Load32(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Multiplicative hash of the 3 bytes at p (the 4th byte shifted out).
    static unsigned Hash(const uint8_t* p) {
        return (Load32(p) << 8) * 0x9E3779B1u >> (32 - kHashBits);
    }
    // Length of the common prefix of a and b, at most limit, eight bytes a step.
    static unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
        for (unsigned length = 0; length < limit; length += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) {
                // The first differing byte: the lowest in memory order.
                const uint64_t differ = x ^ y;
                const int bits = std::endian::native == std::endian::little
                                     ? std::countr_zero(differ)
                                     : std::countl_zero(differ);
                return std::min(length + static_cast<unsigned>(bits) / 8, limit);
            }
        }
        return limit;
    }

    // Drops all but the reachable history in front of the position.
    void Slide() {
        const size_t keep = std::min<size_t>(pos_, params_.MaxDistance);
        const size_t shift = pos_ - keep;
        std::memmove(buffer_.data(), buffer_.data() + shift, end_ - shift);
        base_ += shift;
        pos_ -= shift;
        end_ -= shift;
    }

    const TCodecInput& input_;
    const TLzhMatchParams params_;
    // Invariant: buffer_[0, end_) holds the stream bytes from offset base_ on, at
    // least min(pos_, MaxDistance) of them behind pos_.
    std::vector<uint8_t> buffer_;
    uint64_t base_ = 0;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool inputEnded_ = false;
    std::vector<uint32_t> head_; // the newest key of each hash
    std::vector<uint32_t> prev_; // by key: the key before it with the same hash
};

} // namespace

void ParseLzh(const TCodecInput& input, const TLzhMatchParams& params, TLzhParseSink& sink) {
    TMatchFinder finder(input, params);
    // The byte before the position waits for the decision whether its match
    // (held, possibly none) is taken or a longer one starts at the position.
    bool waiting = false;
    TMatch held;
    for (finder.Fill(); finder.Ahead() > 0; finder.Fill()) {
        const bool takeHeld = waiting && held.length >= params.LazyLimit;
        const TMatch next = takeHeld ? TMatch{} : finder.Longest(waiting ? held.length : 0);
        if (waiting && held.length >= kLzhMinMatch && next.length <= held.length) {
            if (!sink.Match(held.length, held.distance)) return;
            finder.Advance(held.length - 1);
            waiting = false;
            continue;
        }
        if (waiting && !sink.Literal(finder.Previous())) return;
        held = next;
        waiting = true;
        finder.Advance(1);
    }
    if (!waiting) return;
    if (held.length >= kLzhMinMatch)
        sink.Match(held.length, held.distance);
    else
        sink.Literal(finder.Previous());
}

} // namespace vro
