/*
 * Recognises an entry stored as MacBinary and passes on only its data fork. MacBinaryDataFork
 * accepts a 128-byte header when its fixed zero bytes and name length fit, and when the header
 * plus both forks, each rounded up to 128 bytes, add up exactly to the entry's size.
 * TMacBinaryFilter keeps the first 128 bytes written to it, then Decide chooses between two modes:
 * it either copies only the next dataLeft_ bytes and drops the rest, or it replays the kept header
 * and passes everything on unchanged. Finish must follow the last Write so that a beginning
 * shorter than 128 bytes still reaches out_.
 */
#include "engine/formats/vroMacBinary.h"

#include <algorithm>

namespace vro {

namespace {

int64_t Padded(int64_t n) {
    // Rounds up to a multiple of 128: 0 stays 0, 1 becomes 128 and 130 becomes 256.
    return (n + kMacBinaryHeaderSize - 1) / kMacBinaryHeaderSize * kMacBinaryHeaderSize;
}

int64_t GetBE32(const uint8_t* p) {
    // Widening the first byte to int64_t keeps a top byte of 0x80 or more from overflowing int.
    return (int64_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace

std::optional<int64_t> MacBinaryDataFork(const uint8_t* h, int64_t total) {
    const int64_t data = GetBE32(h + 83), resource = GetBE32(h + 87);
    // h[1] is taken as a length from 1 to 63; for example, data 300, resource 0 and total 128 +
    // 384 + 0 = 512 qualifies.
    const bool macBinary = h[0] == 0 && h[1] >= 1 && h[1] <= 63 && h[74] == 0 && h[82] == 0 &&
                           kMacBinaryHeaderSize + Padded(data) + Padded(resource) == total;
    if (!macBinary) return std::nullopt;
    return data;
}

int64_t TMacBinaryFilter::Write(const void* buffer, int64_t n) {
    const auto* b = static_cast<const uint8_t*>(buffer);
    for (int64_t left = n; left > 0;) {
        int64_t take = left;
        if (state_ == State::Collecting) {
            // Takes only what completes the 128-byte head; the rest of this buffer goes round the
            // loop again in the state Decide chose.
            take =
                std::min<int64_t>(left, kMacBinaryHeaderSize - static_cast<int64_t>(head_.size()));
            head_.insert(head_.end(), b, b + take);
            if (head_.size() == kMacBinaryHeaderSize && !Decide()) return 0;
        } else if (state_ == State::DataFork) {
            // Bytes past the data fork (its padding and the resource fork) count as written but
            // are dropped.
            const int64_t keep = std::min(take, dataLeft_);
            if (keep > 0 && out_.Write(b, keep) != keep) return 0;
            dataLeft_ -= keep;
        } else if (out_.Write(b, take) != take) {
            return 0;
        }
        b += take;
        left -= take;
    }
    return n;
}

bool TMacBinaryFilter::Finish() {
    if (state_ != State::Collecting || head_.empty()) return true;
    const auto size = static_cast<int64_t>(head_.size());
    return out_.Write(head_.data(), size) == size;
}

bool TMacBinaryFilter::Decide() {
    if (const auto data = MacBinaryDataFork(head_.data(), total_)) {
        state_ = State::DataFork;
        dataLeft_ = *data;
        return true;
    }
    state_ = State::Unchanged;
    return out_.Write(head_.data(), kMacBinaryHeaderSize) == kMacBinaryHeaderSize;
}

} // namespace vro
