// Deflate round trip on arbitrary bytes: the first byte picks the level (0-9)
// and how many bytes each Input call hands over (1-25, or 32 KiB for 0), the
// rest is compressed; our inflater must give back exactly those bytes. Any
// difference, or a stream the inflater rejects, aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/codecs/vroDeflate.h"
#include "engine/codecs/vroInflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int level = data[0] % 10;
    const size_t step = data[0] / 10 ? data[0] / 10 : 32768;
    const uint8_t* plain = data + 1;
    const size_t plainSize = size - 1;

    std::vector<uint8_t> packed;
    size_t pos = 0;
    const vro::TDeflateResult deflated = vro::Deflate(
        level,
        [&](uint8_t* buffer, size_t capacity) {
            const size_t n = std::min({capacity, step, plainSize - pos});
            std::memcpy(buffer, plain + pos, n);
            pos += n;
            return n;
        },
        [&](const uint8_t* piece, size_t n) {
            packed.insert(packed.end(), piece, piece + n);
            return true;
        });
    if (!deflated.Ok || deflated.InputBytes != plainSize || deflated.OutputBytes != packed.size())
        std::abort();

    size_t inPos = 0, outPos = 0;
    vro::TInflater inflater;
    const vro::TInflateResult inflated = inflater.Inflate(
        [&](uint8_t* buffer, size_t capacity) {
            const size_t n = std::min(capacity, packed.size() - inPos);
            std::memcpy(buffer, packed.data() + inPos, n);
            inPos += n;
            return n;
        },
        [&](const uint8_t* piece, size_t n) {
            if (n > plainSize - outPos || std::memcmp(piece, plain + outPos, n) != 0) std::abort();
            outPos += n;
            return true;
        });
    if (inflated != vro::TInflateResult::Done || outPos != plainSize) std::abort();
    return 0;
}
