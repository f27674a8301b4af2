#include "engine/codecs/vroLzw.h"

#include <algorithm>
#include <vector>

#include "engine/codecs/vroBitInput.h"

namespace vro {

namespace {

constexpr int kFirstWidth = 9;
constexpr uint32_t kClearCode = 256;
constexpr uint32_t kTableSize = uint32_t{1} << kLzwMaxWidth;
constexpr uint8_t kBlockModeFlag = 0x80;
constexpr uint8_t kReservedFlags = 0x60;
constexpr uint8_t kWidthMask = 0x1F;
constexpr int kCodesPerGroup = 8;

// Collects decoded bytes and hands them to the sink a window at a time.
class TPieceOutput {
public:
    explicit TPieceOutput(const TCodecOutput& sink) : sink_(sink), piece_(kCodecWindowSize) {}

    size_t Capacity() const { return piece_.size(); }
    // Room for n more bytes (n at most Capacity()), flushing the piece first
    // when it has less; nullptr when the sink refuses.
    uint8_t* Claim(size_t n) {
        if (used_ + n > piece_.size() && !Flush()) return nullptr;
        uint8_t* at = piece_.data() + used_;
        used_ += n;
        return at;
    }
    bool Write(const uint8_t* data, size_t n) {
        while (n > 0) {
            const size_t part = std::min(n, piece_.size());
            uint8_t* at = Claim(part);
            if (!at) return false;
            std::copy(data, data + part, at);
            data += part;
            n -= part;
        }
        return true;
    }
    bool Flush() {
        const size_t n = used_;
        used_ = 0;
        return n == 0 || sink_(piece_.data(), n);
    }

private:
    const TCodecOutput& sink_;
    std::vector<uint8_t> piece_;
    size_t used_ = 0;
};

class TLzwDecoder {
public:
    TLzwDecoder(const TCodecInput& input, const TCodecOutput& output)
        : bits_(input), out_(output), prefix_(kTableSize), suffix_(kTableSize),
          length_(kTableSize, 1), scratch_(kTableSize) {}

    TLzwResult Run();

private:
    int32_t ReadCode() {
        const int32_t code = bits_.Read(width_);
        if (code >= 0) codesInGroup_ = (codesInGroup_ + 1) % kCodesPerGroup;
        return code;
    }
    // The encoder pads the group of eight codes it was writing when the width
    // changed or the table was cleared; false when the input ends inside it.
    bool SkipRestOfGroup() {
        while (codesInGroup_ != 0)
            if (ReadCode() < 0) return false;
        return true;
    }
    void StartTable(uint32_t firstFree) {
        freeCode_ = firstFree;
        width_ = kFirstWidth;
        maxCode_ = (uint32_t{1} << kFirstWidth) - 1;
    }
    TLzwResult DecodeCode(uint32_t code);
    TLzwResult Finish(TLzwResult r) {
        return out_.Flush() || r != TLzwResult::Done ? r : TLzwResult::OutputFailed;
    }

    TLsbBitInput bits_;
    TPieceOutput out_;
    std::vector<uint16_t> prefix_;
    std::vector<uint8_t> suffix_;
    std::vector<uint16_t> length_; // of each entry's string; at most 65281
    std::vector<uint8_t> scratch_; // for a string longer than an output piece
    int maxWidth_ = kLzwMaxWidth;
    int width_ = kFirstWidth;
    int codesInGroup_ = 0;
    uint32_t maxCode_ = 0, freeCode_ = 0, tableLimit_ = 0;
    uint32_t previous_ = 0;
    uint8_t firstByte_ = 0;
};

TLzwResult TLzwDecoder::Run() {
    const int32_t magic1 = bits_.Read(8), magic2 = bits_.Read(8), flags = bits_.Read(8);
    if (magic1 != 0x1F || magic2 != 0x9D || flags < 0) return TLzwResult::BadMagic;
    if (flags & kReservedFlags) return TLzwResult::ReservedFlags;
    maxWidth_ = flags & kWidthMask;
    if (maxWidth_ > kLzwMaxWidth) return TLzwResult::WidthTooLarge;
    const bool blockMode = flags & kBlockModeFlag;
    tableLimit_ = uint32_t{1} << maxWidth_;
    StartTable(blockMode ? kClearCode + 1 : kClearCode);

    const int32_t first = ReadCode();
    if (first < 0) return TLzwResult::Done;
    if (first > 0xFF) return TLzwResult::FirstNotLiteral;
    previous_ = static_cast<uint32_t>(first);
    firstByte_ = static_cast<uint8_t>(first);
    uint8_t* at = out_.Claim(1);
    if (!at) return TLzwResult::OutputFailed;
    *at = firstByte_;

    for (;;) {
        if (freeCode_ > maxCode_) {
            if (!SkipRestOfGroup()) break;
            ++width_;
            maxCode_ = width_ == maxWidth_ ? tableLimit_ : (uint32_t{1} << width_) - 1;
        }
        const int32_t code = ReadCode();
        if (code < 0) break;
        if (blockMode && static_cast<uint32_t>(code) == kClearCode) {
            // Stale entries must not lead anywhere once the table starts over.
            std::fill(prefix_.begin(), prefix_.end(), uint16_t{0});
            if (!SkipRestOfGroup()) break;
            // The next code adds an unused entry at 256, so 257 is the first real one.
            StartTable(kClearCode);
            continue;
        }
        const TLzwResult r = DecodeCode(static_cast<uint32_t>(code));
        if (r != TLzwResult::Done) return Finish(r);
    }
    return Finish(TLzwResult::Done);
}

// Writes the code's string straight into the output, last byte first (its
// length is known from the table), and adds the entry "previous string + this
// string's first byte".
TLzwResult TLzwDecoder::DecodeCode(uint32_t code) {
    if (code > freeCode_) return TLzwResult::BadCode;
    // The string being defined is the previous one plus its own first byte.
    const bool defining = code == freeCode_;
    const uint32_t start = defining ? previous_ : code;
    const size_t length = size_t{length_[start]} + (defining ? 1 : 0);
    const bool direct = length <= out_.Capacity();
    uint8_t* const at = direct ? out_.Claim(length) : scratch_.data();
    if (!at) return TLzwResult::OutputFailed;
    uint8_t* p = at + length;
    if (defining) *--p = firstByte_;
    // Local table pointers: the byte stores below may alias anything, which would
    // make the compiler reload the vectors' pointers on every step of the chain.
    const uint16_t* const prefix = prefix_.data();
    const uint8_t* const suffix = suffix_.data();
    uint32_t c = start;
    for (; c > 0xFF; c = prefix[c]) {
        if (p == at + 1) return TLzwResult::BadCode; // a chain longer than its length
        *--p = suffix[c];
    }
    if (p != at + 1) return TLzwResult::BadCode;
    firstByte_ = static_cast<uint8_t>(c);
    *at = firstByte_;
    if (!direct && !out_.Write(at, length)) return TLzwResult::OutputFailed;
    if (freeCode_ < tableLimit_) {
        prefix_[freeCode_] = static_cast<uint16_t>(previous_);
        suffix_[freeCode_] = firstByte_;
        length_[freeCode_] =
            static_cast<uint16_t>(std::min<size_t>(length_[previous_] + 1, 0xFFFF));
        ++freeCode_;
    }
    previous_ = code;
    return TLzwResult::Done;
}

} // namespace

TLzwResult DecompressLzw(const TCodecInput& input, const TCodecOutput& output) {
    TLzwDecoder decoder(input, output);
    return decoder.Run();
}

} // namespace vro
