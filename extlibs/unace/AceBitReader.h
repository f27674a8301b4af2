// The bit order of ACE's compressed streams: the packed bytes are taken as
// little-endian 32-bit words and each word is read from its top bit down. The
// stream may end inside a word; the missing bytes read as zeros, and so does a
// short run of words after the end (a decoder looks ahead at most one code), but
// a decoder that keeps reading well past the end has met damaged data: Overrun()
// tells it so, which bounds every decoding loop by the input's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ace {

// Fills up to capacity bytes; 0 when the input is used up.
using TByteSource = std::function<size_t(uint8_t* buffer, size_t capacity)>;

class TAceBitReader {
public:
    // The widest field one Peek or Read takes.
    static constexpr int kMaxBits = 32;

    explicit TAceBitReader(const TByteSource& source) : source_(source) {}
    TAceBitReader(const TAceBitReader&) = delete;
    TAceBitReader& operator=(const TAceBitReader&) = delete;

    uint32_t Peek(int count) {
        Fill();
        return count == 0 ? 0 : static_cast<uint32_t>(bits_ >> (64 - count));
    }
    void Skip(int count) {
        Fill();
        bits_ <<= count;
        held_ -= count;
    }
    uint32_t Read(int count) {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }
    // True once the decoder has taken more than a few words of padding.
    bool Overrun() const { return paddingWords_ > kPaddingWords; }

private:
    static constexpr int kPaddingWords = 4;

    // Keeps at least 32 bits in the buffer.
    void Fill() {
        while (held_ <= 32) {
            bits_ |= uint64_t{NextWord()} << (32 - held_);
            held_ += 32;
        }
    }
    uint32_t NextWord() {
        uint32_t word = 0;
        int got = 0;
        for (; got < 4; ++got) {
            if (next_ == end_ && !Refill()) break;
            word |= uint32_t{buffer_[next_++]} << (8 * got);
        }
        if (got == 0) ++paddingWords_;
        return word;
    }
    bool Refill() {
        if (ended_) return false;
        end_ = source_(buffer_.data(), buffer_.size());
        next_ = 0;
        ended_ = end_ == 0;
        return !ended_;
    }

    const TByteSource& source_;
    std::array<uint8_t, 65536> buffer_{};
    size_t next_ = 0, end_ = 0;
    bool ended_ = false;
    uint64_t bits_ = 0; // the next bit is bit 63
    int held_ = 0;      // valid bits in bits_
    int paddingWords_ = 0;
};

} // namespace ace
