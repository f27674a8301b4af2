// HA archive layout shared by the catalogue walk and the extractor. After the
// four bytes "HA" and the 16-bit file count, entries follow back to back:
//   0  1  version (high 4 bits) and method (low 4 bits); 0xFF marks a deleted entry
//   1  4  packed size                 9  4  CRC-32 of the original
//   5  4  original size              13  4  time stamp (Unix seconds)
//  17     path, name (each zero-terminated; the path puts 0xFF between folders),
//         the machine-data length (1 byte), the machine data, then the packed data
#pragma once

#include <cstdint>
#include <string>

namespace vro {

inline constexpr int kHaArchiveHeaderSize = 4;
inline constexpr int kHaFixedSize = 17;
inline constexpr uint8_t kHaDeleted = 0xFF;
inline constexpr size_t kHaMaxPathLength = 1024;

enum THaMethod : uint8_t { hmStored = 0, hmAsc = 1, hmHsc = 2, hmDirectory = 14 };

// HA's path ("dir" 0xFF "sub", with or without a closing 0xFF) joined with the
// name, folders separated by "\".
std::string HaJoinPath(std::string path, const std::string& name);

} // namespace vro
