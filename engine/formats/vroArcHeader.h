// ARC and PAK entry headers, shared by the catalogue walk and the extractor.
// An archive is a chain of entry headers, each followed by its packed data and
// ended by the two bytes 1A 00. ARC 6 and later nest folders: a header of method
// 30 announces a folder whose packed data is itself such a chain (its entries
// follow at once), closed by the two bytes 1A 1F. PAK has no folders.
//
// Entry header (little-endian), 29 bytes, 25 for method 1 (no original size):
//   0  1  marker 0x1A                   15  4  packed size
//   1  1  method; 0 ends the archive    19  2  DOS date } stored date first:
//   2 13  name, zero-terminated (8.3)   21  2  DOS time } "swapped" DOS date-time
//                                       23  2  CRC-16
//                                       25  4  original size
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/base/vroDates.h"
#include "engine/formats/vroReadAt.h"
#include "engine/formats/vroStoredNames.h"

namespace vro {

inline constexpr const char* kArcChainBroken =
    "a header is damaged or the archive ends before its end marker";

struct TArcHeader {
    static constexpr int kSize = 29;
    static constexpr int kOldSize = 25;
    static constexpr int kCloseSize = 2;
    static constexpr uint8_t kMarker = 0x1A;
    static constexpr uint8_t kOldStored = 1;
    static constexpr uint8_t kFolderOpen = 30;
    static constexpr uint8_t kFolderClose = 31;
    static constexpr size_t kNameField = 13;

    uint8_t Method = 0;
    std::string Name; // as the engine keeps names
    uint32_t PackedSize = 0, UnpackedSize = 0;
    uint32_t DosDateTime = 0; // in DOS order (time in the low half)
    uint16_t Crc = 0;
    int Size = kSize; // bytes of this header

    // False at the end of the chain: no marker, method 0, or a header cut short
    // (got is how many bytes of b were read).
    static bool Parse(const uint8_t* b, int64_t got, TArcHeader& h) {
        if (got < kCloseSize || b[0] != kMarker || b[1] == 0) return false;
        h.Method = b[1];
        h.Size = h.Method == kOldStored ? kOldSize : h.Method == kFolderClose ? kCloseSize : kSize;
        if (got < h.Size) return false;
        if (h.Size == kCloseSize) return true;
        h.Name = walk::NameFromArchive(walk::ZeroTerminated(b, 2, 2 + kNameField));
        h.PackedSize = GetLE32(b + 15);
        h.DosDateTime = SwapHalves(GetLE32(b + 19));
        h.Crc = GetLE16(b + 23);
        h.UnpackedSize = h.Method == kOldStored ? h.PackedSize : GetLE32(b + 25);
        return true;
    }

    // Whether the chain ends here as it should, with 1A 00; anything else where
    // Parse finds no header (no marker, a header cut short, the file's end) is
    // damage.
    static bool EndsChain(const uint8_t* b, int64_t got) {
        return got >= kCloseSize && b[0] == kMarker && b[1] == 0;
    }

    // Whether b (got bytes at the start of a file of fileSize bytes) opens with an
    // entry header of any ARC method (1 to 9) or PAK method (10, 11) that holds
    // together: a printable name ending inside its field and packed data that fits
    // the file. Keeps arbitrary files that start with 0x1A from passing for ARC.
    static bool PlausibleFirst(const uint8_t* b, int64_t got, int64_t fileSize) {
        if (got < kSize || b[0] != kMarker || b[1] < 1 || b[1] > 11) return false;
        const int size = b[1] == kOldStored ? kOldSize : kSize;
        size_t length = 0;
        while (length < kNameField && b[2 + length] != 0) {
            if (b[2 + length] < 0x20) return false;
            ++length;
        }
        return length > 0 && length < kNameField && GetLE32(b + 15) <= fileSize - size;
    }
};

// An entry of the chain with where it lies and the path the folders around it give.
struct TArcEntry : TArcHeader {
    int64_t Position = 0;
    int64_t DataStart = 0; // after the header
    int64_t Next = 0;      // the following header: a folder's entries follow at once
    bool Folder = false;
    std::string Path; // the open folders' names and the entry's, "\" between them
};

enum class EArcRead : uint8_t {
    Ok,      // an entry or a folder
    End,     // 1A 00
    Broken,  // no header where one must be, or one cut short
    TooDeep, // folders nested past any real archive's depth: a hostile chain
};

// Follows one archive's chain of headers, into ARC folders and back out of them
// (PAK has none), so that listing and extraction name entries alike.
class TArcChain {
public:
    explicit TArcChain(bool pak) : pak_(pak) {}
    // The entry whose header is at pos, after any folder ends there.
    EArcRead Read(const TReadAt& readAt, int64_t pos, TArcEntry& entry);

private:
    bool pak_;
    std::vector<std::string> folders_; // outermost first
};

} // namespace vro
