// Builds small LHA archives with level-0 headers for tests, so that packed
// streams made in a test can be handed to peer tools (lhasa, 7z) that read them
// only inside an archive. Header layout (offsets from the entry's start):
//   0 header size (bytes 2 to the end of the CRC) | 1 checksum of those bytes |
//   2 method "-lhN-" | 7 packed size | 11 original size | 15 DOS date-time |
//   19 attribute | 20 level 0 | 21 name length | 22 name | CRC-16 of the data,
// then the packed data; a 0 byte ends the archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/vroCrc.h"
#include "support/Bytes.h"

namespace testing_support {

struct LhaEntrySpec {
    std::string name;
    std::string method;   // "-lh0-", "-lh1-", "-lh5-"...
    std::string packed;   // written as given
    std::string original; // gives the original size and the CRC-16
};

inline std::string LhaLevel0Archive(const std::vector<LhaEntrySpec>& entries) {
    std::string archive;
    for (const LhaEntrySpec& e : entries) {
        const uint16_t crc = vro::Crc16Update(0, e.original.data(), e.original.size());
        const std::string body =
            e.method + Le32(static_cast<uint32_t>(e.packed.size())) +
            Le32(static_cast<uint32_t>(e.original.size())) + Le32(0x5A2B6000) // 2025-01-11 12:00
            + '\x20' + '\0' + static_cast<char>(e.name.size()) + e.name + Le16(crc);
        uint8_t checksum = 0;
        for (const char c : body)
            checksum = static_cast<uint8_t>(checksum + static_cast<uint8_t>(c));
        archive += static_cast<char>(body.size());
        archive += static_cast<char>(checksum);
        archive += body + e.packed;
    }
    return archive + '\0';
}

} // namespace testing_support
