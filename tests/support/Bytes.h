// Little-endian fields for fixtures built byte by byte.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// Keeps only the low two bytes of v, low byte first: 0x1234 gives 0x34 then 0x12.
inline std::string Le16(uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
inline std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
inline uint32_t Le32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Walks from the last byte down so each shift pushes later bytes higher; bytes must hold at +
    // 4 bytes.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}
// Low word first, then the high word.
inline std::string Le64(uint64_t v) {
    return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32));
}

} // namespace testing_support
