// Most-significant-bit-first bit input over a pull callback, the bit order of the
// LHA and ARJ streams: the first bit of a byte is its bit 7, and a field of several
// bits holds its first bit as its most significant one. Past the end of the input
// the reader yields zero bits, as those decoders expect for their last lookahead,
// and counts them, so a decoder can tell a stream that ran dry from one that ended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/codecs/vroCodec.h"

namespace vro {

class TMsbBitInput {
public:
    // The widest field one Peek or Read takes.
    static constexpr int kMaxBits = 24;
    // Bits a Refill leaves buffered (unless the input ended): enough for several
    // fields in a row without another refill.
    static constexpr int kRefilledBits = 56;

    // The callback is borrowed: it must outlive the reader.
    explicit TMsbBitInput(const TCodecInput& input) : input_(input) {}
    TMsbBitInput(const TMsbBitInput&) = delete;
    TMsbBitInput& operator=(const TMsbBitInput&) = delete;

    // The next count bits (0 to kMaxBits) without taking them.
    uint32_t Peek(int count) {
        Fill(count);
        return PeekBuffered(count);
    }
    void Skip(int count) {
        Fill(count);
        SkipBuffered(count);
    }
    uint32_t Read(int count) {
        const uint32_t value = Peek(count);
        SkipBuffered(count);
        return value;
    }

    // Tops the buffer up to at least kRefilledBits; after it, fields totalling
    // that many bits may be taken with the Buffered calls below.
    void Refill() {
        if (bitCount_ > kRefilledBits) return;
        if (end_ - next_ >= sizeof(uint64_t)) return RefillWord();
        while (bitCount_ <= kRefilledBits) {
            bits_ |= uint64_t{NextByte()} << (56 - bitCount_);
            bitCount_ += 8;
        }
    }
    // The next count bits (0 to 32) of those buffered.
    uint32_t PeekBuffered(int count) const {
        return count == 0 ? 0 : static_cast<uint32_t>(bits_ >> (64 - count));
    }
    void SkipBuffered(int count) {
        bits_ <<= count;
        bitCount_ -= count;
    }

    // How many zero bits were handed out after the input ended.
    uint64_t BitsPastEnd() const {
        return padding_ > static_cast<uint64_t>(bitCount_) ? padding_ - bitCount_ : 0;
    }

private:
    void Fill(int count) {
        if (bitCount_ < count) Refill();
    }

    // Eight bytes at once while the buffer holds them: the bytes that do not fit
    // whole are loaded again, at the same place, by the next refill.
    void RefillWord() {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = (word << 8) | buffer_[next_ + i];
        bits_ |= word >> bitCount_;
        next_ += static_cast<size_t>(63 - bitCount_) >> 3;
        bitCount_ |= kRefilledBits;
    }

    uint8_t NextByte() {
        if (next_ == end_ && !ended_) {
            end_ = input_(buffer_.data(), buffer_.size());
            next_ = 0;
            ended_ = end_ == 0;
        }
        if (next_ < end_) return buffer_[next_++];
        padding_ += 8;
        return 0;
    }

    const TCodecInput& input_;
    // Invariant: buffer_[next_, end_) are the bytes pulled but not yet in bits_.
    std::array<uint8_t, 4096> buffer_{};
    size_t next_ = 0;
    size_t end_ = 0;
    bool ended_ = false;
    uint64_t padding_ = 0; // zero bits appended after the end, taken or not
    // Invariant: the high bitCount_ (<= 64) bits of bits_ are unread, the next one
    // highest; the bits below them are zero or the start of buffer_[next_].
    uint64_t bits_ = 0;
    int bitCount_ = 0;
};

} // namespace vro
