/*
 * Lays out the bytes of a cabinet's head and of its data-block headers from a TCabinetLayout.
 * CabinetHeadSize and FileEntrySize give the head's size before any byte is built, and CabinetHead
 * uses that size to turn folder offsets, which are kept relative to the data area, into offsets
 * from the cabinet's start. The head is the fixed 36-byte header, then the set names that are
 * present, then the folder entries, then the file entries. DataBlockHeader checksums a block's
 * payload first and its two size fields after it.
 */
#include "extlibs/cabinet/FciFormat.h"

#include "engine/base/vroBytes.h"

namespace cabinet {

namespace {

// Cabinet header (offsets from the cabinet's start), as the reader in
// engine/vroCabinet.cpp lays it out:
//   0 "MSCF"   8 cabinet size   16 first file entry   24 version 3, 1
//  26 folder count   28 file count   30 flags   32 set id   34 index
// then the previous and next cabinet and disk names, the folder entries
// (data offset 4, block count 2, compression 2) and the file entries (size 4,
// offset in folder 4, folder 2, date 2, time 2, attributes 2, name).
constexpr size_t kHeaderSize = 36;
constexpr uint8_t kVersionMinor = 3, kVersionMajor = 1;
constexpr uint16_t kHasPrevious = 0x0001, kHasNext = 0x0002;
constexpr size_t kFolderEntrySize = 8, kFileEntrySize = 16;

// Names are zero-terminated and written as stored; an empty name becomes a single zero byte.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

// Each present link adds both of its names and two terminators. For example, cabinet "a.cab" with
// disk "d1" adds 5 + 2 + 2 = 9. A disk name counts only when its cabinet name is set, which
// matches the flags CabinetHead writes.
size_t NamesSize(const TSetLinks& links) {
    size_t n = 0;
    if (!links.PreviousCabinet.empty())
        n += links.PreviousCabinet.size() + links.PreviousDisk.size() + 2;
    if (!links.NextCabinet.empty()) n += links.NextCabinet.size() + links.NextDisk.size() + 2;
    return n;
}

} // namespace

// Sixteen fixed bytes, the name, and its terminating zero. For example, "x.txt" takes 22 bytes.
size_t FileEntrySize(const TFileEntry& file) {
    return kFileEntrySize + file.Name.size() + 1;
}

size_t CabinetHeadSize(const TSetLinks& links, size_t folders, size_t fileEntryBytes) {
    return kHeaderSize + NamesSize(links) + folders * kFolderEntrySize + fileEntryBytes;
}

std::vector<uint8_t> CabinetHead(const TCabinetLayout& layout) {
    size_t filesSize = 0;
    for (const TFileEntry& f : layout.Files)
        filesSize += FileEntrySize(f);
    const size_t headSize = CabinetHeadSize(layout.Links, layout.Folders.size(), filesSize);
    // The file entries come last in the head, so taking their bytes off the head's size gives the
    // offset where they start.
    const size_t firstFile = headSize - filesSize;

    // The vector is value-initialised, so the header bytes this code never sets (4-7, 12-15 and
    // 20-23) stay zero.
    std::vector<uint8_t> out(kHeaderSize);
    uint8_t* h = out.data();
    h[0] = 'M', h[1] = 'S', h[2] = 'C', h[3] = 'F';
    vro::PutLE32(h + 8, static_cast<uint32_t>(headSize + layout.DataSize));
    vro::PutLE32(h + 16, static_cast<uint32_t>(firstFile));
    h[24] = kVersionMinor, h[25] = kVersionMajor;
    vro::PutLE16(h + 26, static_cast<uint16_t>(layout.Folders.size()));
    vro::PutLE16(h + 28, static_cast<uint16_t>(layout.Files.size()));
    // Only the cabinet names decide the flags; a disk name on its own sets nothing.
    const uint16_t flags = (layout.Links.PreviousCabinet.empty() ? 0 : kHasPrevious) |
                           (layout.Links.NextCabinet.empty() ? 0 : kHasNext);
    vro::PutLE16(h + 30, flags);
    vro::PutLE16(h + 32, layout.SetId);
    vro::PutLE16(h + 34, layout.Index);
    if (flags & kHasPrevious) {
        PutName(out, layout.Links.PreviousCabinet);
        PutName(out, layout.Links.PreviousDisk);
    }
    if (flags & kHasNext) {
        PutName(out, layout.Links.NextCabinet);
        PutName(out, layout.Links.NextDisk);
    }
    for (const TFolderEntry& f : layout.Folders) {
        uint8_t e[kFolderEntrySize];
        // DataOffset counts from the data area, which starts right after the head. For example,
        // with a 100-byte head, a folder at data offset 0 is written as 100.
        vro::PutLE32(e, static_cast<uint32_t>(headSize + f.DataOffset));
        vro::PutLE16(e + 4, static_cast<uint16_t>(f.BlockCount));
        vro::PutLE16(e + 6, f.Compression);
        out.insert(out.end(), e, e + kFolderEntrySize);
    }
    for (const TFileEntry& f : layout.Files) {
        uint8_t e[kFileEntrySize];
        vro::PutLE32(e, f.Size);
        vro::PutLE32(e + 4, f.FolderOffset);
        vro::PutLE16(e + 8, f.Folder);
        vro::PutLE16(e + 10, f.Date);
        vro::PutLE16(e + 12, f.Time);
        vro::PutLE16(e + 14, f.Attributes);
        out.insert(out.end(), e, e + kFileEntrySize);
        PutName(out, f.Name);
    }
    return out;
}

// For example, bytes 01 02 03 04 05 06 XOR the word 0x04030201 into seed. The tail 05 06 is then
// built as 0x0506 and XORed in.
uint32_t CabChecksum(std::span<const uint8_t> bytes, uint32_t seed) {
    const size_t words = bytes.size() / 4;
    for (size_t i = 0; i < words; ++i)
        seed ^= vro::GetLE32(&bytes[4 * i]);
    uint32_t tail = 0;
    for (size_t i = 4 * words; i < bytes.size(); ++i)
        tail = tail << 8 | bytes[i];
    return seed ^ tail;
}

std::vector<uint8_t> DataBlockHeader(std::span<const uint8_t> payload, uint32_t uncompressedSize) {
    std::vector<uint8_t> h(kCabDataHeaderSize);
    vro::PutLE16(&h[4], static_cast<uint16_t>(payload.size()));
    vro::PutLE16(&h[6], static_cast<uint16_t>(uncompressedSize));
    // The checksum field can't cover itself, so it is written last. The size fields go in first,
    // and the payload's sum seeds the checksum over bytes 4-7.
    const uint32_t sum = CabChecksum(std::span(h).subspan(4), CabChecksum(payload, 0));
    vro::PutLE32(&h[0], sum);
    return h;
}

} // namespace cabinet
