// The raw ZIP records that the directory maintenance operations (span, rename,
// self-extractor conversion) copy from one file to another: central headers kept
// byte for byte with accessors for the fields they change, the end record, and
// the copy steps that every one of them shares. Errors raise EMarlin with the
// message of the failing step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zipservice/MarlinMessages.h"

namespace platform {
class TStream;
class TFileStream;
} // namespace platform

namespace zipservice {

// One central header as stored: its 46 fixed bytes, name, extra field and comment.
struct TCentralRecord {
    std::array<uint8_t, 46> Fixed{};
    std::string Name, Extra, Comment;

    uint16_t Flags() const;
    uint32_t DateTime() const;
    void SetDateTime(uint32_t dosDateTime);
    uint32_t PackedSize() const;
    uint16_t DiskStart() const;
    void SetDiskStart(uint16_t disk);
    uint32_t LocalOffset() const;
    void SetLocalOffset(uint32_t offset);
    void SetName(const std::string& name); // also its length field
    int64_t Size() const { return 46 + Name.size() + Extra.size() + Comment.size(); }
    std::string Bytes() const;
};

// The end record (22 bytes) and the archive comment behind it.
struct TEndRecord {
    std::array<uint8_t, 22> Fixed{};
    std::string Comment;

    uint16_t ThisDisk() const;
    uint16_t CentralDisk() const;
    uint16_t TotalEntries() const;
    uint32_t CentralSize() const;
    uint32_t CentralOffset() const;
    // Both disk numbers, the entry counts, directory size and offset at once.
    void Set(uint16_t thisDisk, uint16_t centralDisk, uint16_t entriesHere, uint16_t entries,
             uint32_t centralSize, uint32_t centralOffset);
    std::string Bytes() const;
};

// The directory of a one-file archive, with where it really lies.
struct TArchiveDirectory {
    std::vector<TCentralRecord> Entries; // central-directory order
    TEndRecord End;
    int64_t EndPosition = 0;
    int64_t CentralPosition = 0; // where the directory really starts
    // Where the directory really starts minus where the end record says: the size
    // of a stub put in front without adjusting the offsets (0 when adjusted).
    int64_t Shift = 0;
    // Offset of the archive's first byte in the file (a stub's size), as List finds it.
    int64_t ArchiveStart = 0;
};

// Where the last end record whose comment fits in the file lies (11036 when none).
int64_t FindEndRecordPosition(platform::TFileStream& in);

// Reads the end record (searched backwards over the largest comment) and every
// central header of a one-file archive. ZIP64 archives are refused (11036).
TArchiveDirectory ReadArchiveDirectory(platform::TFileStream& in);

// Reads one central header at the stream's position (11013, 11015, 11017, 11019, 11022).
TCentralRecord ReadCentralRecord(platform::TStream& in);
// Reads an end record and its comment at the stream's position (11011, 11023).
TEndRecord ReadEndRecord(platform::TStream& in);

// Entries in the order their local headers lie in the file: by disk, then offset.
std::vector<size_t> FileOrder(const std::vector<TCentralRecord>& entries);

// Where copied bytes go. KeepTogether(n) asks that the next n bytes stay on one
// volume (a header with its name and extra field); only the span writer cares,
// and after it Disk() and Offset() tell where those bytes will begin.
class TZipOutput {
public:
    virtual ~TZipOutput() = default;
    virtual void Write(const void* bytes, int64_t n, int32_t errorId) = 0;
    virtual void KeepTogether(int64_t n) {}
    virtual uint16_t Disk() const { return 0; }
    virtual int64_t Offset() const = 0; // of the next byte on the current volume
};

// Copies n bytes from the stream's position in pieces of 8192, letting window
// messages be processed after each; a short read raises errorId. onPiece (when
// set) hears each piece's size.
void CopyBytes(platform::TStream& in, int64_t n, TZipOutput& out, int32_t errorId,
               const std::function<void(int32_t)>& onPiece = {});

// One local entry read at the stream's position: its 30-byte header, name and
// extra field; the data size comes from the central header.
struct TLocalEntry {
    std::array<uint8_t, 30> Fixed{};
    std::string Name, Extra;
    void SetName(const std::string& name);
    void SetDateTime(uint32_t dosDateTime);
    int64_t HeaderSize() const { return 30 + Name.size() + Extra.size(); }
};
TLocalEntry ReadLocalEntry(platform::TStream& in); // 11012, 11014, 11016, 11018

// Writes the local header (the caller has kept it together), copies the data and the data
// descriptor (12 or 16 bytes, told apart by its signature).
void WriteLocalEntry(platform::TStream& in, const TLocalEntry& local, const TCentralRecord& central,
                     TZipOutput& out, int32_t headerErrorId,
                     const std::function<void(int32_t)>& onPiece = {});

// A plain file as TZipOutput.
class TFileOutput : public TZipOutput {
public:
    explicit TFileOutput(platform::TFileStream& file) : file_(file) {}
    void Write(const void* bytes, int64_t n, int32_t errorId) override;
    int64_t Offset() const override { return offset_; }

private:
    platform::TFileStream& file_;
    int64_t offset_ = 0;
};

} // namespace zipservice
