// Reading and writing the raw ZIP records that span, rename and the
// self-extractor conversion copy. Field offsets are those of the byte maps in
// engine/formats/vroZipHeaders.h (PKWARE application note).
#include "zipservice/MarlinRecords.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>

#include "engine/base/vroBytes.h"
#include "engine/formats/vroZip64End.h"
#include "engine/formats/vroZipEntries.h"
#include "platform/HostHooks.h"
#include "platform/Stream.h"

namespace zipservice {

namespace {

constexpr int64_t kCopyPiece = 8192;
// The farthest back from the file's end an end record can begin: the longest comment, 65535 bytes,
// plus the record's fixed part, so FindEndRecordPosition never reads more than this tail.
constexpr int64_t kLongestTail = 65535 + vro::TZipEndRecord::kSize;
constexpr uint16_t kDescriptorFlag = 0x0008;

// A count of 0 or less reads nothing. Any short read raises errorId as a message to be shown, so
// callers never see a partly filled buffer.
void ReadExactly(platform::TStream& in, void* bytes, int64_t n, int32_t errorId) {
    if (n > 0 && in.Read(bytes, n) != n) throw EMarlin(errorId, true);
}

// A length of 0 yields an empty string without touching the stream.
std::string ReadText(platform::TStream& in, uint16_t length, int32_t errorId) {
    std::string text(length, '\0');
    ReadExactly(in, text.data(), length, errorId);
    return text;
}

std::string AsText(const uint8_t* bytes, size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

} // namespace

// ---------------------------------------------------------------------------
// Central header: 4 version made by, 8 flags, 12 date-time, 20 packed size,
// 24 unpacked size, 28 name length, 30 extra length, 32 comment length, 34 disk
// start, 42 local offset.

namespace {

// The classic fields a ZIP64 field may stand in for, in the order its values
// follow one another: unpacked size, packed size, local offset (8 bytes each),
// disk start (4 bytes).
struct TWideField {
    int ClassicAt, ClassicBytes, Zip64Bytes;
};
constexpr TWideField kWideFields[] = {{24, 4, 8}, {20, 4, 8}, {42, 4, 8}, {34, 2, 4}};
enum { wfUnpacked, wfPacked, wfOffset, wfDisk };

// Only called with classic widths, so any width but 2 is taken as 4.
uint64_t AllOnes(int bytes) {
    return bytes == 2 ? 0xFFFF : 0xFFFFFFFF;
}

// Any width but 2 or 4 is read as 8, which is the widest ZIP64 value.
uint64_t GetLE(const uint8_t* p, int bytes) {
    return bytes == 2 ? vro::GetLE16(p) : bytes == 4 ? vro::GetLE32(p) : vro::GetLE64(p);
}

// Keeps only the low `bytes` bytes of v. An all-ones marker written as 2 bytes is therefore
// 0xFFFF.
void PutLE(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendLE(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
}

std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

uint16_t TCentralRecord::VersionMadeBy() const {
    return vro::GetLE16(&Fixed[4]);
}
uint16_t TCentralRecord::Flags() const {
    return vro::GetLE16(&Fixed[8]);
}
void TCentralRecord::SetFlags(uint16_t v) {
    vro::PutLE16(&Fixed[8], v);
}
uint32_t TCentralRecord::DateTime() const {
    return vro::GetLE32(&Fixed[12]);
}
void TCentralRecord::SetDateTime(uint32_t v) {
    vro::PutLE32(&Fixed[12], v);
}
uint64_t TCentralRecord::PackedSize() const {
    return Wide(wfPacked);
}
uint32_t TCentralRecord::DiskStart() const {
    return static_cast<uint32_t>(Wide(wfDisk));
}
void TCentralRecord::SetDiskStart(uint32_t v) {
    SetWide(wfDisk, v);
}
uint64_t TCentralRecord::LocalOffset() const {
    return Wide(wfOffset);
}
void TCentralRecord::SetLocalOffset(uint64_t v) {
    SetWide(wfOffset, v);
}

// The ZIP64 field holds a value for each classic field that is all ones, in
// the fields' order; a value it lacks stays all ones.
uint64_t TCentralRecord::Wide(int field) const {
    // Values in the ZIP64 body appear only for the classic fields that hold all ones. The offset
    // of a field therefore depends on the fields before it. Example: unpacked size and local
    // offset are all ones, packed size is not. The body then holds the unpacked size at 0 and the
    // offset at 8: i=0 advances `at` to 8, i=1 is skipped, and i=2 reads body[8..16].
    const std::span<const uint8_t> body =
        vro::FindZipExtraField(AsBytes(Extra), vro::kZip64ExtraId);
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const TWideField& f = kWideFields[i];
        const uint64_t classic = GetLE(&Fixed[f.ClassicAt], f.ClassicBytes);
        const bool inZip64 = classic == AllOnes(f.ClassicBytes);
        // A body too short for the value leaves the classic all-ones value as the result.
        const bool present = inZip64 && at + f.Zip64Bytes <= body.size();
        if (i == field) return present ? GetLE(&body[at], f.Zip64Bytes) : classic;
        if (present) at += f.Zip64Bytes;
    }
    // Reached only for a field outside 0..3.
    return 0;
}

void TCentralRecord::SetWide(int field, uint64_t value) {
    // All four values are read before anything is written. Moving one field into or out of the
    // body shifts the positions of the others, so reading them afterwards would give wrong values.
    uint64_t values[4];
    bool inZip64[4];
    for (int i = 0; i < 4; ++i) {
        const TWideField& f = kWideFields[i];
        values[i] = i == field ? value : Wide(i);
        // A value equal to all ones also goes wide, because that classic value is the marker.
        // Example: offset 0xFFFFFFFF is stored as the marker plus 8 bytes in the body. A field
        // already marked stays wide even when its new value is small.
        inZip64[i] = GetLE(&Fixed[f.ClassicAt], f.ClassicBytes) == AllOnes(f.ClassicBytes) ||
                     values[i] >= AllOnes(f.ClassicBytes);
    }
    std::string body;
    for (int i = 0; i < 4; ++i) {
        const TWideField& f = kWideFields[i];
        PutLE(&Fixed[f.ClassicAt], inZip64[i] ? AllOnes(f.ClassicBytes) : values[i],
              f.ClassicBytes);
        if (inZip64[i]) AppendLE(body, values[i], f.Zip64Bytes);
    }
    // SetExtra also rewrites the extra-length field at 30, keeping it in step with the new body.
    SetExtra(vro::WithZipExtraField(Extra, vro::kZip64ExtraId, body));
}

void TCentralRecord::SetName(const std::string& name) {
    Name = name;
    vro::PutLE16(&Fixed[28], static_cast<uint16_t>(name.size()));
}

void TCentralRecord::SetExtra(const std::string& extra) {
    Extra = extra;
    vro::PutLE16(&Fixed[30], static_cast<uint16_t>(extra.size()));
}

// Fields are written in stored order. The comment-length field at 32 is left as read, and so is
// the comment.
std::string TCentralRecord::Bytes() const {
    return AsText(Fixed.data(), Fixed.size()) + Name + Extra + Comment;
}

namespace {

// The shared header reader reads a record front to back, so a stream read only
// forward (a span's reader crosses disks inside a record) serves it as long as
// each read starts where the last one ended.
vro::TReadAt ForwardReadAt(platform::TStream& in) {
    // The lambda holds `in` by reference, so the stream must outlive it. `next` starts at 0, so
    // the header reader's first read must be at position 0, as ReadCentralRecord passes. A read at
    // any other position returns false, which the reader sees as a failed read.
    return [&in, next = int64_t{0}](int64_t pos, void* buffer, int64_t count) mutable {
        if (pos != next) return false;
        next = pos + count;
        return count == 0 || in.Read(buffer, count) == count;
    };
}

} // namespace

int32_t CentralReadError(vro::EZipHeaderRead read) {
    switch (read) {
    case vro::EZipHeaderRead::WrongSignature: return DS_CEHWrongSig;
    case vro::EZipHeaderRead::NameCut: return DS_CENameLen;
    case vro::EZipHeaderRead::ExtraCut: return DS_CEExtraLen;
    case vro::EZipHeaderRead::CommentCut: return DS_CECommentLen;
    // Any other failure, such as a short fixed part, gives 11013.
    default: return DS_CEHBadRead;
    }
}

TCentralRecord ReadCentralRecord(platform::TStream& in) {
    vro::TZipEntryHeader h;
    const vro::EZipHeaderRead read = vro::ReadZipCentralHeader(ForwardReadAt(in), 0, h);
    if (read != vro::EZipHeaderRead::Ok) throw EMarlin(CentralReadError(read), true);
    // Only the fixed bytes, stored name, extra field and comment are kept; the record holds
    // nothing else.
    return {h.Fixed, h.StoredName, AsText(h.Extra.data(), h.Extra.size()), h.Comment};
}

// ---------------------------------------------------------------------------
// End records. Classic: 4 this disk, 6 directory disk, 8 entries here, 10
// entries, 12 directory size, 16 directory offset, 20 comment length. ZIP64
// (engine/formats/vroZip64End.h): 16 this disk, 20 directory disk, 24 entries
// here, 32 entries, 40 directory size, 48 directory offset.

namespace {

// Each value: where the classic record and the ZIP64 record keep it.
struct TEndField {
    int ClassicAt, ClassicBytes, Zip64At, Zip64Bytes;
};
// Example row: the total entry count sits at classic offset 10 as 2 bytes, and at ZIP64 offset 32
// as 8 bytes.
constexpr TEndField kEndFields[] = {{4, 2, 16, 4},  {6, 2, 20, 4},  {8, 2, 24, 8},
                                    {10, 2, 32, 8}, {12, 4, 40, 8}, {16, 4, 48, 8}};
enum { efThisDisk, efCentralDisk, efEntriesHere, efEntries, efCentralSize, efCentralOffset };
// Written by NewZip64End into both of the record's version fields.
constexpr uint16_t kZip64Version = 45;

// A ZIP64 end record without extension, its values still to be set.
std::string NewZip64End() {
    std::string r;
    AppendLE(r, vro::kZip64EndSig, 4);
    // The size field counts the bytes after the signature and the size field itself, hence the 12.
    AppendLE(r, vro::kZip64EndSize - 12, 8); // the record's size after this field
    AppendLE(r, kZip64Version, 2);
    AppendLE(r, kZip64Version, 2);
    // The remaining value fields are zero until Set writes them.
    r.resize(vro::kZip64EndSize, '\0');
    return r;
}

} // namespace

uint64_t TEndRecord::Value(int field) const {
    const TEndField& f = kEndFields[field];
    const uint64_t classic = GetLE(&Fixed[f.ClassicAt], f.ClassicBytes);
    // Without a whole ZIP64 record, an all-ones classic value is returned as it stands.
    if (classic != AllOnes(f.ClassicBytes) || Zip64.size() < vro::kZip64EndSize) return classic;
    return GetLE(reinterpret_cast<const uint8_t*>(Zip64.data()) + f.Zip64At, f.Zip64Bytes);
}

uint32_t TEndRecord::ThisDisk() const {
    return static_cast<uint32_t>(Value(efThisDisk));
}
uint32_t TEndRecord::CentralDisk() const {
    return static_cast<uint32_t>(Value(efCentralDisk));
}
uint64_t TEndRecord::TotalEntries() const {
    return Value(efEntries);
}
uint64_t TEndRecord::CentralSize() const {
    return Value(efCentralSize);
}
uint64_t TEndRecord::CentralOffset() const {
    return Value(efCentralOffset);
}

void TEndRecord::Set(const TEndValues& v) {
    const uint64_t values[] = {v.ThisDisk, v.CentralDisk, v.EntriesHere,
                               v.Entries,  v.CentralSize, v.CentralOffset};
    bool wide[6];
    // The first pass decides which values are wide and creates the ZIP64 record as soon as any one
    // needs it. This must happen before the second pass, which checks Zip64 for emptiness.
    for (int i = 0; i < 6; ++i) {
        const TEndField& f = kEndFields[i];
        wide[i] = GetLE(&Fixed[f.ClassicAt], f.ClassicBytes) == AllOnes(f.ClassicBytes) ||
                  values[i] >= AllOnes(f.ClassicBytes);
        if (wide[i] && Zip64.size() < vro::kZip64EndSize) Zip64 = NewZip64End();
    }
    for (int i = 0; i < 6; ++i) {
        const TEndField& f = kEndFields[i];
        PutLE(&Fixed[f.ClassicAt], wide[i] ? AllOnes(f.ClassicBytes) : values[i], f.ClassicBytes);
        // Once a ZIP64 record exists, all six values go into it, the narrow ones too. Example: a
        // central offset of 5 GB makes only that classic field all ones, but every value is also
        // stored 8 or 4 bytes wide.
        if (!Zip64.empty())
            PutLE(reinterpret_cast<uint8_t*>(Zip64.data()) + f.Zip64At, values[i], f.Zip64Bytes);
    }
}

int64_t TEndRecord::Size() const {
    // The locator is counted only with a ZIP64 record, matching what Bytes emits.
    const int64_t zip64 = Zip64.empty() ? 0 : Zip64.size() + vro::kZip64LocatorSize;
    return zip64 + vro::TZipEndRecord::kSize + Comment.size();
}

// The locator: 0 signature, 4 disk of the ZIP64 record, 8 its offset, 16 disks.
std::string TEndRecord::Bytes(int64_t position) const {
    std::string out;
    if (!Zip64.empty()) {
        out = Zip64;
        AppendLE(out, vro::kZip64LocatorSig, 4);
        AppendLE(out, ThisDisk(), 4);
        // `position` is where the ZIP64 record will begin, because the records are emitted
        // starting there. The disk count is ThisDisk() + 1.
        AppendLE(out, static_cast<uint64_t>(position), 8);
        AppendLE(out, uint64_t{ThisDisk()} + 1, 4);
    }
    return out + AsText(Fixed.data(), Fixed.size()) + Comment;
}

TEndRecordRead ReadEndRecords(platform::TFileStream& in, int64_t position) {
    TEndRecordRead read;
    TEndRecord& r = read.Record;
    if (in.Seek(position, platform::SeekOrigin::Begin) != position)
        throw EMarlin(DS_FailedSeek, true);
    // A signature mismatch raises 11011, the same as a short read; 11014-style wrong-signature
    // codes are not used here.
    ReadExactly(in, r.Fixed.data(), r.Fixed.size(), DS_EOCBadRead);
    if (vro::GetLE32(r.Fixed.data()) != vro::kZipEndSig) throw EMarlin(DS_EOCBadRead, true);
    // The comment length lies at offset 20 of the fixed part.
    r.Comment = ReadText(in, vro::GetLE16(&r.Fixed[20]), DS_EOCCommentLen);
    const std::optional<vro::TZip64EndRecord> zip64 = vro::FindZip64EndRecord(in, position);
    if (!zip64) return read;
    r.Zip64.resize(static_cast<size_t>(zip64->Size));
    // The stored record is read whole, so an extension behind the fixed fields is kept too.
    if (!in.ReadAt(zip64->Position, r.Zip64.data(), zip64->Size))
        throw EMarlin(DS_EOCBadRead, true);
    read.Zip64Position = zip64->Position;
    return read;
}

// ---------------------------------------------------------------------------
// The directory of a one-file archive

int64_t FindEndRecordPosition(platform::TFileStream& in) {
    const int64_t size = in.Size();
    // A file shorter than the window is searched whole. Example: a 100-byte file gives a 100-byte
    // window.
    const int64_t window = std::min(size, kLongestTail);
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (window < vro::TZipEndRecord::kSize || !in.ReadAt(size - window, tail.data(), window))
        throw EMarlin(DS_NoValidZip, true);
    // The scan runs backwards from the last place a record fits, so the last matching signature
    // wins. Continuing the example: the search starts at 78, and a signature there with comment
    // length 0 passes because 78 + 22 + 0 ≤ 100, so 78 is returned. Bytes after the comment are
    // allowed.
    for (int64_t at = window - vro::TZipEndRecord::kSize; at >= 0; --at) {
        const uint8_t* p = &tail[static_cast<size_t>(at)];
        if (vro::GetLE32(p) == vro::kZipEndSig &&
            at + vro::TZipEndRecord::kSize + vro::GetLE16(p + 20) <= window)
            return size - window + at;
    }
    throw EMarlin(DS_NoValidZip, true);
}

TArchiveDirectory ReadArchiveDirectory(platform::TFileStream& in) {
    TArchiveDirectory dir;
    dir.EndPosition = FindEndRecordPosition(in);
    const TEndRecordRead end = ReadEndRecords(in, dir.EndPosition);
    dir.End = end.Record;
    // Without a ZIP64 record a size or offset of all ones says nothing true.
    const int64_t directoryEnd = end.Zip64Position >= 0 ? end.Zip64Position : dir.EndPosition;
    if (dir.End.CentralSize() > static_cast<uint64_t>(directoryEnd) ||
        (dir.End.CentralOffset() >= 0xFFFFFFFF && end.Zip64Position < 0))
        throw EMarlin(DS_NoValidZip, true);
    dir.CentralPosition = directoryEnd - static_cast<int64_t>(dir.End.CentralSize());
    // Example: a 4096-byte stub is put in front and the offsets are left unchanged. The stored
    // offset is 1000 but the directory really starts at 5096, giving a Shift of 4096.
    dir.Shift = dir.CentralPosition - static_cast<int64_t>(dir.End.CentralOffset());
    // The seek is needed because ReadCentralRecord reads from the stream's current position.
    // Headers follow one another, so each read continues where the last one ended.
    if (in.Seek(dir.CentralPosition, platform::SeekOrigin::Begin) != dir.CentralPosition)
        throw EMarlin(DS_FailedSeek, true);
    // Starts from the stored directory offset. With no entries, or all local offsets above it, the
    // directory's own start bounds ArchiveStart.
    int64_t firstLocal = dir.CentralPosition - dir.Shift;
    for (uint64_t i = 0; i < dir.End.TotalEntries(); ++i) {
        dir.Entries.push_back(ReadCentralRecord(in));
        firstLocal =
            std::min<int64_t>(firstLocal, static_cast<int64_t>(dir.Entries.back().LocalOffset()));
    }
    dir.ArchiveStart = dir.End.TotalEntries() == 0 ? dir.CentralPosition : firstLocal + dir.Shift;
    return dir;
}

std::vector<size_t> FileOrder(const std::vector<TCentralRecord>& entries) {
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps central-directory order for entries with the same disk and offset. The
    // result holds indices into `entries`, not copies.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const TCentralRecord &x = entries[a], &y = entries[b];
        return x.DiskStart() != y.DiskStart() ? x.DiskStart() < y.DiskStart()
                                              : x.LocalOffset() < y.LocalOffset();
    });
    return order;
}

// ---------------------------------------------------------------------------
// Copying

void CopyBytes(platform::TStream& in, int64_t n, TZipOutput& out, int32_t errorId,
               const std::function<void(int32_t)>& onPiece) {
    // Each piece is at most 8192 bytes, so the int32_t passed to onPiece cannot overflow.
    uint8_t piece[kCopyPiece];
    while (n > 0) {
        const int64_t want = std::min(n, kCopyPiece);
        if (in.Read(piece, want) != want) throw EMarlin(errorId, true);
        out.Write(piece, want, DS_NoWrite);
        n -= want;
        // Window messages are processed before onPiece hears the piece, and this happens after
        // every piece, including the last.
        platform::ProcessMessages();
        if (onPiece) onPiece(static_cast<int32_t>(want));
    }
}

// Local header: 6 flags, 10 date-time, 26 name length, 28 extra length.
uint16_t TLocalEntry::Flags() const {
    return vro::GetLE16(&Fixed[6]);
}

void TLocalEntry::SetFlags(uint16_t flags) {
    vro::PutLE16(&Fixed[6], flags);
}

void TLocalEntry::SetName(const std::string& name) {
    Name = name;
    vro::PutLE16(&Fixed[26], static_cast<uint16_t>(name.size()));
}

void TLocalEntry::SetExtra(const std::string& extra) {
    Extra = extra;
    vro::PutLE16(&Fixed[28], static_cast<uint16_t>(extra.size()));
}

void TLocalEntry::SetDateTime(uint32_t v) {
    vro::PutLE32(&Fixed[10], v);
}

TLocalEntry ReadLocalEntry(platform::TStream& in) {
    TLocalEntry e;
    // The lengths of the name and extra field are taken from offsets 26 and 28 of the header just
    // read.
    ReadExactly(in, e.Fixed.data(), e.Fixed.size(), DS_LOHBadRead);
    if (vro::GetLE32(e.Fixed.data()) != vro::kZipLocalSig) throw EMarlin(DS_LOHWrongSig, true);
    e.Name = ReadText(in, vro::GetLE16(&e.Fixed[26]), DS_LONameLen);
    e.Extra = ReadText(in, vro::GetLE16(&e.Fixed[28]), DS_LOExtraLen);
    return e;
}

// The data size is the central header's: a local header written before the data
// was known (general flag bit 3) says 0. The descriptor after such data is 16
// bytes with its optional signature, 12 without.
void WriteLocalEntry(platform::TStream& in, const TLocalEntry& local, const TCentralRecord& central,
                     TZipOutput& out, int32_t headerErrorId,
                     const std::function<void(int32_t)>& onPiece) {
    // The header and name are written together, then the extra field, both raising headerErrorId.
    // A span writer that was asked to keep them together receives them back to back.
    const std::string header = AsText(local.Fixed.data(), local.Fixed.size()) + local.Name;
    out.Write(header.data(), header.size(), headerErrorId);
    out.Write(local.Extra.data(), local.Extra.size(), headerErrorId);
    CopyBytes(in, static_cast<int64_t>(central.PackedSize()), out, DS_DataCopy, onPiece);
    if (!(central.Flags() & kDescriptorFlag)) return;
    // CRC-32 and two sizes of 4 bytes, or of 8 behind a ZIP64 local header.
    const int64_t body = vro::HasZipExtraField(AsBytes(local.Extra), vro::kZip64ExtraId) ? 20 : 12;
    // 24 bytes holds the largest form: a 20-byte body plus the signature.
    uint8_t descriptor[24];
    ReadExactly(in, descriptor, 4, DS_DataDesc);
    // The first 4 bytes decide the length. If they equal the signature, they are that signature;
    // otherwise they are the CRC. Example: no ZIP64 and a signature gives 16 bytes, with 12 more
    // read after the 4 already read.
    const int64_t size = vro::GetLE32(descriptor) == vro::kZipSpanSig ? body + 4 : body;
    ReadExactly(in, descriptor + 4, size - 4, DS_DataDesc);
    out.Write(descriptor, size, DS_DataDesc);
}

void WriteDirectory(const std::vector<TCentralRecord>& entries, TEndRecord& end, TZipOutput& out,
                    int32_t centralErrorId, int32_t endErrorId) {
    // The directory's offset is the output's position before any header is written. For a span
    // writer this is the offset on the current volume.
    const int64_t centralOffset = out.Offset();
    for (const TCentralRecord& central : entries) {
        const std::string bytes = central.Bytes();
        out.Write(bytes.data(), bytes.size(), centralErrorId);
    }
    const uint64_t count = entries.size();
    // Both disk values are 0, and entries here equals the total, since only a one-file archive is
    // written. The archive comment and any ZIP64 extension already in `end` are kept.
    end.Set({0, 0, count, count, static_cast<uint64_t>(out.Offset() - centralOffset),
             static_cast<uint64_t>(centralOffset)});
    // The position passed is right after the central headers, where a ZIP64 record, if any,
    // begins.
    const std::string bytes = end.Bytes(out.Offset());
    out.Write(bytes.data(), bytes.size(), endErrorId);
}

void TFileOutput::Write(const void* bytes, int64_t n, int32_t errorId) {
    // offset_ counts bytes written through this object from 0, not the file's own position. A
    // failed write raises before offset_ moves.
    if (n > 0 && file_.Write(bytes, n) != n) throw EMarlin(errorId, true);
    offset_ += n;
}

} // namespace zipservice
