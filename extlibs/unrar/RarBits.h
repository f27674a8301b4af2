// The pieces the RAR 1.5-4 decoders share: a bit reader over one entry's packed
// bytes, the Huffman tables of the RAR 2 and 3 methods, and the sliding window
// that outlives an entry so that a solid archive's next entry can copy from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace unrar {

// Takes one piece of an entry's output; false stops the decoding.
using TRarSink = std::function<bool(const uint8_t* data, size_t size)>;

enum class TDecodeResult { Ok, BadData, Unsupported, SinkFailed };

// Most significant bit first. Past the end it reads zeros; Overrun tells a
// decoder that it has taken more than the data held.
class TRarBitReader {
public:
    TRarBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next 16 bits, without taking them.
    uint32_t Peek16() const {
        const size_t at = static_cast<size_t>(bit_ >> 3);
        const uint32_t window = Byte(at) << 16 | Byte(at + 1) << 8 | Byte(at + 2);
        return (window >> (8 - (bit_ & 7))) & 0xFFFF;
    }
    void Skip(int count) { bit_ += static_cast<uint64_t>(count); }
    uint32_t Read(int count) {
        const uint32_t value = count == 0 ? 0 : Peek16() >> (16 - count);
        Skip(count);
        return value;
    }
    void AlignToByte() { bit_ = (bit_ + 7) & ~uint64_t{7}; }
    bool Overrun() const { return bit_ > static_cast<uint64_t>(size_) * 8; }
    // Read further past the end than a decoder's lookahead can explain.
    bool OverrunBy(size_t bytes) const { return bit_ > (static_cast<uint64_t>(size_) + bytes) * 8; }
    // Whole bytes not yet touched.
    size_t BytesLeft() const {
        const uint64_t used = (bit_ + 7) >> 3;
        return used >= size_ ? 0 : static_cast<size_t>(size_ - used);
    }

private:
    uint32_t Byte(size_t at) const { return at < size_ ? data_[at] : 0; }

    const uint8_t* data_;
    size_t size_;
    uint64_t bit_ = 0;
};

// A prefix code given by code lengths (0 to 15), codes handed out shortest first
// and, within a length, in symbol order. The code need not be complete: a code
// outside it is damaged data.
class TRarHuffman {
public:
    static constexpr int kMaxLength = 15;

    void Build(const uint8_t* lengths, int count) {
        std::array<uint32_t, kMaxLength + 1> counts{};
        for (int s = 0; s < count; ++s)
            ++counts[lengths[s] & kMaxLength];
        counts[0] = 0;
        uint32_t code = 0;
        std::array<uint32_t, kMaxLength + 1> next{};
        for (int len = 1; len <= kMaxLength; ++len) {
            code = (code + counts[len]) << 1; // the first code past this length, in len + 1 bits
            limit_[len] = std::min<uint32_t>(code << (15 - len), 0x10000);
            first_[len] = first_[len - 1] + counts[len - 1];
            next[len] = first_[len];
        }
        symbols_.assign(static_cast<size_t>(count), 0);
        for (int s = 0; s < count; ++s)
            if (const int len = lengths[s] & kMaxLength)
                symbols_[next[len]++] = static_cast<uint16_t>(s);
        used_ = first_[kMaxLength] + counts[kMaxLength];
    }

    // The next symbol, or -1 for a code the table does not hold.
    int Decode(TRarBitReader& in) const {
        const uint32_t bits = in.Peek16();
        int len = 1;
        while (len < kMaxLength && bits >= limit_[len])
            ++len;
        if (bits >= limit_[len]) return -1;
        in.Skip(len);
        const uint32_t index = first_[len] + ((bits - limit_[len - 1]) >> (16 - len));
        return index < used_ ? symbols_[index] : -1;
    }

private:
    // limit_[len]: the codes of up to len bits lie below it, left-aligned in 16 bits.
    std::array<uint32_t, kMaxLength + 1> limit_{};
    std::array<uint32_t, kMaxLength + 1> first_{}; // index of the first symbol of each length
    std::vector<uint16_t> symbols_;
    uint32_t used_ = 0;
};

