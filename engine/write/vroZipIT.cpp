#include "engine/write/vroZipIT.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroMethodNames.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroDeflate.h"
#include "engine/codecs/vroSecureRandom.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/formats/vroZip64End.h"
#include "engine/formats/vroZipEntries.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

constexpr uint16_t kMethodStored = 0, kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 0x0001, kFlagDescriptor = 0x0008, kFlagUtf8 = 0x0800;
constexpr uint16_t kFlagLevelX = 0x0002, kFlagLevelF = 0x0004;
constexpr uint16_t kVersion20 = 20, kVersionZip64 = 45, kVersionAes = 51;
// What this writer's AES entries are: AE-1 (CRC kept) with 256-bit keys.
constexpr uint16_t kAesVersion = 1;
constexpr TZipAesStrength kAesStrength = TZipAesStrength::Aes256;
// Written into central headers as the format has always had it.
constexpr uint16_t kCentralVersionNeeded = 9, kInternalAttr = 1;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
// A file this large may not fit 32 bits once compressed (deflate can add a few
// bytes per 64 KiB), so its local header carries ZIP64 sizes from the start.
constexpr int64_t kLocalZip64Threshold = 0xFFFF0000LL;
constexpr int64_t kChunkSize = 32768;
// The end record with the longest comment sits this far from the end at most.
constexpr int64_t kEndSearchWindow = TZipEndRecord::kSize + 0xFFFF;

// One entry as the central directory describes it, with 64-bit sizes; the extra
// fields exclude ZIP64, which is written anew when the values need it.
struct TZipEntry {
    uint16_t MadeBy = kVersion20, Needed = kCentralVersionNeeded, Flags = 0, Method = 0;
    uint32_t DosDate = 0, Crc = 0;
    uint64_t Packed = 0, Unpacked = 0, LocalOffset = 0;
    uint16_t DiskStart = 0, Internal = kInternalAttr;
    uint32_t External = 0;
    std::string Name; // as stored ("/" separators)
    std::string Extra, Comment;
};

void Append16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Append32(std::string& out, uint32_t v) {
    Append16(out, static_cast<uint16_t>(v));
    Append16(out, static_cast<uint16_t>(v >> 16));
}
void Append64(std::string& out, uint64_t v) {
    Append32(out, static_cast<uint32_t>(v));
    Append32(out, static_cast<uint32_t>(v >> 32));
}

uint32_t Clamp32(uint64_t v) {
    return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v);
}

// The central record (46-byte header, name, extra, comment). Overflowing values
// go into a ZIP64 field, in the order the application note gives.
std::string CentralRecord(const TZipEntry& e) {
    std::string zip64;
    if (e.Unpacked >= kMax32) Append64(zip64, e.Unpacked);
    if (e.Packed >= kMax32) Append64(zip64, e.Packed);
    if (e.LocalOffset >= kMax32) Append64(zip64, e.LocalOffset);
    std::string extra = e.Extra;
    if (!zip64.empty()) {
        std::string field;
        Append16(field, kZip64ExtraId);
        Append16(field, static_cast<uint16_t>(zip64.size()));
        extra = field + zip64 + extra;
    }
    std::string r;
    Append32(r, kZipCentralSig);
    Append16(r, e.MadeBy);
    Append16(r, zip64.empty() ? e.Needed : std::max(e.Needed, kVersionZip64));
    Append16(r, e.Flags);
    Append16(r, e.Method);
    Append32(r, e.DosDate);
    Append32(r, e.Crc);
    Append32(r, Clamp32(e.Packed));
    Append32(r, Clamp32(e.Unpacked));
    Append16(r, static_cast<uint16_t>(e.Name.size()));
    Append16(r, static_cast<uint16_t>(extra.size()));
    Append16(r, static_cast<uint16_t>(e.Comment.size()));
    Append16(r, e.DiskStart);
    Append16(r, e.Internal);
    Append32(r, e.External);
    Append32(r, Clamp32(e.LocalOffset));
    return r + e.Name + extra + e.Comment;
}

