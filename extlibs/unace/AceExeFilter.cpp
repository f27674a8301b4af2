#include "extlibs/unace/AceExeFilter.h"

#include <algorithm>

namespace ace {

namespace {

constexpr uint8_t kCall = 0xE8;
constexpr uint8_t kJump = 0xE9;
constexpr size_t kLookAhead = 4; // an opcode is decided once 4 bytes follow it

// Turns the width-byte little-endian operand at p from absolute back to relative.
void MakeRelative(uint8_t* p, int width, uint64_t position) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint32_t{p[i]} << (8 * i);
    value -= static_cast<uint32_t>(position);
    for (int i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

bool TAceExeFilter::Feed(const uint8_t* data, size_t size, uint64_t position, bool wideCalls,
                         const TByteSink& out) {
    held_.insert(held_.end(), data, data + size);
    while (cursor_ + kLookAhead < held_.size()) {
        const uint8_t op = held_[cursor_];
        int width = 0;
        if (op == kCall) width = wideCalls ? 4 : 2;
        if (op == kJump) width = 2;
        if (width) MakeRelative(&held_[cursor_ + 1], width, position + cursor_);
        cursor_ += 1 + width;
    }
    return PassOn(cursor_, out);
}

bool TAceExeFilter::EndBlock(const TByteSink& out) {
    // The byte at the cursor is passed over; an opcode after it is carried.
    size_t carry = cursor_ + 1;
    while (carry < held_.size() && held_[carry] != kCall && held_[carry] != kJump)
        ++carry;
    if (!PassOn(std::min(carry, held_.size()), out)) return false;
    cursor_ = 0;
    return true;
}

bool TAceExeFilter::Flush(const TByteSink& out) {
    cursor_ = 0;
    return PassOn(held_.size(), out);
}

bool TAceExeFilter::PassOn(size_t count, const TByteSink& out) {
    if (count == 0) return true;
    const bool ok = out(held_.data(), count);
    held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(count));
    cursor_ -= std::min(cursor_, count);
    return ok;
}

} // namespace ace
