/*
 * Serves positioned reads from a stream through one cached window of up to kWindowSize bytes
 * starting at windowStart_. ReadSomeAt copies from the window while the position lies inside it.
 * Outside it, the window is refilled at that position, or a remaining request of a full window or
 * more goes straight to the stream.
 */
#include "engine/base/vroReadAhead.h"

#include <algorithm>
#include <cstring>

#include "platform/Stream.h"

namespace vro {

bool TReadAhead::Refill(int64_t pos) {
    window_.resize(kWindowSize);
    windowStart_ = pos;
    int64_t got = 0;
    if (stream_ && stream_->Seek(pos, platform::SeekOrigin::Begin) == pos)
        got = std::max<int64_t>(0, stream_->Read(window_.data(), kWindowSize));
    // The window shrinks to what was read, so a short read near the end holds only real bytes, and
    // a failed seek leaves it empty.
    window_.resize(got);
    return got > 0;
}

int64_t TReadAhead::ReadSomeAt(int64_t pos, void* buffer, int64_t n) {
    if (pos < 0 || n <= 0 || !stream_) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < n) {
        const int64_t at = pos + done;
        const bool inside =
            at >= windowStart_ && at < windowStart_ + static_cast<int64_t>(window_.size());
        if (!inside) {
            // Large reads go straight to the stream; small ones refill the window here.
            if (n - done >= kWindowSize) {
                if (stream_->Seek(at, platform::SeekOrigin::Begin) != at) break;
                const int64_t got = stream_->Read(out + done, n - done);
                if (got > 0) done += got;
                // The direct read ends the loop even when it returns fewer bytes than asked.
                break;
            }
            // A refill that reads nothing, as at end of file, ends the loop with a short count.
            if (!Refill(at)) break;
        }
        const int64_t offset = at - windowStart_;
        const int64_t take = std::min<int64_t>(n - done, window_.size() - offset);
        std::memcpy(out + done, window_.data() + offset, take);
        done += take;
    }
    return done;
}

} // namespace vro
