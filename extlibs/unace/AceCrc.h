// ACE's CRC-32: the reflected polynomial 0xEDB88320 from all ones, but without
// the final inversion; header checks keep its low 16 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ace {

inline uint32_t AceCrc32(uint32_t crc, const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

inline constexpr uint32_t kAceCrcStart = 0xFFFFFFFF;

} // namespace ace
