// How the ZIP extractor finds its entries. Detection has already checked the end
// record, the central directory and the first local headers and left its verdict
// in ZipFlags.
//
// With a readable central directory (zfCentral) the directory is the truth, as
// for every ZIP reader: it holds the sizes of entries whose local header defers
// them to a data descriptor, the host byte that says how a name is encoded, and
// the attributes. Each selected entry's local header is then read only to find
// where its data starts; the local name is decoded again with the directory's
// host byte so that both copies of a name are treated alike.
//
// Without one (a cut or damaged archive) the local headers are walked from the
// start, each followed by its packed size; an entry whose sizes follow its data
// (flag bit 3) has no size to step over, so the walk ends there.
//
// State: SelectedEntries and extras_ grow in step (extras_[i] belongs to the i-th
// selected entry); headerOffsets_ holds every entry's local header offset,
// selected or not, sorted before extraction, and directoryStart_ the directory's
// offset (-1 when walking local headers). Together they let OverlapsOtherData
// refuse an entry whose data would run into another entry or the directory.
#include "engine/extract/vroUnZip.h"

#include <algorithm>

#include "engine/base/vroReadAhead.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/formats/vroZipEntries.h"

namespace vro {

namespace {

constexpr uint8_t kAllVerified = zfEndRecord | zfCentral | zfLocalHeaders;
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uint16_t kSizesFollowDataFlag = 0x0008;
constexpr int32_t kNoStoredAttributes = 0x20;

// What the extraction pass needs of an entry whose local header lies at offset.
TSelectedEntry SelectedOf(const TZipEntryHeader& h, int64_t offset, int32_t attributes) {
    return {h.Flags,
            h.Method,
            offset,
            static_cast<int64_t>(h.Sizes.Packed),
            static_cast<int64_t>(h.Sizes.Unpacked),
            h.Crc,
            attributes};
}

// Whether the directory walk stopped where the directory ends: at the end
// record, its ZIP64 form, or the directory's digital signature.
bool DirectoryEndsAt(TReadAhead& in, int64_t pos) {
    constexpr uint32_t kDigitalSignatureSig = 0x05054B50;
    uint8_t sig[4];
    if (!in.ReadAt(pos, sig, sizeof sig)) return false;
    const uint32_t found = GetLE32(sig);
    return found == kZipEndSig || found == kZip64EndSig || found == kDigitalSignatureSig;
}

} // namespace

void TUnZIP::ExtractEntries() {
    extras_.clear();
    headerOffsets_.clear();
    directoryStart_ = -1;
    if (ArcType() == atZipMV && !ObtainFirstDisk()) return;
    if (OnCorruptZipHeader && ZipFlags != kAllVerified) {
        bool cancel = true;
        OnCorruptZipHeader(*this, ZipFlags, cancel);
        if (cancel) return;
    }
    if (ZipFlags & zfCentral) {
        ScanCentralDirectory();
    } else {
        // Recovering the entries from their local headers is useful, but the
        // archive is damaged and must not test as sound.
        ReportError(E_BADHEADER, ArchiveFile(),
                    "the central directory is missing; entries were recovered from their "
                    "local headers");
        ScanLocalHeaders();
    }
    std::sort(headerOffsets_.begin(), headerOffsets_.end());
    ArchiveRemaining = ArchiveTotal;

    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i)
        ExtractEntry(SelectedEntries[i], extras_[i]);
}

void TUnZIP::AddEntry(const TSelectedEntry& entry, const TZipExtra& extra, const std::string& name,
                      bool& stop) {
    headerOffsets_.push_back(entry.HeaderOffset);
    if (stop) return;
    const size_t before = SelectedEntries.size();
    stop = SelectEntry(name, entry, extra.DosDateTime);
    if (SelectedEntries.size() == before) return;
    extras_.push_back(extra);
    // The encryption header is not part of the data to decode.
    if (entry.Flags & kEncryptedFlag) ArchiveTotal -= kZipEncryptionHeaderSize;
}

// Central headers from the directory's start; every entry's local header offset is
// kept (selected or not) for the overlap check.
void TUnZIP::ScanCentralDirectory() {
    TReadAhead in;
    in.Attach(&ArcFile);
    const TReadAt readAt = ReadAtOf(in);
    int64_t pos = StartOffset;
    directoryStart_ = StartOffset;
    bool stop = false;
    TZipEntryHeader h;
    while (!Cancel() && ReadZipCentralHeader(readAt, pos, h) == EZipHeaderRead::Ok) {
        pos = h.Next;
        const int64_t offset = static_cast<int64_t>(h.Sizes.LocalOffset) + ZipOffsetShift;
        if (h.IsDirectory() || h.IsVolumeLabel()) {
            headerOffsets_.push_back(offset);
            continue;
        }
        AddEntry(SelectedOf(h, offset, static_cast<int32_t>(h.ExternalAttr & 0xFFFF)),
                 {static_cast<uint8_t>(h.VersionMadeBy >> 8), h.DosDateTime}, h.Name, stop);
    }
    if (!Cancel() && !DirectoryEndsAt(in, pos))
        ReportError(E_BADHEADER, ArchiveFile(),
                    "the central directory is damaged; the entries after the damage are missing");
}