// The inverse of CentralRecord, for a header read from an archive or made by it.
TZipEntry EntryFromHeader(const TZipEntryHeader& h) {
    TZipEntry e;
    e.MadeBy = h.VersionMadeBy, e.Needed = h.VersionNeeded, e.Flags = h.Flags;
    e.Method = h.Method, e.DosDate = h.DosDateTime, e.Crc = h.Crc;
    e.DiskStart = h.DiskStart, e.Internal = h.InternalAttr, e.External = h.ExternalAttr;
    e.Name = h.StoredName;
    e.Comment = h.Comment;
    e.Unpacked = h.Sizes.Unpacked, e.Packed = h.Sizes.Packed, e.LocalOffset = h.Sizes.LocalOffset;
    e.Extra = WithZipExtraField({reinterpret_cast<const char*>(h.Extra.data()), h.Extra.size()},
                                kZip64ExtraId, {});
    if (e.Needed == kVersionZip64 && e.Unpacked < kMax32 && e.Packed < kMax32)
        e.Needed = kCentralVersionNeeded;
    return e;
}

// The entry of a kept header; its record was read or made whole.
TZipEntry EntryOf(const THeadObject& head) {
    TZipEntryHeader h;
    ReadZipCentralHeader(ReadAtBytes(head.Header), 0, h);
    return EntryFromHeader(h);
}

void StoreEntry(THeadObject& head, const TZipEntry& e) {
    const std::string record = CentralRecord(e);
    head.Header.assign(record.begin(), record.end());
}

// The local header; with zip64 its sizes are all ones and a ZIP64 field holds them.
std::string LocalHeader(const TZipEntry& e, bool zip64) {
    std::string r;
    Append32(r, kZipLocalSig);
    Append16(r, e.Method == kZipAesMethod ? kVersionAes : zip64 ? kVersionZip64 : kVersion20);
    Append16(r, e.Flags);
    Append16(r, e.Method);
    Append32(r, e.DosDate);
    Append32(r, e.Crc);
    Append32(r, zip64 ? kMax32 : static_cast<uint32_t>(e.Packed));
    Append32(r, zip64 ? kMax32 : static_cast<uint32_t>(e.Unpacked));
    Append16(r, static_cast<uint16_t>(e.Name.size()));
    Append16(r, static_cast<uint16_t>((zip64 ? 20 : 0) + e.Extra.size()));
    r += e.Name;
    if (zip64) {
        Append16(r, kZip64ExtraId);
        Append16(r, 16);
        Append64(r, e.Unpacked);
        Append64(r, e.Packed);
    }
    return r + e.Extra;
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// The entry of a gathered file or folder as far as it is known before its data:
// dated `dosDate`, its local header at `offset`.
TZipEntry NewEntry(const THeadObject& head, uint32_t dosDate, int64_t offset) {
    TZipEntry e;
    e.Name = ToSlashes(head.StoredName);
    e.DosDate = dosDate;
    e.External = head.Attributes == 0x80 ? 0 : head.Attributes & 0xFFFF;
    // Names beyond ASCII are kept exactly, as UTF-8, and flagged so.
    if (!IsAscii(e.Name)) e.Flags |= kFlagUtf8;
    e.LocalOffset = static_cast<uint64_t>(offset);
    return e;
}

// Marks an entry as enciphered with AES: method 99, its real method in the AES
// field (of the same size whatever the method, so the local header keeps its size).
void SealWithAes(TZipEntry& e, uint16_t method) {
    e.Method = kZipAesMethod;
    e.Needed = kVersionAes;
    e.Extra = WithZipExtraField(
        e.Extra, kZipAesExtraId,
        ZipAesExtraBody({.Version = kAesVersion, .Strength = kAesStrength, .Method = method}));
}

// Where the old archive's central directory and end record are. Offsets in the
// directory are Shift bytes short of file positions when the archive was
// appended to a program without adjusting them.
struct TEndInfo {
    int64_t CentralPos = 0;
    uint64_t Entries = 0;
    int64_t Shift = 0;
    std::string Comment;
};

std::optional<TEndInfo> FindEnd(platform::TStream& f, int64_t size) {
    const int64_t window = std::min(size, kEndSearchWindow);
    std::vector<uint8_t> tail(static_cast<size_t>(window));
    if (!f.ReadAt(size - window, tail.data(), window)) return std::nullopt;
    for (int64_t at = window - TZipEndRecord::kSize; at >= 0; --at) {
        if (GetLE32(&tail[at]) != kZipEndSig) continue;
        const TZipEndRecord end = TZipEndRecord::Parse(&tail[at]);
        if (at + TZipEndRecord::kSize + end.CommentLength > window) continue;
        TEndInfo info;
        const int64_t endPos = size - window + at;
        info.Comment.assign(reinterpret_cast<const char*>(&tail[at + TZipEndRecord::kSize]),
                            end.CommentLength);
        uint64_t recorded = end.CentralOffset, centralSize = end.CentralSize;
        info.Entries = end.TotalEntries;
        int64_t directoryEnd = endPos;
        if (const auto zip64 = FindZip64EndRecord(f, endPos)) {
            info.Entries = zip64->TotalEntries;
            centralSize = zip64->CentralSize;
            recorded = zip64->CentralOffset;
            directoryEnd = zip64->Position; // the directory ends where the record begins
        }
        if (centralSize > static_cast<uint64_t>(directoryEnd)) return std::nullopt;
        info.CentralPos = directoryEnd - static_cast<int64_t>(centralSize);
        info.Shift = info.CentralPos - static_cast<int64_t>(recorded);
        if (info.Shift < 0) return std::nullopt;
        return info;
    }
    return std::nullopt;
}

// The bytes a local entry takes: header, name, extra, data and, with flag bit 3,
// the data descriptor (with or without its signature). The descriptor's sizes
// are 64-bit when the local header carries a ZIP64 field, whatever the sizes are.
int64_t LocalEntryLength(platform::TStream& f, const TZipEntry& e, int64_t offset) {
    TZipEntryHeader h;
    if (ReadZipLocalHeader(ReadAtOf(f), offset, kZipHostUnknown, h) != EZipHeaderRead::Ok)
        return -1;
    int64_t length = h.Next - offset + static_cast<int64_t>(e.Packed);
    if (h.Flags & kFlagDescriptor) {
        const bool wide = HasZipExtraField(h.Extra, kZip64ExtraId);
        uint8_t sig[4];
        const bool signed_ = f.ReadAt(offset + length, sig, 4) && GetLE32(sig) == kZipSpanSig;
        length += (signed_ ? 4 : 0) + 4 + (wide ? 16 : 8);
    }
    return length;
}

} // namespace

