// The LZH-family encoders the LHA writer calls, the counterparts of
// DecodeStatic (with kLh5Params) and DecodeDynamic:
//   EncodeLh5 - LZ77 over an 8 KiB dictionary, matches of 3 to 256 bytes, coded
//               with block-wise static Huffman codes (LHA -lh5-);
//   EncodeLh1 - LZ77 over a 4 KiB ring, matches of 3 to 60 bytes, coded with one
//               adaptive Huffman tree and a fixed position code (LHA -lh1-).
// Both pull the whole input, push the packed bytes to the sink in 32 KiB pieces
// (the last shorter), and never refer to history before the first input byte, so
// any decoder reads them whatever it assumes that history to hold.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/codecs/vroCodec.h"

namespace vro {

enum class TLzhEncodeResult : uint8_t {
    Done,         // every input byte was coded
    Larger,       // the packed data grew past the caller's limit; encoding stopped
    OutputFailed, // the sink refused a piece
};

inline constexpr uint64_t kNoOutputLimit = std::numeric_limits<uint64_t>::max();

// outputLimit: once more than this many packed bytes have been produced the
// encoder gives up with Larger (the writer passes the original size and stores
// the file instead). Pieces already handed to the sink stay there.
TLzhEncodeResult EncodeLh5(const TCodecInput& input, const TCodecOutput& output,
                           uint64_t outputLimit = kNoOutputLimit);
TLzhEncodeResult EncodeLh1(const TCodecInput& input, const TCodecOutput& output,
                           uint64_t outputLimit = kNoOutputLimit);

} // namespace vro
