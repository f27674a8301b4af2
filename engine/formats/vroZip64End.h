// Finding the ZIP64 end record of a one-file archive (or of the last volume of
// a span). The application note puts it right before its locator, and the
// locator right before the classic end record; the locator's stored position is
// short by a program's size when an archive was appended to one unadjusted, so
// the record is looked for where it really ends instead of where it is said to
// begin.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {
class TStream;
}

namespace vro {

//  0 signature   4 size of the rest (64-bit)   12 version made by   14 version needed
// 16 this disk  20 directory disk   24 entries on this disk   32 entries in all
// 40 directory size   48 directory offset   56 extension (any length)
struct TZip64EndRecord {
    int64_t Position = 0; // where the record lies in the file
    int64_t Size = 0;     // its bytes, extension included
    uint32_t ThisDisk = 0, CentralDisk = 0;
    uint64_t EntriesHere = 0, TotalEntries = 0, CentralSize = 0, CentralOffset = 0;
};

// The ZIP64 end record that belongs to the end record at endRecordPos; nullopt
// when no locator stands before it or no record ends at the locator.
std::optional<TZip64EndRecord> FindZip64EndRecord(platform::TStream& f, int64_t endRecordPos);

} // namespace vro