// ---------------------------------------------------------------------------

TZip::TZip() : TZip(atZip, ".zip") {}

TZip::TZip(TArcType type, const std::string& defaultExt)
    : TCompBase(type, defaultExt, {cmStore, cmDeflate}, cmDeflate) {}

// ---------------------------------------------------------------------------
// Reading the old archive

void TZip::ReadDirectory() {
    leadingBytes_ = 0;
    comment_.clear();
    platform::TFileStream& f = OldArchive();
    const int64_t size = f.Size();
    if (size == 0) return; // an empty file is an empty archive
    const std::optional<TEndInfo> end = FindEnd(f, size);
    if (!end) RaiseError(E_INVALIDARCTYPE, ArchiveFile());
    comment_ = end->Comment;
    leadingBytes_ = end->CentralPos;

    int64_t pos = end->CentralPos;
    TZipEntryHeader h;
    for (uint64_t i = 0; i < end->Entries; ++i) {
        if (ReadZipCentralHeader(ReadAtOf(f), pos, h) != EZipHeaderRead::Ok)
            RaiseError(E_BADHEADER, ArchiveFile());
        pos = h.Next;
        const TZipEntry e = EntryFromHeader(h);
        THeadObject head;
        head.Offset = static_cast<int64_t>(e.LocalOffset) + end->Shift;
        head.CopyLength = LocalEntryLength(f, e, head.Offset);
        if (head.CopyLength < 0 || head.Offset + head.CopyLength > end->CentralPos)
            RaiseError(E_BADHEADER, ArchiveFile(), e.Name);
        head.StoredName = h.Name;
        head.Size = static_cast<int64_t>(e.Packed);
        head.State = hsKeep;
        leadingBytes_ = std::min(leadingBytes_, head.Offset);
        StoreEntry(head, e);
        Headers.push_back(std::move(head));
    }
}

TEntryFacts TZip::OldEntryFacts(const THeadObject& head) const {
    const TZipEntry e = EntryOf(head);
    return {e.DosDate, static_cast<int64_t>(e.Unpacked), e.External & 0xFFFF};
}

