#include "engine/formats/vroCabinet.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"

namespace vro {

namespace {

// Cabinet header, offsets from the cabinet's start:
//   0  4  signature "MSCF"           24  1  version minor
//   4  4  reserved                   25  1  version major
//   8  4  cabinet size               26  2  folder count
//  12  4  reserved                   28  2  file count
//  16  4  first file entry offset    30  2  flags
//  20  4  reserved                   32  2  set id
//                                    34  2  index in the set
//  36     with kCabHasReserve: header reserve size (2), folder reserve size (1),
//         data reserve size (1), then the header reserve;
//         with kCabHasPrevious: previous cabinet name and disk name, zero-terminated;
//         with kCabHasNext: next cabinet name and disk name, zero-terminated;
//         then the folder entries: data offset (4), data block count (2),
//         compression type (2), folder reserve.
constexpr int kHeaderSize = 36;
constexpr int kSize = 8, kFirstFile = 16, kVersionMinor = 24, kVersionMajor = 25;
constexpr int kFolderCount = 26, kFileCount = 28, kFlags = 30, kSetId = 32, kIndex = 34;
constexpr int kReserveSizes = 4;
constexpr int kFolderEntry = 8, kFolderCompression = 6;
constexpr int64_t kMaxName = 256; // with its zero byte

// File entry, then its zero-terminated name:
//   0  4  uncompressed size     10  2  DOS date
//   4  4  offset in the folder  12  2  DOS time
//   8  2  folder index          14  2  attributes
constexpr int kFileEntry = 16;
constexpr int kFileSize = 0, kFileOffset = 4, kFolderIndex = 8, kDate = 10, kTime = 12,
              kAttributes = 14;

// Reads a zero-terminated text at pos; pos moves past its zero byte. Cabinet
// names are at most 256 bytes with the zero, so a longer run is damage (and
// stopping there bounds the work a hostile header can cause). False when the
// file ends or the zero does not come in time.
bool ReadName(const TCabReadAt& readAt, int64_t fileSize, int64_t& pos, std::string& text) {
    text.clear();
    char chunk[kMaxName];
    const int64_t n = std::min<int64_t>(kMaxName, fileSize - pos);
    if (n <= 0) return false;
    if (!readAt(pos, chunk, n)) return false;
    const auto* zero = static_cast<const char*>(std::memchr(chunk, 0, static_cast<size_t>(n)));
    if (!zero) return false;
    text.assign(chunk, static_cast<size_t>(zero - chunk));
    pos += (zero - chunk) + 1;
    return true;
}

// The fixed part of a header that could start a cabinet found by the search:
// sizes that hold together and a cabinet that fits in the file.
bool Plausible(const uint8_t* h, int64_t base, int64_t fileSize) {
    const uint32_t size = GetLE32(h + kSize), firstFile = GetLE32(h + kFirstFile);
    return std::memcmp(h, "MSCF", 4) == 0 && size >= kHeaderSize && firstFile >= kHeaderSize &&
           firstFile < size && size <= fileSize - base && GetLE16(h + kFolderCount) > 0 &&
           GetLE16(h + kFileCount) > 0;
}

// A header that would be Plausible but for its cabinet running past the
// file: the signature, the reserved field zero and version 1.3 besides.
bool CutShort(const uint8_t* h, int64_t base, int64_t fileSize) {
    constexpr int kReserved = 4;
    const uint32_t size = GetLE32(h + kSize), firstFile = GetLE32(h + kFirstFile);
    return std::memcmp(h, "MSCF", 4) == 0 && GetLE32(h + kReserved) == 0 && h[kVersionMinor] == 3 &&
           h[kVersionMajor] == 1 && size > fileSize - base && firstFile >= kHeaderSize &&
           firstFile < size && GetLE16(h + kFolderCount) > 0 && GetLE16(h + kFileCount) > 0;
}

} // namespace

bool ReadCabinetHeader(const TCabReadAt& readAt, int64_t base, int64_t fileSize,
                       TCabinetHeader& header) {
    uint8_t h[kHeaderSize];
    if (base < 0 || fileSize - base < kHeaderSize || !readAt(base, h, kHeaderSize) ||
        std::memcmp(h, "MSCF", 4) != 0)
        return false;
    header.Base = base;
    header.Size = GetLE32(h + kSize);
    header.FirstFile = base + GetLE32(h + kFirstFile);
    header.FileCount = GetLE16(h + kFileCount);
    header.Flags = GetLE16(h + kFlags);
    header.SetId = GetLE16(h + kSetId);
    header.Index = GetLE16(h + kIndex);
    header.VersionMinor = h[kVersionMinor];
    header.VersionMajor = h[kVersionMajor];

    int64_t pos = base + kHeaderSize;
    int folderReserve = 0;
    if (header.Flags & kCabHasReserve) {
        uint8_t sizes[kReserveSizes];
        if (fileSize - pos < kReserveSizes || !readAt(pos, sizes, kReserveSizes)) return false;
        folderReserve = sizes[2];
        pos += kReserveSizes + GetLE16(sizes);
    }
    std::string ignored;
    if ((header.Flags & kCabHasPrevious) &&
        !(ReadName(readAt, fileSize, pos, ignored) && ReadName(readAt, fileSize, pos, ignored)))
        return false;
    header.NextCabinet.clear();
    header.NextDisk.clear();
    if ((header.Flags & kCabHasNext) && !(ReadName(readAt, fileSize, pos, header.NextCabinet) &&
                                          ReadName(readAt, fileSize, pos, header.NextDisk)))
        return false;

    const uint16_t count = GetLE16(h + kFolderCount);
    const int entrySize = kFolderEntry + folderReserve;
    const int64_t bytes = int64_t{count} * entrySize;
    if (bytes > fileSize - pos) return false;
    std::vector<uint8_t> entries(static_cast<size_t>(bytes));
    if (bytes > 0 && !readAt(pos, entries.data(), bytes)) return false;
    header.FolderTypes.resize(count);
    for (size_t i = 0; i < count; ++i)
        header.FolderTypes[i] = GetLE16(&entries[i * entrySize + kFolderCompression]);
    return true;
}

bool ReadCabinetFiles(const TCabReadAt& readAt, const TCabinetHeader& header, int64_t fileSize,
                      std::vector<TCabinetFile>& files) {
    files.clear();
    int64_t pos = header.FirstFile;
    for (uint32_t i = 0; i < header.FileCount; ++i) {
        uint8_t e[kFileEntry];
        if (pos < 0 || fileSize - pos < kFileEntry || !readAt(pos, e, kFileEntry)) return false;
        pos += kFileEntry;
        TCabinetFile f;
        if (!ReadName(readAt, fileSize, pos, f.Name)) return false;
        f.Size = GetLE32(e + kFileSize);
        f.Offset = GetLE32(e + kFileOffset);
        f.Folder = GetLE16(e + kFolderIndex);
        f.Date = GetLE16(e + kDate);
        f.Time = GetLE16(e + kTime);
        f.Attributes = GetLE16(e + kAttributes);
        files.push_back(std::move(f));
    }
    return true;
}

TCabinetSearch FindCabinets(const TCabReadAt& readAt, int64_t fileSize, int64_t from) {
    // The file is read in windows that overlap by one fixed header, so every
    // signature is seen with its fixed header in one buffer. A candidate's header
    // must lie inside the cabinet it declares, so accepted cabinets read no more
    // than the file holds and a rejected one costs a few short reads.
    constexpr int64_t kWindow = 64 * 1024;
    TCabinetSearch search;
    std::vector<uint8_t> buffer(static_cast<size_t>(kWindow + kHeaderSize));
    int64_t pos = std::max<int64_t>(from, 0);
    while (fileSize - pos >= kHeaderSize) {
        const int64_t n = std::min<int64_t>(kWindow + kHeaderSize, fileSize - pos);
        if (!readAt(pos, buffer.data(), n)) break;
        int64_t i = 0;
        while (i + kHeaderSize <= n) {
            const int64_t base = pos + i;
            TCabinetHeader header;
            if (buffer[i] == 'M' && Plausible(&buffer[i], base, fileSize) &&
                ReadCabinetHeader(readAt, base, base + GetLE32(&buffer[i + kSize]), header)) {
                search.Found.push_back(base);
                i += header.Size; // cabinets stored inside this one are its files
            } else {
                // Cut, or its size lies: either way the file is damaged there.
                search.CutShort =
                    search.CutShort || (buffer[i] == 'M' && CutShort(&buffer[i], base, fileSize));
                ++i;
            }
        }
        pos += i;
    }
    return search;
}

std::string LocateInFolder(const std::filesystem::path& dir, const std::string& stored) {
    namespace fs = std::filesystem;
    const std::string name = ExtractFileName(FromArchiveName(stored));
    const fs::path exact = dir / name;
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact.string();
    const std::string wanted = LowerCase(name);
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec))
        if (LowerCase(it->path().filename().string()) == wanted)
            return (dir / it->path().filename()).string();
    return exact.string();
}

} // namespace vro
