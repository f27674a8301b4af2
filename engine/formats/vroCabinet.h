// Cabinet pieces shared by the catalogue walk, the extractor and the cabinet
// library: the header and file-entry readers (after Microsoft's "Cabinet File
// Format" description, MS-CAB), the search for cabinets embedded in other data,
// and finding a set's next cabinet on a case-sensitive file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vro {

// Reads exactly count bytes at pos; false when fewer are there.
using TCabReadAt = std::function<bool(int64_t pos, void* buffer, int64_t count)>;

// Folder indexes of files split between the cabinets of a set.
inline constexpr uint16_t kCabContinuedFromPrevious = 0xFFFD, kCabContinuedToNext = 0xFFFE,
                          kCabContinuedBothWays = 0xFFFF;
inline constexpr uint16_t kCabHasPrevious = 0x0001, kCabHasNext = 0x0002, kCabHasReserve = 0x0004;
// A file entry's attribute bit: its name is UTF-8 rather than OEM.
inline constexpr uint16_t kCabNameIsUtf8 = 0x80;

struct TCabinetHeader {
    int64_t Base = 0;      // file offset of the signature
    uint32_t Size = 0;     // the cabinet's size as the header gives it
    int64_t FirstFile = 0; // file offset of the first file entry
    uint16_t FileCount = 0, Flags = 0, SetId = 0, Index = 0;
    uint8_t VersionMinor = 0, VersionMajor = 0;
    std::string NextCabinet, NextDisk; // stored names; empty without kCabHasNext
    std::vector<uint16_t> FolderTypes; // the compression word of each folder
};

// Reads the header at base with its names and folder entries. False when there
// is no cabinet header there or a part of it lies past fileSize.
bool ReadCabinetHeader(const TCabReadAt& readAt, int64_t base, int64_t fileSize,
                       TCabinetHeader& header);

struct TCabinetFile {
    std::string Name; // the stored bytes
    uint32_t Size = 0, Offset = 0;
    uint16_t Folder = 0, Date = 0, Time = 0, Attributes = 0;
};

// Reads the header's file entries in stored order; false when they run past
// fileSize (the entries read so far are kept).
bool ReadCabinetFiles(const TCabReadAt& readAt, const TCabinetHeader& header, int64_t fileSize,
                      std::vector<TCabinetFile>& files);

struct TCabinetSearch {
    std::vector<int64_t> Found;
    // A cabinet header of version 1.3 whose cabinet runs past the file's end:
    // the file was cut there (or the size lies).
    bool CutShort = false;
};

// The cabinets stored one after another in other data, from `from` on: each
// signature whose header holds together (a cabinet of at least one folder and
// one file that fits in the file) counts, and the search goes on after the
// cabinet's end, so cabinets stored as files inside it are not found. Work is
// linear in fileSize whatever the bytes are.
TCabinetSearch FindCabinets(const TCabReadAt& readAt, int64_t fileSize, int64_t from);

inline constexpr const char* kCabinetCutShort = "a cabinet runs past the end of the file";

// The file named by a cabinet's stored next-cabinet name in dir; when no file
// has exactly that name, one whose name differs only in case (sets made on DOS
// name their members in capitals). Only the name part of stored is used.
std::string LocateInFolder(const std::filesystem::path& dir, const std::string& stored);

} // namespace vro
