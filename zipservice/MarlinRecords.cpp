// Reading and writing the raw ZIP records that span, rename and the
// self-extractor conversion copy. Field offsets are those of the byte maps in
// engine/formats/vroZipHeaders.h (PKWARE application note).
#include "zipservice/MarlinRecords.h"

#include <algorithm>
#include <numeric>

#include "engine/base/vroBytes.h"
#include "engine/formats/vroZipHeaders.h"
#include "platform/HostHooks.h"
#include "platform/Stream.h"

namespace zipservice {

namespace {

constexpr int64_t kCopyPiece = 8192;
constexpr int64_t kLongestTail = 65535 + vro::TZipEndRecord::kSize;
constexpr uint16_t kDescriptorFlag = 0x0008;

void ReadExactly(platform::TStream& in, void* bytes, int64_t n, int32_t errorId) {
    if (n > 0 && in.Read(bytes, n) != n) throw EMarlin(errorId, true);
}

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
// Central header: 8 flags, 12 date-time, 20 packed size, 28 name length,
// 30 extra length, 32 comment length, 34 disk start, 42 local offset.

uint16_t TCentralRecord::Flags() const {
    return vro::GetLE16(&Fixed[8]);
}
uint32_t TCentralRecord::DateTime() const {
    return vro::GetLE32(&Fixed[12]);
}
void TCentralRecord::SetDateTime(uint32_t v) {
    vro::PutLE32(&Fixed[12], v);
}
uint32_t TCentralRecord::PackedSize() const {
    return vro::GetLE32(&Fixed[20]);
}
uint16_t TCentralRecord::DiskStart() const {
    return vro::GetLE16(&Fixed[34]);
}
void TCentralRecord::SetDiskStart(uint16_t v) {
    vro::PutLE16(&Fixed[34], v);
}
uint32_t TCentralRecord::LocalOffset() const {
    return vro::GetLE32(&Fixed[42]);
}
void TCentralRecord::SetLocalOffset(uint32_t v) {
    vro::PutLE32(&Fixed[42], v);
}

void TCentralRecord::SetName(const std::string& name) {
    Name = name;
    vro::PutLE16(&Fixed[28], static_cast<uint16_t>(name.size()));
}

std::string TCentralRecord::Bytes() const {
    return AsText(Fixed.data(), Fixed.size()) + Name + Extra + Comment;
}

TCentralRecord ReadCentralRecord(platform::TStream& in) {
    TCentralRecord r;
    ReadExactly(in, r.Fixed.data(), r.Fixed.size(), DS_CEHBadRead);
    if (vro::GetLE32(r.Fixed.data()) != vro::kZipCentralSig) throw EMarlin(DS_CEHWrongSig, true);
    r.Name = ReadText(in, vro::GetLE16(&r.Fixed[28]), DS_CENameLen);
    r.Extra = ReadText(in, vro::GetLE16(&r.Fixed[30]), DS_CEExtraLen);
    r.Comment = ReadText(in, vro::GetLE16(&r.Fixed[32]), DS_CECommentLen);
    return r;
}

// ---------------------------------------------------------------------------
// End record: 4 this disk, 6 directory disk, 8 entries here, 10 entries,
// 12 directory size, 16 directory offset, 20 comment length.

uint16_t TEndRecord::ThisDisk() const {
    return vro::GetLE16(&Fixed[4]);
}
uint16_t TEndRecord::CentralDisk() const {
    return vro::GetLE16(&Fixed[6]);
}
uint16_t TEndRecord::TotalEntries() const {
    return vro::GetLE16(&Fixed[10]);
}
uint32_t TEndRecord::CentralSize() const {
    return vro::GetLE32(&Fixed[12]);
}
uint32_t TEndRecord::CentralOffset() const {
    return vro::GetLE32(&Fixed[16]);
}

void TEndRecord::Set(uint16_t thisDisk, uint16_t centralDisk, uint16_t entriesHere,
                     uint16_t entries, uint32_t centralSize, uint32_t centralOffset) {
    vro::PutLE16(&Fixed[4], thisDisk);
    vro::PutLE16(&Fixed[6], centralDisk);
    vro::PutLE16(&Fixed[8], entriesHere);
    vro::PutLE16(&Fixed[10], entries);
    vro::PutLE32(&Fixed[12], centralSize);
    vro::PutLE32(&Fixed[16], centralOffset);
}

std::string TEndRecord::Bytes() const {
    return AsText(Fixed.data(), Fixed.size()) + Comment;
}

TEndRecord ReadEndRecord(platform::TStream& in) {
    TEndRecord r;
    ReadExactly(in, r.Fixed.data(), r.Fixed.size(), DS_EOCBadRead);
    if (vro::GetLE32(r.Fixed.data()) != vro::kZipEndSig) throw EMarlin(DS_EOCBadRead, true);
    r.Comment = ReadText(in, vro::GetLE16(&r.Fixed[20]), DS_EOCCommentLen);
    return r;
}

// ---------------------------------------------------------------------------
// The directory of a one-file archive

int64_t FindEndRecordPosition(platform::TFileStream& in) {
    const int64_t size = in.Size();
    const int64_t window = std::min(size, kLongestTail);
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (window < vro::TZipEndRecord::kSize || !in.ReadAt(size - window, tail.data(), window))
        throw EMarlin(DS_NoValidZip, true);
    for (int64_t at = window - vro::TZipEndRecord::kSize; at >= 0; --at) {
        const uint8_t* p = &tail[static_cast<size_t>(at)];
        if (vro::GetLE32(p) == vro::kZipEndSig &&
            at + vro::TZipEndRecord::kSize + vro::GetLE16(p + 20) <= window)
            return size - window + at;
    }
    throw EMarlin(DS_NoValidZip, true);
}

namespace {

bool IsZip64(const TEndRecord& end) {
    return end.TotalEntries() == 0xFFFF || end.CentralSize() == 0xFFFFFFFF ||
           end.CentralOffset() == 0xFFFFFFFF;
}

} // namespace

TArchiveDirectory ReadArchiveDirectory(platform::TFileStream& in) {
    TArchiveDirectory dir;
    dir.EndPosition = FindEndRecordPosition(in);
    if (in.Seek(dir.EndPosition, platform::SeekOrigin::Begin) != dir.EndPosition)
        throw EMarlin(DS_FailedSeek, true);
    dir.End = ReadEndRecord(in);
    if (IsZip64(dir.End) || dir.End.CentralSize() > dir.EndPosition)
        throw EMarlin(DS_NoValidZip, true);
    dir.CentralPosition = dir.EndPosition - dir.End.CentralSize();
    dir.Shift = dir.CentralPosition - dir.End.CentralOffset();
    if (in.Seek(dir.CentralPosition, platform::SeekOrigin::Begin) != dir.CentralPosition)
        throw EMarlin(DS_FailedSeek, true);
    int64_t firstLocal = dir.CentralPosition - dir.Shift;
    for (uint16_t i = 0; i < dir.End.TotalEntries(); ++i) {
        dir.Entries.push_back(ReadCentralRecord(in));
        firstLocal = std::min<int64_t>(firstLocal, dir.Entries.back().LocalOffset());
    }
    dir.ArchiveStart = dir.End.TotalEntries() == 0 ? dir.CentralPosition : firstLocal + dir.Shift;
    return dir;
}

std::vector<size_t> FileOrder(const std::vector<TCentralRecord>& entries) {
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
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
    uint8_t piece[kCopyPiece];
    while (n > 0) {
        const int64_t want = std::min(n, kCopyPiece);
        if (in.Read(piece, want) != want) throw EMarlin(errorId, true);
        out.Write(piece, want, DS_NoWrite);
        n -= want;
        platform::ProcessMessages();
        if (onPiece) onPiece(static_cast<int32_t>(want));
    }
}

// Local header: 10 date-time, 26 name length, 28 extra length.
void TLocalEntry::SetName(const std::string& name) {
    Name = name;
    vro::PutLE16(&Fixed[26], static_cast<uint16_t>(name.size()));
}

void TLocalEntry::SetDateTime(uint32_t v) {
    vro::PutLE32(&Fixed[10], v);
}

TLocalEntry ReadLocalEntry(platform::TStream& in) {
    TLocalEntry e;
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
    const std::string header = AsText(local.Fixed.data(), local.Fixed.size()) + local.Name;
    out.Write(header.data(), header.size(), headerErrorId);
    out.Write(local.Extra.data(), local.Extra.size(), headerErrorId);
    CopyBytes(in, central.PackedSize(), out, DS_DataCopy, onPiece);
    if (!(central.Flags() & kDescriptorFlag)) return;
    uint8_t descriptor[16];
    ReadExactly(in, descriptor, 12, DS_DataDesc);
    int64_t size = 12;
    if (vro::GetLE32(descriptor) == vro::kZipSpanSig) {
        ReadExactly(in, descriptor + 12, 4, DS_DataDesc);
        size = 16;
    }
    out.Write(descriptor, size, DS_DataDesc);
}

void TFileOutput::Write(const void* bytes, int64_t n, int32_t errorId) {
    if (n > 0 && file_.Write(bytes, n) != n) throw EMarlin(errorId, true);
    offset_ += n;
}

} // namespace zipservice
