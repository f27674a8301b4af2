// Decoding of the Huffman streams written by the Unix pack utility (".z" files):
// 1F 1E, the original length (32 bits, most significant byte first), the depth
// of the code tree (1 to 24), the number of leaves on each level (the deepest
// one stored less two, its last leaf being the end-of-stream code, which has no
// byte), the leaves' byte values level by level, then the codes, most
// significant bit first. On every level the lowest codes lead to deeper nodes
// and the rest name that level's leaves in order. The tree is checked whole
// before any code is read, and the output never exceeds the stated length.
#pragma once

#include <cstdint>

#include "engine/codecs/vroCodec.h"

namespace vro {

enum class TPackResult : uint8_t {
    Done,           // the end code came after exactly the stated length
    BadMagic,       // the stream does not start with 1F 1E
    Truncated,      // the input ended inside the header, the tree or the codes
    BadTree,        // a depth out of range, or leaf counts that make no code tree
    LengthMismatch, // the end code came before or after the stated length
    OutputFailed,   // the sink refused a piece
};

// Decodes one whole stream, header included. Everything decoded before the end
// or a failure has been passed to the sink when this returns.
TPackResult DecodePack(const TCodecInput& input, const TCodecOutput& output);

} // namespace vro
