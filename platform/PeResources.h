// String resources of a Windows executable, read from the file's own resource
// directory (no loader involved): self-extractor stubs keep the offset of their
// archive in a string table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TStream;

// The string with the given identifier from the executable's RT_STRING tables, as
// UTF-8; empty when the file is not a PE image, has no such string, or any
// structure on the way points outside the file. Reads only the headers and the
// one table it needs.
std::string LoadPeString(TStream& file, uint32_t id);

// Resource types of the icons a program shows for itself.
inline constexpr uint32_t kRtIcon = 3;
inline constexpr uint32_t kRtGroupIcon = 14;

// One resource's data as it lies in the file: its numeric name, the file offset
// and size of its bytes, and the file offset of its data entry (RVA, size), whose
// size field a rewrite in place must keep true.
struct TPeResource {
    uint32_t Id = 0;
    int64_t DataOffset = 0;
    uint32_t Size = 0;
    int64_t EntryOffset = 0;
};

// Every resource of a type that has a numeric name (the first language of each),
// in directory order; empty when the file is not a PE image or anything on the
// way points outside the file.
std::vector<TPeResource> FindPeResources(TStream& file, uint32_t type);

} // namespace platform
