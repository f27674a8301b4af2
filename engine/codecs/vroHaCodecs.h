// Decoding of the two compressed methods of HA archives. Both drive one binary
// arithmetic decoder (16-bit range, bits most significant first) with adaptive
// models: ASC codes LZ77 literals and matches (a window of 31200 bytes, matches
// of 3 to 786 bytes) through frequency trees; HSC codes every byte through a
// finite-context model of up to four preceding bytes with escapes to shorter
// contexts. Each stream closes with its own end symbol. The output stops at the
// entry's stated length: more is damage, as is a stream that runs past its
// input by more than the coder's lookahead.
#pragma once

#include <cstdint>

#include "engine/codecs/vroCodec.h"

namespace vro {

enum class THaResult : uint8_t {
    Done,         // the end symbol came
    Truncated,    // the input ran out before the end symbol
    BadData,      // a symbol the model cannot have produced, or a match before the start
    TooLong,      // more output than the stated length
    OutputFailed, // the sink refused a piece
};

THaResult DecodeHaAsc(const TCodecInput& input, const TCodecOutput& output, uint64_t limit);
THaResult DecodeHaHsc(const TCodecInput& input, const TCodecOutput& output, uint64_t limit);

} // namespace vro
