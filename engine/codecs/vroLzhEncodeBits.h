// Most-significant-bit-first bit output of the LZH encoders, the order
// TMsbBitInput reads: a field's first bit is its most significant one and goes
// into bit 7 of its byte. Whole bytes gather in a 32 KiB piece handed to the sink
// when full; the last byte is padded with zero bits.
//
// The output also watches the caller's size limit: once more bytes than the
// limit have been produced (or the sink refused a piece) it is stopped, hands
// nothing more to the sink, and the encoder ends with the matching result.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/codecs/vroCodec.h"
#include "engine/codecs/vroLzhEncode.h"

namespace vro {

class TLzhBitOutput {
public:
    // The sink is borrowed: it must outlive the output.
    TLzhBitOutput(const TCodecOutput& output, uint64_t limit)
        : output_(output), limit_(limit), piece_(kCodecWindowSize) {}
    TLzhBitOutput(const TLzhBitOutput&) = delete;
    TLzhBitOutput& operator=(const TLzhBitOutput&) = delete;

    // The low `count` bits of value (count 0 to 32), first bit highest.
    void Put(uint32_t value, int count) {
        if (count == 0) return;
        bits_ = (bits_ << count) | (value & (0xFFFFFFFFu >> (32 - count)));
        bitCount_ += count;
        while (bitCount_ >= 8) {
            bitCount_ -= 8;
            PutByte(static_cast<uint8_t>(bits_ >> bitCount_));
        }
    }

    // The limit was passed or the sink failed: the encoder may stop.
    bool Stopped() const { return result_ != TLzhEncodeResult::Done; }

    // Pads the last byte, hands out the last piece and says how it all went.
    TLzhEncodeResult Finish() {
        if (bitCount_ > 0) Put(0, 8 - bitCount_);
        if (used_ > 0) PassPiece();
        return result_;
    }

private:
    void PutByte(uint8_t byte) {
        if (++produced_ > limit_ && result_ == TLzhEncodeResult::Done)
            result_ = TLzhEncodeResult::Larger;
        piece_[used_++] = byte;
        if (used_ == piece_.size()) PassPiece();
    }

    void PassPiece() {
        if (!Stopped() && !output_(piece_.data(), used_)) result_ = TLzhEncodeResult::OutputFailed;
        used_ = 0;
    }

    const TCodecOutput& output_;
    const uint64_t limit_;
    uint64_t produced_ = 0;
    std::vector<uint8_t> piece_;
    size_t used_ = 0;
    // Invariant: the low bitCount_ (< 8) bits of bits_ are not yet in a byte.
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    TLzhEncodeResult result_ = TLzhEncodeResult::Done;
};

} // namespace vro
