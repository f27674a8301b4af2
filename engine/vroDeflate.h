// The deflate encoder: one raw DEFLATE stream (RFC 1951) from everything the
// input yields, written to the output in pieces.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vroCodec.h"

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

// The same with the window seeded by the data that went before (its last 32 KiB
// count): matches may reach back into it, though none of it is written. This is
// how a stream continues in independent pieces whose decoder keeps the history,
// as MSZIP does from one cabinet data block to the next. InputBytes does not
// count the dictionary. Level 0 has no matches and ignores it.
TDeflateResult Deflate(int level, const TCodecInput& input, const TCodecOutput& output,
                       std::span<const uint8_t> dictionary);

} // namespace vro
