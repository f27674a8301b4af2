// The arithmetic decoder HA's methods share: a 16-bit low/high range and a
// 16-bit code value, refilled a bit at a time (most significant bit of each
// byte first), with the encoder's underflow handling of the second bit. A
// symbol is found by its threshold (Threshold) and then taken with its
// cumulative range (Take). A code value outside the range or an empty total,
// which only damage can bring, marks the decoder Broken instead of dividing by
// zero. Past the end of the input the encoder's flush is read as one bits, as
// HA itself does; a stream that needs more than that has been cut short.
#pragma once

#include <cstdint>

#include "engine/codecs/vroMsbBitInput.h"

namespace vro {

class THaArithDecoder {
public:
    explicit THaArithDecoder(const TCodecInput& input) : bits_(input) {
        value_ = static_cast<uint16_t>(bits_.Read(16));
    }

    // The cumulative count, below total, the code value falls on.
    uint16_t Threshold(uint16_t total) {
        const uint32_t range = uint32_t{high_} - low_ + 1;
        const uint32_t offset = static_cast<uint32_t>(int32_t{value_} - int32_t{low_}) + 1;
        const uint32_t threshold = total == 0 ? 0 : (offset * total - 1) / range;
        if (total == 0 || threshold >= total) broken_ = true;
        return broken_ ? 0 : static_cast<uint16_t>(threshold);
    }

    // Narrows the range to the symbol [low, high) of total and renormalises.
    void Take(uint16_t low, uint16_t high, uint16_t total) {
        if (low >= high || high > total) broken_ = true;
        if (broken_) return;
        const uint32_t range = uint32_t{high_} - low_ + 1;
        high_ = static_cast<uint16_t>(static_cast<uint16_t>(range * high / total - 1) + low_);
        low_ = static_cast<uint16_t>(low_ + static_cast<uint16_t>(range * low / total));
        while (((high_ ^ low_) & 0x8000) == 0) {
            low_ = static_cast<uint16_t>(low_ << 1);
            high_ = static_cast<uint16_t>(high_ << 1 | 1);
            value_ = static_cast<uint16_t>(value_ << 1 | NextBit());
        }
        while ((low_ & 0x4000) != 0 && (high_ & 0x4000) == 0) {
            low_ = static_cast<uint16_t>((low_ << 1) & 0x7FFF);
            high_ = static_cast<uint16_t>(high_ << 1 | 0x8001);
            value_ = static_cast<uint16_t>((value_ << 1 ^ 0x8000) | NextBit());
        }
    }

    bool Broken() const { return broken_; }
    // More bits were taken past the end than the encoder's flush can explain.
    bool RanDry() const { return bits_.BitsPastEnd() > kFlushBits; }

private:
    // The encoder's closing bits, the value's 16 bits and a byte of lookahead.
    static constexpr uint64_t kFlushBits = 40;

    uint16_t NextBit() {
        const uint32_t bit = bits_.Read(1);
        return static_cast<uint16_t>(bits_.BitsPastEnd() > 0 ? 1 : bit);
    }

    TMsbBitInput bits_;
    uint16_t low_ = 0, high_ = 0xFFFF, value_ = 0;
    bool broken_ = false;
};

} // namespace vro