void TZip::ReadEntryInfo(const THeadObject& head) {
    const TZipEntry e = EntryOf(head);
    TEntryInfo& info = EntryInfo;
    info = {};
    info.FileName = head.StoredName;
    info.VersionMadeBy = static_cast<int16_t>(e.MadeBy);
    info.VersionNeeded = static_cast<int16_t>(e.Needed);
    info.PackedSize = static_cast<int64_t>(e.Packed);
    info.UnpackedSize = static_cast<int64_t>(e.Unpacked);
    info.CRC = e.Crc;
    info.Encrypted = e.Flags & kFlagEncrypted;
    info.DeflateOption = static_cast<uint8_t>(e.Flags & (kFlagLevelX | kFlagLevelF));
    info.MethodCode = static_cast<int16_t>(e.Method);
    info.MethodName = MethodName(ArcType(), e.Method, false, info.DeflateOption);
    info.ExternalAttr = e.External;
    info.InternalAttr = static_cast<int16_t>(e.Internal);
    info.Ratio = Ratio(info.PackedSize, info.UnpackedSize);
    if (e.DosDate > 0) info.DateTime = DosToDateTime(e.DosDate);
}

// ---------------------------------------------------------------------------
// Writing

// A folder: its name with a final "/", no data.
bool TZip::StoreFolder(THeadObject& head) {
    std::string fn = head.StoredName;
    if (!BeginEntry(fn, FileNum)) return false;
    head.StoredName = EntryInfo.FileName = fn;
    const TZipEntry e = NewEntry(head, EntryDate(head.DosDate), Out().Position());
    std::string local = LocalHeader(e, false);
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(local.size()), crcNone, false,
               reinterpret_cast<uint8_t*>(local.data()));
    StoreEntry(head, e);
    if (OnEnd) OnEnd(*this, fn, true);
    return true;
}

bool TZip::CompressFile(THeadObject& head) {
    if (head.Attributes & platform::faDirectory) return StoreFolder(head);
    const std::unique_ptr<platform::TFileStream> source = BeginSource(head);
    if (!source) return false;
    const int64_t size = source->Size();
    const std::string& fn = head.StoredName;

    TZipEntry e = NewEntry(head, EntryDate(head.DosDate), Out().Position());
    const bool zip64 = size >= kLocalZip64Threshold;
    const bool encrypt = !Password.empty() && size > 0;
    const bool aes = encrypt && UseAes;
    const bool deflate = size > 0 && CompressMethod() == cmDeflate && !StoreAsIs(fn);
    if (encrypt) e.Flags |= kFlagEncrypted;
    if (deflate) e.Flags |= DeflateGeneralPurposeFlags(Level()), e.Method = kMethodDeflated;
    if (aes) SealWithAes(e, e.Method);
    const int64_t cipherOverhead = !encrypt ? 0
                                   : aes    ? static_cast<int64_t>(ZipAesOverhead(kAesStrength))
                                            : kZipEncryptionHeaderSize;
    const auto write = [&](bool deflateIt) {
        return aes ? WriteAesData(*source, size, deflateIt)
                   : WriteData(*source, size, deflateIt, encrypt);
    };

    std::string local = LocalHeader(e, zip64);
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(local.size()), crcNone, false,
               reinterpret_cast<uint8_t*>(local.data()));
    const int64_t dataStart = Out().Position();
    if (size > 0) {
        int64_t packed = write(deflate);
        if (deflate && packed > size + cipherOverhead) {
            // Deflate made it bigger: store it instead.
            e.Method = kMethodStored;
            e.Flags &= static_cast<uint16_t>(~(kFlagLevelX | kFlagLevelF));
            if (aes) SealWithAes(e, kMethodStored);
            packed = StoreInstead(dataStart, *source, head.Path, [&] { return write(false); });
        }
        e.Packed = static_cast<uint64_t>(packed);
        e.Unpacked = static_cast<uint64_t>(SourceBytes);
        e.Crc = ~CrcRegister;
    }
    local = LocalHeader(e, zip64);
    RewriteAt(static_cast<int64_t>(e.LocalOffset), local.data(), local.size(), fn);
    StoreEntry(head, e);
    if (OnEnd) OnEnd(*this, fn, true);
    return true;
}

// Writes the entry's data (behind its encryption header when asked) and returns
// the bytes written; SourceBytes and CrcRegister describe what was read.
int64_t TZip::WriteData(platform::TStream& source, int64_t size, bool deflate, bool encrypt) {
    return WriteEntryData(source, size, encrypt, [&] {
        return deflate ? DeflateSource(source, size, encrypt) : CopySource(source, size, encrypt);
    });
}

