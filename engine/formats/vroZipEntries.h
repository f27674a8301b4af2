// One ZIP entry header read from an archive: a central header (the directory) or
// a local header (the copy in front of an entry's data), with its name, extra field
// and comment, the name decoded and the ZIP64 sizes applied. The catalogue walk,
// the extractor, the writer's update and the ZIP service all read headers here, so
// that they cannot disagree about a name, a size or where a directory ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/vroReadAt.h"
#include "engine/formats/vroZipExtra.h"
#include "engine/formats/vroZipHeaders.h"

namespace vro {

// How far a header could be read; each caller words its own failure.
enum class EZipHeaderRead { Ok, Cut, WrongSignature, NameCut, ExtraCut, CommentCut };

struct TZipEntryHeader {
    int64_t Position = 0; // the header's first byte
    int64_t Next = 0;     // after its name, extra field and comment: the next header or the data
    // The fixed part as stored, for copies kept byte for byte (a local header
    // fills the first 30 bytes).
    std::array<uint8_t, TZipCentralHeader::kSize> Fixed{};
    uint16_t VersionMadeBy = 0; // a local header has none: its "version needed" stands in
    uint16_t VersionNeeded = 0, Flags = 0, Method = 0;
    uint32_t DosDateTime = 0, Crc = 0;
    uint16_t DiskStart = 0, InternalAttr = 0;
    uint32_t ExternalAttr = 0;
    TZipSizes Sizes; // the ZIP64 values where the classic fields overflowed
    std::string StoredName;
    std::vector<uint8_t> Extra;
    std::string Comment;
    std::string Name; // decoded: UTF-8 with "\" separators

    bool Encrypted() const { return Flags & 0x0001; }
    bool IsDirectory() const;
    bool IsVolumeLabel() const { return ExternalAttr & 0x08; }
};

// The central header at pos.
EZipHeaderRead ReadZipCentralHeader(const TReadAt& readAt, int64_t pos, TZipEntryHeader& h);
// The local header at pos; its name is decoded as written on `host` (the central
// header's host byte, or kZipHostUnknown without a directory).
EZipHeaderRead ReadZipLocalHeader(const TReadAt& readAt, int64_t pos, uint8_t host,
                                  TZipEntryHeader& h);

} // namespace vro
