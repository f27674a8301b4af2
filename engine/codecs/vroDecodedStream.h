// The output of a push decoder read as a forward-only stream. The decoder runs on
// a thread of its own and hands its pieces over through a bounded buffer, so a
// reader that walks decoded data from front to back (the members of a compressed
// TAR) needs neither the whole output in memory nor a temporary file of it.
// The buffer holds at most kBufferLimit bytes plus one piece: the decoder waits
// while it is full, the reader while it is empty.
#pragma once

#include <functional>
#include <memory>

#include "engine/codecs/vroCodec.h"
#include "platform/Stream.h"

namespace vro {

class TDecodedStream : public platform::TStream {
public:
    // Decodes the whole input into the output; true when it ended as it should.
    using Decoder = std::function<bool(const TCodecOutput& output)>;
    static constexpr size_t kBufferLimit = 1 << 20;

    // Starts decode on the worker thread; it owns whatever input decode reads.
    explicit TDecodedStream(Decoder decode);
    // Stops the decoder (its output is refused from then on) and waits for it.
    ~TDecodedStream() override;
    TDecodedStream(const TDecodedStream&) = delete;
    TDecodedStream& operator=(const TDecodedStream&) = delete;

    // Waits for decoded bytes; 0 once the decoder has ended and all was read.
    int64_t Read(void* buffer, int64_t n) override;
    int64_t Write(const void*, int64_t) override { return -1; }
    // Forward only: moving ahead reads and drops the bytes in between; a move
    // back, or to the end, fails with -1.
    int64_t Seek(int64_t offset, platform::SeekOrigin origin) override;
    int64_t Size() override { return -1; } // not known before the end

    // Reads on to the end of the decoded data; true when the decoder ended as
    // it should, which only the whole input can tell.
    bool DecodedWhole();

private:
    struct Pipe;
    std::unique_ptr<Pipe> pipe_;
    int64_t position_ = 0;
};

} // namespace vro
