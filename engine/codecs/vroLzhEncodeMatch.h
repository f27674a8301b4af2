// The LZ77 stage of the LZH encoders: hash chains over 3-byte strings find the
// longest earlier occurrence of the bytes ahead, and a one-step lazy parse (take
// a match only when the next position does not start a longer one) turns the
// input into literals and matches for the method's coder.
#pragma once

#include <cstdint>

#include "engine/codecs/vroCodec.h"

namespace vro {

// The figures of one method's LZ77 stage.
struct TLzhMatchParams {
    unsigned MaxDistance; // farthest a match may reach back (at most 16384)
    unsigned MaxLength;   // longest match (at most 256)
    unsigned ChainLimit;  // candidates compared per position: speed against size
    unsigned LazyLimit;   // a match this long is taken without looking one byte on
};

inline constexpr unsigned kLzhMinMatch = 3;

// Receives the parse in input order; returning false stops it.
class TLzhParseSink {
public:
    virtual bool Literal(uint8_t byte) = 0;
    // length: kLzhMinMatch to MaxLength; distance: 1 to MaxDistance, never past
    // the first input byte.
    virtual bool Match(unsigned length, unsigned distance) = 0;

protected:
    ~TLzhParseSink() = default;
};

// Pulls the whole input (or until the sink stops) and hands it to the sink as
// literals and matches. Memory is fixed: a 64 KiB input buffer and the chains.
void ParseLzh(const TCodecInput& input, const TLzhMatchParams& params, TLzhParseSink& sink);

} // namespace vro
