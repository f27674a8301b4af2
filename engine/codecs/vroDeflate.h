// The deflate encoder: one raw DEFLATE stream (RFC 1951) from everything the
// input yields, written to the output in pieces; or, through TDeflateEncoder, a
// series of such streams over one window.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/vroCodec.h"

namespace vro {

struct TDeflateResult {
    uint64_t InputBytes = 0;
    uint64_t OutputBytes = 0;
    bool Ok = false; // false when the output refused a piece
};

// level 1..9 (out-of-range values are clamped); 0 writes stored blocks only.
// ZIP general-purpose flag bits that record the level: 4 for levels up to 2, 2
// for levels above 7, 0 otherwise.
uint16_t DeflateGeneralPurposeFlags(int level);

TDeflateResult Deflate(int level, const TCodecInput& input, const TCodecOutput& output);

// An encoder whose streams follow one another: each Deflate call writes one
// complete stream, and its matches may reach back into the data of the calls
// before it (their last 32 KiB), none of which it writes again. A decoder that
// keeps its window from one stream to the next, as MSZIP's does from one cabinet
// data block to the next, reads them in order. Keeping the window and its hash
// chains saves entering the history anew for every stream.
class TDeflateEncoder {
public:
    explicit TDeflateEncoder(int level); // as Deflate's; level 0 carries nothing over
    ~TDeflateEncoder();
    TDeflateEncoder(const TDeflateEncoder&) = delete;
    TDeflateEncoder& operator=(const TDeflateEncoder&) = delete;

    // After a stream that was not Ok the window no longer holds what a decoder
    // holds, so every later call fails at once.
    TDeflateResult Deflate(const TCodecInput& input, const TCodecOutput& output);

private:
    class TState;
    std::unique_ptr<TState> state_; // null for level 0
    bool failed_ = false;
};

} // namespace vro
