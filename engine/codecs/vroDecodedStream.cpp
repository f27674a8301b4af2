#include "engine/codecs/vroDecodedStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vro {

// What the two threads share; every member is guarded by mutex except worker.
struct TDecodedStream::Pipe {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> pieces;
    size_t frontTaken = 0; // bytes of pieces.front() already read
    size_t buffered = 0;   // unread bytes in pieces
    bool stopped = false;  // the reader is gone: refuse further output
    bool ended = false;    // the decoder returned
    bool whole = false;    // ... and said the data ended as it should
    std::thread worker;

    bool Put(const uint8_t* data, size_t size) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || buffered < kBufferLimit; });
        if (stopped) return false;
        pieces.emplace_back(data, data + size);
        buffered += size;
        changed.notify_all();
        return true;
    }

    void End(bool decodedWhole) {
        std::lock_guard lock(mutex);
        ended = true;
        whole = decodedWhole;
        changed.notify_all();
    }

    // Copies up to n buffered bytes, waiting for some unless the decoder ended.
    int64_t Take(uint8_t* out, int64_t n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ended || buffered > 0; });
        int64_t done = 0;
        while (done < n && !pieces.empty()) {
            const std::vector<uint8_t>& front = pieces.front();
            const size_t take = std::min<size_t>(n - done, front.size() - frontTaken);
            if (out) std::memcpy(out + done, front.data() + frontTaken, take);
            done += static_cast<int64_t>(take);
            frontTaken += take;
            buffered -= take;
            if (frontTaken == front.size()) pieces.pop_front(), frontTaken = 0;
        }
        changed.notify_all();
        return done;
    }
};

TDecodedStream::TDecodedStream(Decoder decode) : pipe_(std::make_unique<Pipe>()) {
    pipe_->worker = std::thread([pipe = pipe_.get(), decode = std::move(decode)] {
        bool whole = false;
        try {
            whole =
                decode([pipe](const uint8_t* data, size_t size) { return pipe->Put(data, size); });
        } catch (...) {
            // A decoder that throws (out of memory) ends the data as damaged.
        }
        pipe->End(whole);
    });
}

TDecodedStream::~TDecodedStream() {
    {
        std::lock_guard lock(pipe_->mutex);
        pipe_->stopped = true;
        pipe_->changed.notify_all();
    }
    pipe_->worker.join();
}

int64_t TDecodedStream::Read(void* buffer, int64_t n) {
    if (n <= 0) return 0;
    const int64_t got = pipe_->Take(static_cast<uint8_t*>(buffer), n);
    position_ += got;
    return got;
}

int64_t TDecodedStream::Seek(int64_t offset, platform::SeekOrigin origin) {
    int64_t target = -1;
    if (origin == platform::SeekOrigin::Begin) target = offset;
    if (origin == platform::SeekOrigin::Current) target = position_ + offset;
    if (target < position_) return -1;
    while (position_ < target) {
        const int64_t got = pipe_->Take(nullptr, target - position_);
        if (got == 0) return -1;
        position_ += got;
    }
    return position_;
}

bool TDecodedStream::DecodedWhole() {
    for (int64_t got; (got = pipe_->Take(nullptr, INT64_MAX)) > 0;)
        position_ += got;
    std::lock_guard lock(pipe_->mutex);
    return pipe_->whole;
}

} // namespace vro
