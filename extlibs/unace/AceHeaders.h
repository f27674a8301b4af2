// ACE's headers. Each starts with a 16-bit check (the low half of the ACE CRC-32
// of what follows the size), a 16-bit size of the rest, a type and 16-bit
// flags. The main header (type 0, "**ACE**") opens every volume; file headers
// (type 1, or 3 with 64-bit sizes) are followed by their packed data; other
// headers (recovery records) say with flag 0x0001 how many data bytes follow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ace {

enum TAceHeaderType : uint8_t { kHeaderMain = 0, kHeaderFile32 = 1, kHeaderFile64 = 3 };

inline constexpr uint16_t kFlagAddSize = 0x0001;
inline constexpr uint16_t kFlag64Bit = 0x0004;
inline constexpr uint16_t kMainFlagMultiVolume = 0x0800;
inline constexpr uint16_t kMainFlagSolid = 0x8000;
inline constexpr uint16_t kFileFlagContinuedFromPrevious = 0x1000;
inline constexpr uint16_t kFileFlagContinuedInNext = 0x2000;
inline constexpr uint16_t kFileFlagEncrypted = 0x4000;

struct TAceHeader {
    uint8_t Type = 0;
    uint16_t Flags = 0;
    uint64_t Next = 0; // the file offset after the header and its data
    // File headers:
    uint64_t Packed = 0, Unpacked = 0, DataStart = 0;
    uint32_t DosTime = 0, Attributes = 0, Crc = 0;
    uint8_t Method = 0, Quality = 0;
    std::string Name;
};

enum class THeaderRead { Ok, End, Truncated, Damaged };

// Reads the header at offset (of a file of fileSize bytes).
THeaderRead ReadAceHeader(std::FILE* file, uint64_t fileSize, uint64_t offset, TAceHeader& h);
// Finds the main header: at the start, or (self-extracting archives) at the
// first "**ACE**" further on whose header checks out. Sets h.Next to the first
// header after it; false when there is none.
bool FindMainHeader(std::FILE* file, uint64_t fileSize, TAceHeader& h);

} // namespace ace
