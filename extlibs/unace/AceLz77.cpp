#include "extlibs/unace/AceLz77.h"

#include <algorithm>

namespace ace {

namespace {

// Symbols: 0-255 literals; 256-259 a match at one of the last four distances;
// 260-282 a match whose distance has (code - 260) significant bits; 283 a mode
// switch. The table is sent for one symbol more than that.
constexpr int kFirstRecalled = 256;
constexpr int kFirstNewDistance = 260;
constexpr int kTypeCode = 283;
constexpr int kSymbolCount = 284;
constexpr int kLengthCount = 255;
constexpr int kMaxCodeWidth = 11;
constexpr int kBlockSizeBits = 15;
// Matches are longer at longer distances: the length code counts from these.
constexpr uint32_t kMaxDistanceForLength2 = 255;
constexpr uint32_t kMaxDistanceForLength3 = 8191;

// A number of `bits` significant bits whose top bit (always 1) is not sent.
uint32_t ReadKnownWidth(TAceBitReader& in, int bits) {
    if (bits < 2) return static_cast<uint32_t>(bits);
    return in.Read(bits - 1) + (uint32_t{1} << (bits - 1));
}

} // namespace

void TAceLz77::StartEntry() {
    distances_ = {};
    blockLeft_ = 0;
    matchLeft_ = 0;
}

int32_t TAceLz77::ReadSymbol(TAceBitReader& in) {
    if (blockLeft_ == 0) {
        if (!symbols_.ReadTable(in, kMaxCodeWidth, kSymbolCount) ||
            !lengths_.ReadTable(in, kMaxCodeWidth, kLengthCount))
            return -1;
        blockLeft_ = in.Read(kBlockSizeBits);
    }
    // A block of no symbols is taken as ending at once, as the counter wraps.
    --blockLeft_;
    const int32_t code = symbols_.Decode(in);
    return in.Overrun() ? -1 : code;
}

uint32_t TAceLz77::RecallDistance(int age) {
    // age 0 is the newest; the distance used becomes the newest again.
    const auto at = distances_.end() - 1 - age;
    const uint32_t distance = *at;
    std::rotate(at, at + 1, distances_.end());
    return distance;
}

bool TAceLz77::StartMatch(TAceBitReader& in, int32_t code) {
    uint32_t distance, length;
    if (code >= kFirstNewDistance) {
        distance = ReadKnownWidth(in, code - kFirstNewDistance);
        length = static_cast<uint32_t>(lengths_.Decode(in));
        std::rotate(distances_.begin(), distances_.begin() + 1, distances_.end());
        distances_.back() = distance;
        length += distance <= kMaxDistanceForLength2   ? 2
                  : distance <= kMaxDistanceForLength3 ? 3
                                                       : 4;
    } else {
        const int age = code - kFirstRecalled;
        length = static_cast<uint32_t>(lengths_.Decode(in));
        distance = RecallDistance(age);
        length += age > 1 ? 3 : 2;
    }
    if (distance >= kWindowSize || in.Overrun()) return false;
    matchDistance_ = distance + 1;
    matchLeft_ = length;
    return true;
}

int64_t TAceLz77::Produce(TAceBitReader& in, uint8_t* out, size_t want,
                          std::optional<TAceMode>& next) {
    size_t done = 0;
    while (done < want) {
        if (matchLeft_ > 0) {
            const uint8_t byte = window_[(position_ - matchDistance_) & (kWindowSize - 1)];
            Put(byte);
            out[done++] = byte;
            --matchLeft_;
            continue;
        }
        const int32_t code = ReadSymbol(in);
        if (code < 0 || code > kTypeCode) return -1;
        if (code < kFirstRecalled) {
            Put(static_cast<uint8_t>(code));
            out[done++] = static_cast<uint8_t>(code);
        } else if (code == kTypeCode) {
            next = ReadMode(in);
            break;
        } else if (!StartMatch(in, code)) {
            return -1;
        }
    }
    return static_cast<int64_t>(done);
}

} // namespace ace
