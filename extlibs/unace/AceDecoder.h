// The decoder of one archive's entries: stored, ACE 1.0 LZ77 and ACE 2.0 blocked
// data. It lives as long as the archive is open, since a solid archive's entries
// share the LZ77 window.
#pragma once

#include <cstdint>

#include "extlibs/unace/AceExeFilter.h"
#include "extlibs/unace/AceLz77.h"
#include "extlibs/unace/AcePicture.h"
#include "extlibs/unace/AceSound.h"

namespace ace {

enum TAceMethod : uint8_t { kMethodStored = 0, kMethodLz77 = 1, kMethodBlocked = 2 };

enum class TDecodeResult {
    Done,
    Damaged, // the data does not decode (or ends early)
    Stopped, // the sink refused a piece
};

class TAceDecoder {
public:
    static bool Supports(uint8_t method) { return method <= kMethodBlocked; }
    // Decodes one entry of `size` bytes from in to out.
    TDecodeResult Decode(uint8_t method, uint64_t size, const TByteSource& in,
                         const TByteSink& out);

private:
    TDecodeResult Stored(uint64_t size, const TByteSource& in, const TByteSink& out);
    TDecodeResult Lz77(uint64_t size, const TByteSource& in, const TByteSink& out);
    TDecodeResult Blocked(uint64_t size, const TByteSource& in, const TByteSink& out);

    TAceLz77 lz77_;
    TAceSound sound_;
    TAcePicture picture_;
};

} // namespace ace
