/*
 * Reads ACE headers from a file by offset. The 4 common bytes give a check and a size. The rest is
 * read, checked against the low half of AceCrc32 and parsed by type. Next is set past any data the
 * header announces, so a caller can walk from header to header. FindMainHeader scans the file's
 * first 512 KiB for the magic and accepts the first place where ReadAceHeader yields a main
 * header.
 */
#include "extlibs/unace/AceHeaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "extlibs/unace/AceCrc.h"

namespace ace {

namespace {

constexpr size_t kCommonSize = 4;           // the check and the size, not counted by the size
constexpr size_t kMainFixed = 3 + 7 + 4;    // type, flags, magic, versions, host, volume
constexpr size_t kFileFixed32 = 3 + 8 + 20; // type, flags, sizes, then the fields below
constexpr uint64_t kMainSearchWindow = 512 * 1024;
constexpr char kMagic[] = "**ACE**";

uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t{p[i]} << (8 * i);
    return v;
}

uint64_t Le64(const uint8_t* p) {
    return uint64_t{Le(p, 4)} | uint64_t{Le(p + 4, 4)} << 32;
}

// Fails on a seek error or a short read, so a header cut off by the end of the file reads as
// Truncated.
bool ReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t size) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, size, file) == size;
}

// The file header's own fields, from the byte after the flags.
bool ParseFile(const std::vector<uint8_t>& b, TAceHeader& h) {
    const bool wide = h.Flags & kFlag64Bit;
    // A file header must announce its packed size, and its 64-bit flag must agree with its type.
    if (!(h.Flags & kFlagAddSize) || wide != (h.Type == kHeaderFile64)) return false;
    const size_t sizeBytes = wide ? 8 : 4;
    // The header needs 31 bytes with 32-bit sizes, or 39 with 64-bit sizes, before the name.
    if (b.size() < kFileFixed32 + 2 * (sizeBytes - 4)) return false;
    const uint8_t* p = b.data() + 3;
    h.Packed = wide ? Le64(p) : Le(p, 4);
    h.Unpacked = wide ? Le64(p + 8) : Le(p + 4, 4);
    p += 2 * sizeBytes;
    // date-time, attributes, CRC, method, quality, parameters, reserved, name size
    h.DosTime = Le(p, 4);
    h.Attributes = Le(p + 4, 4);
    h.Crc = Le(p + 8, 4);
    h.Method = p[12];
    h.Quality = p[13];
    // Bytes p+14 to p+17 hold the parameters and reserved bytes, which are not kept.
    const size_t nameSize = Le(p + 18, 2);
    const size_t nameStart = static_cast<size_t>(p + 20 - b.data());
    if (nameStart + nameSize > b.size()) return false;
    h.Name.assign(reinterpret_cast<const char*>(b.data() + nameStart), nameSize);
    // The name stops at its first NUL, if there is one.
    h.Name = h.Name.substr(0, h.Name.find('\0'));
    return true;
}

} // namespace

THeaderRead ReadAceHeader(std::FILE* file, uint64_t fileSize, uint64_t offset, TAceHeader& h) {
    if (offset >= fileSize) return THeaderRead::End;
    uint8_t common[kCommonSize];
    // Fewer than 4 bytes left is Truncated, not End.
    if (offset + kCommonSize > fileSize || !ReadAt(file, offset, common, kCommonSize))
        return THeaderRead::Truncated;
    const size_t size = Le(common + 2, 2);
    // The size counts the bytes after the common four and must at least cover the type and the
    // flags.
    if (size < 3) return THeaderRead::Damaged;
    std::vector<uint8_t> b(size);
    if (!ReadAt(file, offset + kCommonSize, b.data(), size)) return THeaderRead::Truncated;
    if ((AceCrc32(kAceCrcStart, b.data(), size) & 0xFFFF) != Le(common, 2))
        return THeaderRead::Damaged;

    // Cleared so that fields of an earlier header do not leak into this one.
    h = TAceHeader{};
    h.Type = b[0];
    h.Flags = static_cast<uint16_t>(Le(b.data() + 1, 2));
    h.DataStart = offset + kCommonSize + size;
    uint64_t data = 0;
    if (h.Type == kHeaderMain) {
        if (size < kMainFixed || std::memcmp(b.data() + 3, kMagic, 7) != 0)
            return THeaderRead::Damaged;
    } else if (h.Type == kHeaderFile32 || h.Type == kHeaderFile64) {
        if (!ParseFile(b, h)) return THeaderRead::Damaged;
        data = h.Packed;
    } else if (h.Flags & kFlagAddSize) {
        const size_t width = (h.Flags & kFlag64Bit) ? 8 : 4;
        if (size < 3 + width) return THeaderRead::Damaged;
        data = width == 8 ? Le64(b.data() + 3) : Le(b.data() + 3, 4);
    }
    // The subtraction is floored at zero. With fileSize 1000, DataStart 980 and 50 bytes of data,
    // Next becomes 1000.
    if (data > fileSize - std::min(fileSize, h.DataStart)) {
        // Data running past the end is only a part cut short when the archive is
        // read alone; the caller finds out when it reads it.
        h.Next = fileSize;
    } else {
        h.Next = h.DataStart + data;
    }
    return THeaderRead::Ok;
}

bool FindMainHeader(std::FILE* file, uint64_t fileSize, TAceHeader& h) {
    const size_t window = static_cast<size_t>(std::min(fileSize, kMainSearchWindow));
    std::vector<uint8_t> head(window);
    if (!ReadAt(file, 0, head.data(), window)) return false;
    const uint8_t* magic = reinterpret_cast<const uint8_t*>(kMagic);
    // The header starts 7 bytes before the magic (check, size, type and flags). A candidate that
    // fails sends the search on from the byte after its match.
    for (auto at = head.begin(); at != head.end(); ++at) {
        at = std::search(at, head.end(), magic, magic + 7);
        if (at == head.end()) return false;
        const auto magicOffset = static_cast<uint64_t>(at - head.begin());
        if (magicOffset >= 7 &&
            ReadAceHeader(file, fileSize, magicOffset - 7, h) == THeaderRead::Ok &&
            h.Type == kHeaderMain) {
            // Next skips no data, because the first header after the main header follows it
            // directly.
            h.Next = h.DataStart;
            return true;
        }
    }
    return false;
}

} // namespace ace
