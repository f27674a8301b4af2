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

#include "engine/formats/vroZipEntries.h"
#include "zipservice/MarlinMessages.h"

namespace platform {
class TStream;
class TFileStream;
} // namespace platform

namespace zipservice {

// One central header as stored: its 46 fixed bytes, name, extra field and comment.
// Sizes, offset and disk read through their ZIP64 values where the classic field
// is all ones. Setting one keeps the header's form: a value already kept in the
// ZIP64 field stays there, and one that outgrows its classic field moves there.
struct TCentralRecord {
    std::array<uint8_t, 46> Fixed{};
    std::string Name, Extra, Comment;

    uint16_t VersionMadeBy() const;
    uint16_t Flags() const;
    void SetFlags(uint16_t flags);
    uint32_t DateTime() const;
    void SetDateTime(uint32_t dosDateTime);
    uint64_t PackedSize() const;
    uint32_t DiskStart() const;
    void SetDiskStart(uint32_t disk);
    uint64_t LocalOffset() const;
    void SetLocalOffset(uint64_t offset);
    void SetName(const std::string& name); // also its length field
    void SetExtra(const std::string& extra);
    int64_t Size() const { return 46 + Name.size() + Extra.size() + Comment.size(); }
    std::string Bytes() const;

private:
    uint64_t Wide(int field) const;
    void SetWide(int field, uint64_t value);
};

// What the end records of a written archive say.
struct TEndValues {
    uint32_t ThisDisk = 0, CentralDisk = 0;
    uint64_t EntriesHere = 0, Entries = 0, CentralSize = 0, CentralOffset = 0;
};

// The end record (22 bytes), the archive comment behind it and, when the archive
// has one, the ZIP64 end record before it (kept as stored, extension and all).
// Values read through the ZIP64 record where the classic field is all ones.
struct TEndRecord {
    std::array<uint8_t, 22> Fixed{};
    std::string Comment;
    std::string Zip64;

    uint32_t ThisDisk() const;
    uint32_t CentralDisk() const;
    uint64_t TotalEntries() const;
    uint64_t CentralSize() const;
    uint64_t CentralOffset() const;
    // Every value at once; a ZIP64 record is added when one outgrows its classic
    // field, and one the archive had is kept.
    void Set(const TEndValues& values);
    // The bytes Bytes() gives.
    int64_t Size() const;
    // ZIP64 record and locator (when there is a ZIP64 record), end record and
    // comment, for records that begin at `position` on disk ThisDisk().
    std::string Bytes(int64_t position) const;

private:
    uint64_t Value(int field) const;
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

// Reads the end records (searched backwards over the largest comment) and every
// central header of a one-file archive.
TArchiveDirectory ReadArchiveDirectory(platform::TFileStream& in);

// Reads one central header at the stream's position (11013, 11015, 11017, 11019, 11022).
TCentralRecord ReadCentralRecord(platform::TStream& in);
// The message of a central header the shared reader could not read whole.
int32_t CentralReadError(vro::EZipHeaderRead read);
// Reads the end record at `position` with its comment (11011, 11023), and the
// ZIP64 end record before it when there is one. `Zip64Position` tells where
// that lies: -1 when there is none.
struct TEndRecordRead {
    TEndRecord Record;
    int64_t Zip64Position = -1;
};
TEndRecordRead ReadEndRecords(platform::TFileStream& in, int64_t position);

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
    virtual uint32_t Disk() const { return 0; }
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
    uint16_t Flags() const;
    void SetFlags(uint16_t flags);
    void SetName(const std::string& name);   // also its length field
    void SetExtra(const std::string& extra); // likewise
    void SetDateTime(uint32_t dosDateTime);
    int64_t HeaderSize() const { return 30 + Name.size() + Extra.size(); }
};
TLocalEntry ReadLocalEntry(platform::TStream& in); // 11012, 11014, 11016, 11018

// Writes the local header (the caller has kept it together), copies the data and the data
// descriptor: 12 or 16 bytes (told apart by its signature), 20 or 24 behind a
// local header with a ZIP64 field.
void WriteLocalEntry(platform::TStream& in, const TLocalEntry& local, const TCentralRecord& central,
                     TZipOutput& out, int32_t headerErrorId,
                     const std::function<void(int32_t)>& onPiece = {});

// Writes the central headers and then the end records of a one-file archive at
// the output's position; the end records get the counts, size and offset of
// what was written.
void WriteDirectory(const std::vector<TCentralRecord>& entries, TEndRecord& end, TZipOutput& out,
                    int32_t centralErrorId, int32_t endErrorId);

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
