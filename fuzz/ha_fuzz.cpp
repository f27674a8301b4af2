// HA's ASC and HSC streams from arbitrary bytes: whatever the arithmetic code
// says, the models stay inside their tables, a match never reaches before the
// start, the output never passes the stated length, and decoding ends. The first
// byte sets how many bytes each Input call hands over (1-255, or 32 KiB for 0),
// the second picks the method (even ASC, odd HSC); the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/codecs/vroHaCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t step = data[0] ? data[0] : 32768;
    const bool hsc = (data[1] & 1) != 0;
    const uint8_t* stream = data + 2;
    const size_t streamSize = size - 2;
    size_t pos = 0;
    const vro::TCodecInput input = [&](uint8_t* buffer, size_t capacity) {
        const size_t n = std::min({capacity, step, streamSize - pos});
        std::memcpy(buffer, stream + pos, n);
        pos += n;
        return n;
    };
    const vro::TCodecOutput output = [](const uint8_t*, size_t) { return true; };
    constexpr uint64_t kLimit = 1 << 20;
    if (hsc)
        vro::DecodeHaHsc(input, output, kLimit);
    else
        vro::DecodeHaAsc(input, output, kLimit);
    return 0;
}