// Without a usable directory: local header after local header from the start.
// Entries whose sizes follow their data (flag bit 3) end this walk.
void TUnZIP::ScanLocalHeaders() {
    TReadAhead in;
    in.Attach(&ArcFile);
    const TReadAt readAt = ReadAtOf(in);
    int64_t pos = StartOffset;
    bool stop = false;
    TZipEntryHeader h;
    while (!Cancel() && ReadZipLocalHeader(readAt, pos, kZipHostUnknown, h) == EZipHeaderRead::Ok) {
        const TSelectedEntry entry = SelectedOf(h, pos, kNoStoredAttributes);
        if (h.IsDirectory())
            headerOffsets_.push_back(pos);
        else
            AddEntry(entry, {kZipHostUnknown, h.DosDateTime}, h.Name, stop);
        const int64_t next = h.Next + entry.PackedSize;
        if (next <= pos) break;
        pos = next;
    }
}

// An entry whose data runs into another entry's local header or into the
// directory is refused: such overlaps only serve to multiply output (zip bombs).
bool TUnZIP::OverlapsOtherData(int64_t headerOffset, int64_t dataEnd) const {
    auto next = std::upper_bound(headerOffsets_.begin(), headerOffsets_.end(), headerOffset);
    if (next != headerOffsets_.end() && *next < dataEnd) return true;
    return directoryStart_ >= 0 && dataEnd > directoryStart_;
}

// What OnBegin's handler reads of the entry about to start.
void TUnZIP::FillEntryInfo(const std::string& name, const TSelectedEntry& entry,
                           uint32_t dosDateTime) {
    EntryInfo.FileName = name;
    EntryInfo.PackedSize = entry.PackedSize;
    EntryInfo.UnpackedSize = entry.UnpackedSize;
    EntryInfo.CRC = entry.CRC;
    EntryInfo.DateTime = DosToDateTime(dosDateTime);
    EntryInfo.Encrypted = (entry.Flags & kEncryptedFlag) != 0;
    EntryInfo.MethodCode = static_cast<int16_t>(entry.Method);
}

void TUnZIP::ExtractEntry(const TSelectedEntry& entry, const TZipExtra& extra) {
    TZipEntryHeader local;
    if (ReadZipLocalHeader(ReadAtOf(ArcFile), entry.HeaderOffset, extra.Host, local) !=
        EZipHeaderRead::Ok)
        return ReportError(E_INCONSISTENTLOCAL, ArchiveFile());
    // The decoders read on from the file's position: the entry's data.
    if (ArcFile.Seek(local.Next, platform::SeekOrigin::Begin) != local.Next)
        return ReportError(E_SEEK, ArchiveFile());
    std::string name = entry.Name;
    BuildOutputName(name);
    FillEntryInfo(name, entry, local.DosDateTime);
    if (!BeginEntry(name, DosToDateTime(local.DosDateTime))) {
        CrcRegister = ~entry.CRC; // a skipped entry reads as its own CRC
        return;
    }
    if (OverlapsOtherData(entry.HeaderOffset, local.Next + entry.PackedSize)) {
        ReportError(E_BADHEADER, name, "entry data overlaps another entry");
        return ReportEnd(false, name);
    }
    // A local header naming another file than the directory does was damaged
    // (or belongs to another entry): its data is not this entry's.
    if (local.Name != entry.Name) {
        ReportError(E_INCONSISTENTLOCAL, entry.Name);
        return ReportEnd(false, name);
    }
    if (!methods_.UnlockEntry(entry, local.DosDateTime, name, local.Extra)) return;

    // Sizes that follow the data (flag bit 3) are known only from the directory.
    const bool sizesKnown = (ZipFlags & zfCentral) || !(entry.Flags & kSizesFollowDataFlag);
    DeclareEntrySizes(entry.PackedSize, sizesKnown ? entry.UnpackedSize : -1);
    WriteEntry(name, entry.Attributes, local.DosDateTime,
               [&] { return methods_.Decode(entry) && methods_.CrcMatches(entry.CRC); });
}

} // namespace vro
