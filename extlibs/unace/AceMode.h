// The mode switch of ACE 2.0's blocked compression: a special code in the LZ77,
// sound or picture stream names the filter or model the data that follows uses.
#pragma once

#include <cstdint>

#include "extlibs/unace/AceBitReader.h"

namespace ace {

enum TAceModeKind : uint8_t {
    kModeLz77 = 0,
    kModeDelta = 1, // LZ77 over bytes regrouped by a fixed distance and differenced
    kModeExe = 2,   // LZ77 over x86 code with CALL/JMP targets made absolute
    kModeSound8 = 3,
    kModeSound16 = 4,
    kModeSound32A = 5,
    kModeSound32B = 6,
    kModePicture = 7,
};

struct TAceMode {
    uint8_t Kind = kModeLz77;
    uint8_t DeltaDistance = 0; // DELTA: the byte distance regrouped by
    uint32_t DeltaLength = 0;  // DELTA: the bytes the block covers
    uint8_t ExeMode = 0;       // EXE: 0 for 16-bit CALL targets, else 32-bit

    bool IsSound() const { return Kind >= kModeSound8 && Kind <= kModeSound32B; }
    bool IsLz77() const { return Kind <= kModeExe; }
};

// The mode byte and the arguments its kind carries.
inline TAceMode ReadMode(TAceBitReader& in) {
    TAceMode mode;
    mode.Kind = static_cast<uint8_t>(in.Read(8));
    if (mode.Kind == kModeDelta) {
        mode.DeltaDistance = static_cast<uint8_t>(in.Read(8));
        mode.DeltaLength = in.Read(17);
    } else if (mode.Kind == kModeExe) {
        mode.ExeMode = static_cast<uint8_t>(in.Read(8));
    }
    return mode;
}

} // namespace ace
