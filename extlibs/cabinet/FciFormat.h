// The records of a cabinet file as the compression side writes them (after
// Microsoft's "Cabinet File Format" description, MS-CAB): the header with its
// folder and file entries, and the data blocks with their checksum. Building
// them is kept apart from compressing and from file access, so each can be
// checked on its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cabinet {

// Uncompressed bytes of a full data block; only a folder's last block is shorter.
inline constexpr uint32_t kCabBlockSize = 32768;
// The most a block's compressed bytes may take (MS-CAB: 32 KiB + 6 KiB).
inline constexpr uint32_t kCabMaxBlockPayload = kCabBlockSize + 6144;
inline constexpr uint32_t kCabDataHeaderSize = 8;
// Limits of the entry fields: 16-bit counts, and the largest folder and file
// the format's 32-bit offsets allow (MS-CAB caps both at 0x7FFF8000).
inline constexpr uint32_t kCabMaxCount = 0xFFFF;
inline constexpr uint64_t kCabMaxFolderBytes = 0x7FFF8000;

// One folder of the cabinet: its data blocks lie at DataOffset in the data area
// (the blocks of all folders, in order, after the file entries).
struct TFolderEntry {
    uint64_t DataOffset = 0;
    uint32_t BlockCount = 0;
    uint16_t Compression = 0;
};

struct TFileEntry {
    std::string Name; // the stored bytes
    uint32_t Size = 0, FolderOffset = 0;
    uint16_t Folder = 0, Date = 0, Time = 0, Attributes = 0;
};

// The neighbours of a cabinet in its set; empty names for none.
struct TSetLinks {
    std::string PreviousCabinet, PreviousDisk, NextCabinet, NextDisk;
};

struct TCabinetLayout {
    uint16_t SetId = 0, Index = 0;
    TSetLinks Links;
    std::vector<TFolderEntry> Folders;
    std::vector<TFileEntry> Files;
    uint64_t DataSize = 0; // bytes of the data area
};

// The bytes in front of the data area: header, folder entries, file entries,
// with every offset filled in. The cabinet's size is their size + DataSize.
std::vector<uint8_t> CabinetHead(const TCabinetLayout& layout);

// Their size, from the parts that decide it; fileEntryBytes is the sum of
// FileEntrySize over the files.
size_t CabinetHeadSize(const TSetLinks& links, size_t folders, size_t fileEntryBytes);
size_t FileEntrySize(const TFileEntry& file);

// The cabinet checksum: 32-bit little-endian words XORed into seed, a tail of
// one to three bytes taken as one word with its first byte highest.
uint32_t CabChecksum(std::span<const uint8_t> bytes, uint32_t seed);

// The 8-byte header of a data block holding payload, which stands for
// uncompressedSize bytes: its checksum covers the payload and then the two size
// fields.
std::vector<uint8_t> DataBlockHeader(std::span<const uint8_t> payload, uint32_t uncompressedSize);

} // namespace cabinet
