// Placeholder: stored blocks only, until the real encoder lands.
#include "engine/vroDeflate.h"

#include <vector>

namespace vro {

// Ignores level: writes stored blocks of up to 65535 bytes, each with a 5-byte header.
TDeflateResult Deflate(int level, const TCodecInput& input, const TCodecOutput& output) {
    TDeflateResult result;
    std::vector<uint8_t> block(5 + 65535);
    size_t got = input(block.data() + 5, 65535);
    for (;;) {
        std::vector<uint8_t> next(5 + 65535);
        // Reads one piece ahead so the block knows if it is last; empty input gives one empty
        // final block.
        const size_t nextGot = got ? input(next.data() + 5, 65535) : 0;
        const bool last = nextGot == 0;
        // Final bit, type 0; then LEN and its complement little-endian, e.g. 300 gives 2C 01 D3
        // FE.
        block[0] = last ? 1 : 0;
        block[1] = got & 0xFF;
        block[2] = got >> 8;
        block[3] = ~got & 0xFF;
        block[4] = (~got >> 8) & 0xFF;
        if (!output(block.data(), 5 + got)) return result;
        result.InputBytes += got;
        result.OutputBytes += 5 + got;
        if (last) break;
        block.swap(next);
        got = nextGot;
    }
    result.Ok = true;
    return result;
}

} // namespace vro