// The history all methods copy from (the largest dictionary, 4 MiB), and the
// output of the entry being decoded, which never exceeds the entry's size.
// Positions count every byte ever put; the decoder decides when bytes are
// written out (RAR 3 filters rewrite blocks before they go).
class TRarWindow {
public:
    static constexpr uint32_t kSize = 4u << 20;

    // A new entry: nothing of it is produced yet. A non-solid entry starts
    // afresh; its valid matches never reach back before its start (the bytes
    // there are earlier entries', so they need no clearing).
    void StartEntry(uint64_t size, const TRarSink* sink, bool solid) {
        if (bytes_.empty()) bytes_.resize(kSize); // made on first use: listing needs none
        if (!solid) position_ = 0;
        written_ = position_;
        remaining_ = size;
        delivered_ = 0;
        sink_ = sink;
        failed_ = false;
    }
    void Put(uint8_t byte) { bytes_[position_++ & kMask] = byte; }
    void Copy(uint32_t distance, uint32_t length) {
        uint64_t from = position_ - distance;
        while (length-- > 0)
            Put(bytes_[from++ & kMask]);
    }
    uint64_t Position() const { return position_; }
    uint64_t Written() const { return written_; }
    // Half the window waits to be written: time to write before it is overwritten.
    bool WriteDue() const { return position_ - written_ >= kSize / 2; }
    // The entry's size has been produced.
    bool Full() const { return position_ - written_ >= remaining_; }

    // Copies the window's bytes [from, from + size) out, for a filter.
    void Read(uint64_t from, uint8_t* out, size_t size) const {
        for (size_t i = 0; i < size; ++i)
            out[i] = bytes_[(from + i) & kMask];
    }
    // Writes the window's bytes up to `end` as they are.
    void WriteTo(uint64_t end) {
        while (written_ < end) {
            const size_t start = static_cast<size_t>(written_ & kMask);
            const size_t piece =
                static_cast<size_t>(std::min<uint64_t>(end - written_, kSize - start));
            Deliver(bytes_.data() + start, piece);
            written_ += piece;
        }
    }
    // Writes `data` in place of the window's bytes up to `end`.
    void WriteFiltered(const uint8_t* data, size_t size, uint64_t end) {
        Deliver(data, size);
        written_ = end;
    }
    // The entry's bytes handed on so far.
    uint64_t Delivered() const { return delivered_; }
    bool Failed() const { return failed_; }

private:
    static constexpr uint32_t kMask = kSize - 1;

    void Deliver(const uint8_t* data, size_t size) {
        size = static_cast<size_t>(std::min<uint64_t>(size, remaining_));
        if (failed_ || size == 0) return;
        if (sink_ && !(*sink_)(data, size)) failed_ = true;
        remaining_ -= size;
        delivered_ += size;
    }

    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;  // bytes ever put
    uint64_t written_ = 0;   // bytes ever written out (or dropped between entries)
    uint64_t remaining_ = 0; // of the entry's size, not yet handed on
    uint64_t delivered_ = 0;
    const TRarSink* sink_ = nullptr;
    bool failed_ = false;
};

// Lengths and distances of the RAR 2 and 3 LZ methods: a base and a count of
// extra bits per slot.
inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                            12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                            64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: four of no extra bits, two of each count from 1 to 15, then
// fourteen of 16 bits (where RAR 2 stops, at 48) and twelve of 18 (RAR 3, 60).
struct TDistanceSlots {
    std::array<uint32_t, 60> Base{};
    std::array<uint8_t, 60> Bits{};
    explicit TDistanceSlots(int slots) {
        static constexpr uint8_t kCountPerBits[] = {4, 2, 2, 2, 2, 2, 2,  2, 2, 2,
                                                    2, 2, 2, 2, 2, 2, 14, 0, 12};
        uint32_t distance = 0;
        int slot = 0;
        for (int bits = 0; bits < static_cast<int>(sizeof kCountPerBits) && slot < slots; ++bits)
            for (int i = 0; i < kCountPerBits[bits] && slot < slots; ++i, ++slot) {
                Base[slot] = distance;
                Bits[slot] = static_cast<uint8_t>(bits);
                distance += uint32_t{1} << bits;
            }
    }
};

} // namespace unrar
