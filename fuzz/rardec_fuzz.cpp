// The RAR 1.5-4 decoders over arbitrary bytes. The first byte picks the method
// (1.5, 2.0 or 2.9) and whether a second, solid entry follows; the next two
// give each entry's declared size; the rest is split between the entries'
// packed data. No entry may hand on more than it declared.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "extlibs/unrar/RarDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static constexpr int kVersions[] = {15, 20, 29};
    const int version = kVersions[data[0] % 3];
    const bool twoEntries = (data[0] & 0x80) != 0;
    const uint64_t declared = data[1] | data[2] << 8;
    const std::vector<uint8_t> packed(data + 3, data + size);
    const size_t half = twoEntries ? packed.size() / 2 : packed.size();

    static unrar::TRarUnpacker unpacker; // its window is large: made once
    uint64_t produced = 0;
    const unrar::TRarSink sink = [&](const uint8_t*, size_t piece) {
        produced += piece;
        if (piece == 0 || produced > declared) std::abort();
        return true;
    };
    unpacker.Unpack(version, std::vector<uint8_t>(packed.begin(), packed.begin() + half), declared,
                    false, &sink);
    if (twoEntries) {
        produced = 0;
        unpacker.Unpack(version, std::vector<uint8_t>(packed.begin() + half, packed.end()),
                        declared, true, &sink);
    }
    return 0;
}
