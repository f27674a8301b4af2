// TMarlin's own work: properties with setter rules, the directory list (end record
// search, spanned marks, stub size, ZIP64 records) and the archive comment. The
// record layouts and the ZIP64 and Unicode-path extra fields are the engine's.
#include "zipservice/Marlin.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/vroBytes.h"
#include "engine/base/vroDiskMan.h"
#include "engine/base/vroHelpers.h"
#include "engine/formats/vroZip64End.h"
#include "engine/formats/vroZipEntries.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/Utf8.h"
#include "zipservice/MarlinRecords.h"

namespace zipservice {

namespace {

constexpr int64_t kLongestTail = 65535 + vro::TZipEndRecord::kSize; // largest comment + record
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr int64_t kSectorSize = 512;
constexpr size_t kMaxComment = 65535;
constexpr uint32_t kPasswordReqLimit = 15;
constexpr size_t kPasswordLimit = 255;

// Bytes that are not UTF-8 are read as Latin-1, the nearest this host has to the
// Windows "ANSI" page, so no byte turns into an invalid string.
std::string AsAnsi(const std::string& raw) {
    if (platform::IsValidUtf8(raw)) return raw;
    std::string out;
    for (unsigned char c : raw)
        platform::AppendUtf8(out, c);
    return out;
}

bool AllZero(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The central directory read in one piece, so thousands of small header reads
// cost no system call each (a 200,000-entry directory lists about 2.7x faster).
// Reads outside it, or of a directory too large to hold, go to the file.
class TDirectoryReader {
public:
    static constexpr int64_t kLargestHeld = 256 << 20;

    TDirectoryReader(platform::TFileStream& f, int64_t start, int64_t length)
        : f_(f), start_(start) {
        length = std::min(length, f.Size() - start);
        if (length <= 0 || length > kLargestHeld) return;
        bytes_.resize(static_cast<size_t>(length));
        if (!f.ReadAt(start, bytes_.data(), length)) bytes_.clear();
    }
    bool ReadAt(int64_t pos, void* out, int64_t n) {
        if (n == 0) return true; // an empty name or field has no buffer to copy into
        if (pos >= start_ && pos - start_ + n <= static_cast<int64_t>(bytes_.size())) {
            std::memcpy(out, bytes_.data() + (pos - start_), static_cast<size_t>(n));
            return true;
        }
        return f_.ReadAt(pos, out, n);
    }

private:
    platform::TFileStream& f_;
    int64_t start_;
    std::vector<uint8_t> bytes_;
};

// Writers without ZIP64 store the entry count modulo 65536: an archive of 70,000
// entries says 4,464. Headers that still fill the directory's stated size past
// the counted ones are read too, or every entry past the count would be lost.
bool MoreEntriesThanCounted(TDirectoryReader& f, int64_t pos, int64_t directoryEnd,
                            const vro::TZipEndRecord& record, uint64_t totalEntries) {
    uint8_t sig[4];
    return record.TotalEntries != 0xFFFF && totalEntries == record.TotalEntries &&
           pos + vro::TZipCentralHeader::kSize <= directoryEnd && f.ReadAt(pos, sig, 4) &&
           vro::GetLE32(sig) == vro::kZipCentralSig;
}

} // namespace

const char* AddStoreSuffix(AddStoreSuffixEnum m) {
    static const char* const kSuffixes[] = {"gif", "png", "z",   "zip", "zoo", "arc",
                                            "lzh", "arj", "taz", "tgz", "lha", "exe"};
    return kSuffixes[m];
}

TMarlin::TMarlin() = default;

void TMarlin::SetZipFileName(const std::string& value) {
    zipFileName_ = value;
    List();
}

void TMarlin::SetPassword(const std::string& value) {
    password_ = value.substr(0, kPasswordLimit);
}

void TMarlin::SetDLLDirectory(const std::string& value) {
    dllDirectory_ = value;
    if (!dllDirectory_.empty() && (dllDirectory_.back() == '\\' || dllDirectory_.back() == '/'))
        dllDirectory_.pop_back();
}

void TMarlin::SetPasswordReqCount(uint32_t value) {
    passwordReqCount_ = std::min(value, kPasswordReqLimit);
}

// ---------------------------------------------------------------------------
// Messages

void TMarlin::Record(int32_t id, const std::string& extra) {
    LastErrCode = id;
    LastMessage = LoadZipStr(id) + extra;
}

void TMarlin::ReportCaught(int32_t id, const std::string& text) {
    LastErrCode = id;
    LastMessage = text;
    if (OnMessage) OnMessage(*this, 0, text);
}

// ---------------------------------------------------------------------------
// Name and comment conversion

// DOS (host 0) under cpAuto, OS/2 (6), and the Windows NT host 11 of version 5.0
// wrote OEM text; cpOEM forces the conversion. versionMadeBy: host in the high
// byte, version in the low one.
bool TMarlin::ConvertsNames(uint16_t versionMadeBy) const {
    const auto host = static_cast<uint8_t>(versionMadeBy >> 8);
    const auto version = static_cast<uint8_t>(versionMadeBy & 0xFF);
    return (CodePage == cpAuto && host == 0) || host == 6 || (host == 11 && version == 50) ||
           CodePage == cpOEM;
}

// Comments convert as the entry read last says.
std::string TMarlin::Convert(const std::string& raw, bool toAnsi) const {
    if (!ConvertsNames(static_cast<uint16_t>(lastHost_ << 8 | lastMadeByVersion_)))
        return toAnsi ? AsAnsi(raw) : raw;
    return toAnsi ? platform::OemToAnsi(raw) : platform::AnsiToOem(raw);
}

std::string TMarlin::EntryName(const std::string& stored, uint16_t flags,
                               std::span<const uint8_t> extra, uint16_t versionMadeBy) const {
    // Left to itself the service names entries exactly as the catalogue does, so
    // the window and the command line read the same names.
    if (CodePage == cpAuto)
        return vro::ZipEntryName(stored, flags, extra, static_cast<uint8_t>(versionMadeBy >> 8));
    if (flags & kUtf8NameFlag) return vro::ToBackslashes(AsAnsi(stored));
    std::string unicode = vro::UnicodePathExtra(extra, stored);
    if (!unicode.empty()) return vro::ToBackslashes(AsAnsi(unicode));
    if (!ConvertsNames(versionMadeBy)) return vro::ToBackslashes(AsAnsi(stored));
    return vro::ToBackslashes(platform::OemToAnsi(stored));
}

// ---------------------------------------------------------------------------
// List

struct TMarlin::TEndRecordPlace {
    int64_t Position = 0;
    vro::TZipEndRecord Record;
    uint64_t TotalEntries = 0, CentralSize = 0, StoredOffset = 0;
    int64_t DirectoryEnd = 0; // where the central directory ends (ZIP64 record or end record)
};

void TMarlin::ResetDirectory() {
    dirEntries_.clear();
    archiveStart_ = 0;
    endRecordPos_ = -1;
    rawComment_.clear();
    isSpanned_ = false;
    structureError_ = false;
    lastDiskNumber_ = 0;
    // A warning or failure of the previous archive must not stand for this one.
    LastErrCode = 0;
    LastMessage.clear();
}

void TMarlin::List() {
    ResetDirectory();
    if (zipFileName_.empty() || !platform::FileExists(zipFileName_)) {
        if (OnDirUpdate) OnDirUpdate(*this);
        return;
    }
    try {
        platform::VolumeInfo volume;
        if (!platform::GetVolumeInfo(zipFileName_, volume))
            throw EMarlin(DS_DriveNoMount, platform::DriveRoot(zipFileName_), true);
        const int32_t labelDisk = volume.Label.find(vro::kSpanLabelMark) != std::string::npos
                                      ? vro::SpanDiskNumber(volume.Label)
                                      : 0;
        platform::TFileStream f(zipFileName_, platform::FileMode::Read);
        if (!f.IsOpen()) throw EMarlin(DS_FileOpen, true);
        const TEndRecordPlace end = FindEndRecord(f, labelDisk);
        ReadCentralDirectory(f, end);
    } catch (const EMarlin& e) {
        ReportCaught(e.Id(), e.what());
        ListFailed();
    } catch (const std::bad_alloc&) {
        Record(ZS_NoMemory);
        ListFailed();
    } catch (const std::exception& e) {
        Record(ZS_UnknownListError, e.what());
        ListFailed();
    }
    if (OnDirUpdate) OnDirUpdate(*this);
}

void TMarlin::ListFailed() {
    zipFileName_.clear();
    dirEntries_.clear();
    archiveStart_ = 0;
    endRecordPos_ = -1;
}

TMarlin::TEndRecordPlace TMarlin::FindEndRecord(platform::TFileStream& f, int32_t labelDisk) {
    const int64_t size = f.Size();
    uint8_t head[8];
    if (size >= 8 && f.ReadAt(0, head, sizeof head) && vro::GetLE32(head) == vro::kZipSpanSig &&
        vro::GetLE32(head + 4) == vro::kZipLocalSig)
        isSpanned_ = true;

    // The usual case first: an archive without a comment ends with its end record.
    constexpr int64_t kRec = vro::TZipEndRecord::kSize;
    int64_t found = -1;
    uint8_t last[kRec];
    if (size >= kRec && f.ReadAt(size - kRec, last, kRec) && vro::GetLE32(last) == vro::kZipEndSig)
        found = size - kRec;
    if (found < 0) {
        const int64_t window = std::min(size, kLongestTail);
        std::vector<uint8_t> tail(static_cast<size_t>(window));
        if (!f.ReadAt(size - window, tail.data(), window)) throw EMarlin(DS_EOCBadRead, true);
        for (int64_t at = window - kRec - 1; at >= 0 && found < 0; --at)
            if (vro::GetLE32(&tail[at]) == vro::kZipEndSig) found = size - window + at;
    }
    if (found < 0) {
        if (!isSpanned_ && labelDisk > 0) throw EMarlin(DS_NotLastInSet, labelDisk, true);
        if (!isSpanned_) throw EMarlin(DS_NoValidZip, true);
        throw EMarlin(labelDisk == 1 ? DS_FirstInSet : DS_FirstFileOnHD, true);
    }

    TEndRecordPlace end;
    end.Position = endRecordPos_ = found;
    uint8_t rec[kRec];
    if (!f.ReadAt(found, rec, kRec)) throw EMarlin(DS_EOCBadRead, true);
    end.Record = vro::TZipEndRecord::Parse(rec);

    // A comment cut short by the end of the file keeps what is there.
    const int64_t commentLength = std::min<int64_t>(end.Record.CommentLength, size - found - kRec);
    const int64_t effectiveEnd = found + kRec + commentLength;
    if (effectiveEnd < size) {
        std::vector<uint8_t> excess(static_cast<size_t>(size - effectiveEnd));
        const bool sectorPadding =
            size % kSectorSize == 0 && static_cast<int64_t>(excess.size()) < kSectorSize &&
            f.ReadAt(effectiveEnd, excess.data(), excess.size()) && AllZero(excess);
        if (!sectorPadding) Record(ZS_GarbageWarning);
    }
    rawComment_.resize(static_cast<size_t>(commentLength));
    if (!f.ReadAt(found + kRec, rawComment_.data(), commentLength))
        throw EMarlin(DS_EOCBadRead, true);

    end.TotalEntries = end.Record.TotalEntries;
    end.CentralSize = end.Record.CentralSize;
    end.StoredOffset = end.Record.CentralOffset;
    end.DirectoryEnd = found;
    if (end.Record.TotalEntries == 0xFFFF || end.Record.CentralSize == 0xFFFFFFFF ||
        end.Record.CentralOffset == 0xFFFFFFFF) {
        if (const auto z = vro::FindZip64EndRecord(f, found)) {
            end.TotalEntries = z->TotalEntries;
            end.CentralSize = z->CentralSize;
            end.StoredOffset = z->CentralOffset;
            end.DirectoryEnd = z->Position;
        }
    }
    archiveStart_ = effectiveEnd == kRec ? 0 : effectiveEnd;
    return end;
}

void TMarlin::ReadCentralDirectory(platform::TFileStream& f, const TEndRecordPlace& end) {
    lastDiskNumber_ = end.Record.ThisDisk;
    if (lastDiskNumber_ != 0) isSpanned_ = true;

    // On this disk the directory ends where the end records begin, whatever the
    // stored offset says; a difference is the size of a stub put in front.
    int64_t offset = static_cast<int64_t>(end.StoredOffset);
    const bool onThisDisk = end.Record.CentralDisk == end.Record.ThisDisk;
    if (onThisDisk && end.CentralSize <= static_cast<uint64_t>(end.DirectoryEnd)) {
        offset = end.DirectoryEnd - static_cast<int64_t>(end.CentralSize);
        if (static_cast<uint64_t>(offset) != end.StoredOffset) {
            structureError_ = true;
            Record(ZS_StructureWarning);
        }
    }
    if (offset < 0 || offset > f.Size() || f.Seek(offset, platform::SeekOrigin::Begin) != offset)
        throw EMarlin(ZS_SeekError, true);

    int64_t pos = offset;
    const int64_t directoryEnd = offset + static_cast<int64_t>(end.CentralSize);
    TDirectoryReader dir(f, offset, static_cast<int64_t>(end.CentralSize));
    vro::TZipEntryHeader entry;
    for (uint64_t i = 0;; ++i) {
        if (i >= end.TotalEntries &&
            !MoreEntriesThanCounted(dir, pos, directoryEnd, end.Record, end.TotalEntries))
            break;
        const vro::EZipHeaderRead read = vro::ReadZipCentralHeader(vro::ReadAtOf(dir), pos, entry);
        if (read == vro::EZipHeaderRead::ExtraCut) throw EMarlin(ZS_SeekError, true);
        if (read != vro::EZipHeaderRead::Ok) throw EMarlin(CentralReadError(read), true);
        pos = entry.Next;
        // The classic fields as stored; the entry's Sizes hold their ZIP64 values.
        const vro::TZipCentralHeader h = vro::TZipCentralHeader::Parse(entry.Fixed.data());

        lastMadeByVersion_ = static_cast<uint8_t>(h.VersionMadeBy & 0xFF);
        lastHost_ = static_cast<uint8_t>(h.VersionMadeBy >> 8);
        ZipDirEntry& e = dirEntries_.emplace_back();
        e.MadeByVersion = lastMadeByVersion_;
        e.HostVersionNo = lastHost_;
        e.Version = h.VersionNeeded, e.Flag = h.Flags, e.CompressionMethod = h.Method;
        e.DateTime = h.DosDateTime, e.CRC32 = h.Crc;
        e.CompressedSize = h.PackedSize, e.UncompressedSize = h.UnpackedSize;
        e.FileNameLength = h.NameLength, e.ExtraFieldLength = h.ExtraLength;
        e.FileCommentLen = h.CommentLength, e.StartOnDisk = h.DiskStart;
        e.IntFileAttrib = h.InternalAttr, e.ExtFileAttrib = h.ExternalAttr;
        e.RelOffLocalHdr = h.LocalOffset;
        e.FileName = EntryName(entry.StoredName, h.Flags, entry.Extra, h.VersionMadeBy);
        e.FileComment = Convert(entry.Comment, true);
        e.Encrypted = entry.Encrypted();
        const vro::TZipSizes& sizes = entry.Sizes;
        e.UncompressedSize64 = sizes.Unpacked, e.CompressedSize64 = sizes.Packed;
        e.RelOffLocalHdr64 = sizes.LocalOffset;

        if (OnNewName) OnNewName(*this, static_cast<int32_t>(i + 1), e);
        archiveStart_ = std::min<int64_t>(archiveStart_, static_cast<int64_t>(sizes.LocalOffset));
    }
    if (onThisDisk) archiveStart_ += offset - static_cast<int64_t>(end.StoredOffset);
}

// ---------------------------------------------------------------------------
// The archive comment

std::string TMarlin::ArchiveComment() const {
    return Convert(rawComment_, true);
}

void TMarlin::SetArchiveComment(const std::string& text) {
    rawComment_ = text.empty() ? std::string() : Convert(text, false);
    if (rawComment_.size() > kMaxComment) rawComment_.resize(kMaxComment);
    if (!zipFileName_.empty() && !platform::FileExists(zipFileName_)) return; // kept for Add
    try {
        if (zipFileName_.empty()) throw EMarlin(DS_NoInFile, true);
        RewriteEndRecord(rawComment_);
    } catch (const EMarlin& e) {
        // The archive is unchanged: reading it again shows the comment it keeps.
        List();
        ReportCaught(e.Id(), e.what());
    } catch (const std::bad_alloc&) {
        List();
        Record(ZS_NoMemory);
    }
}

namespace {

// A new file beside the archive (so the rename stays on one file system), removed
// unless Keep() is called.
class TSiblingTempFile {
public:
    explicit TSiblingTempFile(const std::string& archive) {
        const std::filesystem::path folder = std::filesystem::path(archive).parent_path();
        std::string pattern = ((folder.empty() ? "." : folder) / ".brnd-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw EMarlin(DS_NoTempFile, true);
        ::close(fd);
        path_ = pattern;
    }
    ~TSiblingTempFile() {
        if (!kept_) ::unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

void CopyPrefix(platform::TFileStream& in, platform::TFileStream& out, int64_t length) {
    std::vector<uint8_t> buffer(1 << 20);
    for (int64_t done = 0; done < length;) {
        const int64_t n = std::min<int64_t>(buffer.size(), length - done);
        if (!in.ReadAt(done, buffer.data(), n)) throw EMarlin(DS_FailedSeek, true);
        if (out.Write(buffer.data(), n) != n) throw EMarlin(DS_NoWrite, true);
        done += n;
    }
}

} // namespace

// Writes the archive up to its end record, the end record with the new comment
// length and the comment into a new file, then puts that file in the archive's
// place: the archive is never cut or half-written.
void TMarlin::RewriteEndRecord(const std::string& rawComment) {
    platform::TFileStream in(zipFileName_, platform::FileMode::ReadWrite);
    if (!in.IsOpen()) throw EMarlin(DS_FileOpen, true);
    if (endRecordPos_ < 0 || endRecordPos_ > in.Size()) throw EMarlin(DS_FailedSeek, true);
    uint8_t rec[vro::TZipEndRecord::kSize];
    if (!in.ReadAt(endRecordPos_, rec, sizeof rec) || vro::GetLE32(rec) != vro::kZipEndSig)
        throw EMarlin(DS_EOCBadRead, true);
    rec[20] = static_cast<uint8_t>(rawComment.size() & 0xFF);
    rec[21] = static_cast<uint8_t>(rawComment.size() >> 8);

    TSiblingTempFile temp(zipFileName_);
    platform::TFileStream out(temp.Path(), platform::FileMode::Create);
    if (!out.IsOpen()) throw EMarlin(DS_NoTempFile, true);
    CopyPrefix(in, out, endRecordPos_);
    if (out.Write(rec, sizeof rec) != static_cast<int64_t>(sizeof rec))
        throw EMarlin(DS_EOCBadWrite, true);
    const auto commentLength = static_cast<int64_t>(rawComment.size());
    if (out.Write(rawComment.data(), commentLength) != commentLength || !out.Close())
        throw EMarlin(DS_NoWrite, true);

    struct stat original {};
    if (::stat(zipFileName_.c_str(), &original) == 0)
        ::chmod(temp.Path().c_str(), original.st_mode & 07777);
    in.Close();
    if (::rename(temp.Path().c_str(), zipFileName_.c_str()) != 0) throw EMarlin(DS_NoWrite, true);
    temp.Keep();
}

} // namespace zipservice