// The AES form of WriteData: a fresh salt and the verifier, the data through the
// installed AES cipher, then the authentication code of what it enciphered.
int64_t TZip::WriteAesData(platform::TStream& source, int64_t size, bool deflate) {
    std::string lead(ZipAesSaltSize(kAesStrength), '\0');
    auto* salt = reinterpret_cast<uint8_t*>(lead.data());
    FillSecureRandom(salt, lead.size());
    const TZipAesVerifier verifier = aesCipher_.Init(Password, kAesStrength, {salt, lead.size()});
    lead.append(verifier.begin(), verifier.end());
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(lead.size()), crcNone, false,
               reinterpret_cast<uint8_t*>(lead.data()));
    InstallCipher(&aesCipher_);
    CrcRegister = 0xFFFFFFFF;
    const int64_t written =
        deflate ? DeflateSource(source, size, true) : CopySource(source, size, true);
    if (written < 0) return -1;
    TZipAesMac mac = aesCipher_.AuthenticationCode();
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(mac.size()), crcNone, false,
               mac.data());
    return static_cast<int64_t>(lead.size()) + written + static_cast<int64_t>(mac.size());
}

void TZip::EntryCopied(THeadObject& head, int64_t newOffset) {
    TZipEntry e = EntryOf(head);
    e.LocalOffset = static_cast<uint64_t>(newOffset);
    StoreEntry(head, e);
}

// The central directory, then the end record; ZIP64 end records first when the
// entry count, the directory's size or its offset outgrow the classic fields.
void TZip::FinishArchive() {
    const auto centralStart = static_cast<uint64_t>(Out().Position());
    uint64_t entries = 0;
    std::string buffer;
    const auto flush = [&] {
        WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(buffer.size()), crcNone, false,
                   reinterpret_cast<uint8_t*>(buffer.data()));
        buffer.clear();
    };
    for (THeadObject& head : Headers) {
        if (head.State == hsSkipped) continue;
        buffer.append(reinterpret_cast<const char*>(head.Header.data()), head.Header.size());
        ++entries;
        if (buffer.size() >= kChunkSize) flush();
    }
    const uint64_t centralSize =
        static_cast<uint64_t>(Out().Position()) + buffer.size() - centralStart;
    const bool zip64 = entries >= kMax16 || centralSize >= kMax32 || centralStart >= kMax32;
    if (zip64) {
        const uint64_t zip64End = centralStart + centralSize;
        Append32(buffer, kZip64EndSig);
        Append64(buffer, kZip64EndSize - 12); // the record's size after this field
        Append16(buffer, kVersionZip64);
        Append16(buffer, kVersionZip64);
        Append32(buffer, 0); // this disk
        Append32(buffer, 0); // the directory's disk
        Append64(buffer, entries);
        Append64(buffer, entries);
        Append64(buffer, centralSize);
        Append64(buffer, centralStart);
        Append32(buffer, kZip64LocatorSig);
        Append32(buffer, 0);
        Append64(buffer, zip64End);
        Append32(buffer, 1); // disks in all
    }
    Append32(buffer, kZipEndSig);
    Append16(buffer, 0);
    Append16(buffer, 0);
    Append16(buffer, entries >= kMax16 ? kMax16 : static_cast<uint16_t>(entries));
    Append16(buffer, entries >= kMax16 ? kMax16 : static_cast<uint16_t>(entries));
    Append32(buffer, Clamp32(centralSize));
    Append32(buffer, Clamp32(centralStart));
    const std::string& comment = Comment ? *Comment : comment_;
    Append16(buffer, static_cast<uint16_t>(comment.size()));
    buffer += comment;
    flush();
}

// The totals of the new archive, and OnRead for each entry added in this run.
void TZip::AfterReplace() {
    TotalPacked = TotalUnpacked = 0;
    int32_t index = 0;
    for (const THeadObject& head : Headers) {
        if (head.State == hsSkipped) continue;
        const TZipEntry e = EntryOf(head);
        TotalPacked += static_cast<int64_t>(e.Packed);
        TotalUnpacked += static_cast<int64_t>(e.Unpacked);
        if (head.State == hsNew && Switch != swDelete && OnRead) {
            ReadEntryInfo(head);
            OnRead(*this, static_cast<int64_t>(e.LocalOffset), index);
        }
        ++index;
    }
    TotalRatio = Ratio(TotalPacked, TotalUnpacked);
}

} // namespace vro
