// The gzip stream (RFC 1952): one or more members, each a header, a DEFLATE stream
// and a CRC-32/size trailer. Decoded here once for the catalogue (decoded sizes),
// the GZIP extractor and the converter; with the compress stream beside it, the
// two wrappings a compressed TAR comes in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/codecs/vroCodec.h"
#include "engine/codecs/vroInflate.h"

namespace vro {

// The fixed part and the name of a gzip member header.
struct TGZipHeader {
    uint8_t Method = 0;
    uint8_t Flags = 0;
    uint32_t ModTime = 0; // Unix seconds, 0 when not stored
    std::string Name;     // the stored name (its first 255 bytes), empty when none
};

// How decoding all members of a gzip stream ended.
enum class TGZipResult : uint8_t {
    Done,          // every member decoded and matched its trailer
    BadMagic,      // the stream (or a member) does not start with a gzip magic
    BadMethod,     // a compression method other than deflate
    Encrypted,     // flag bit 5: encrypted, which no writer defines
    Truncated,     // the input ended inside a header or a trailer
    BadHeaderCrc,  // a member header's CRC-16 (flag bit 1) does not match it
    InflateFailed, // the DEFLATE data is damaged (see Inflate)
    CrcMismatch,   // a member's CRC-32 differs from its trailer
    SizeMismatch,  // a member's length (mod 2^32) differs from its trailer
    OutputFailed,  // the sink refused a piece
};

struct TGZipOutcome {
    TGZipResult Result = TGZipResult::Done;
    TInflateResult Inflate = TInflateResult::Done; // for InflateFailed
    uint32_t Members = 0;                          // members decoded completely
    uint64_t Size = 0;                             // bytes passed to the sink
};

// True when b[0..1] is a gzip member magic (the current one or the old 0x9E).
bool IsGZipMagic(const uint8_t* b);

// Decodes every member of a gzip stream; bytes after the last member that do not
// start another member are ignored, as gzip does with trailing zeros.
TGZipOutcome DecodeGZip(const TCodecInput& input, const TCodecOutput& output);

// Parses one member header from the start of the input; false when it is not one.
bool ParseGZipHeader(const TCodecInput& input, TGZipHeader& header);

// The streams of the GZIP family a compressed TAR comes in (.tgz, .tar.Z).
enum class TCompressedStream : uint8_t { None, GZip, Compress };
// Which of them b[0..1] starts.
TCompressedStream CompressedStreamOf(const uint8_t* b);
// Decodes a whole stream of that kind; true when it ended as it should.
bool DecodeCompressedStream(TCompressedStream kind, const TCodecInput& input,
                            const TCodecOutput& output);

} // namespace vro
