// The ZIP directory walk (ZIP application note, sections 4.3.7 and 4.3.12). A ZIP
// whose end record, central header and first local header verified is listed from
// its central directory; otherwise from its local headers, one entry after another.
// ZIP64 sizes and offsets and UTF-8 names are honoured in both modes.
#include "engine/base/vroMethodNames.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroZipEntries.h"

namespace vro {

namespace {

constexpr uint8_t kAllVerified = zfEndRecord | zfCentral | zfLocalHeaders;
constexpr uint16_t kDeflateOptionBits = 0x0006;

class ZipWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override;
    void Step(TVireo& v) override;

private:
    void Fill(TVireo& v, const TZipEntryHeader& h);
    void FollowSpan(TVireo& v);

    bool centralMode_ = false;
};

void ZipWalk::Prepare(TVireo& v) {
    if (v.ArcType() == atZipMV) {
        if (!v.ObtainLastDisk()) return;
        v.VolumeChanged();
    }
    if (v.OnCorruptZipHeader && v.ZipFlags != kAllVerified) {
        bool cancel = true;
        v.OnCorruptZipHeader(v, v.ZipFlags, cancel);
        if (cancel) return; // nothing is listed
    }
    v.ReadPosition += 1; // the start offset of ZIP types is 0-based
    if (!(v.ZipFlags & zfCentral)) v.ZipFlags = zfLocalHeaders;
    centralMode_ = v.ZipFlags != zfLocalHeaders;
    v.BlockSize = centralMode_ ? TZipCentralHeader::kSize : TZipLocalHeader::kSize;
}

void ZipWalk::Step(TVireo& v) {
    const TReadAt readAt = ReadAtOf(v);
    TZipEntryHeader h;
    const EZipHeaderRead read =
        centralMode_ ? ReadZipCentralHeader(readAt, v.HeaderPosition(), h)
                     : ReadZipLocalHeader(readAt, v.HeaderPosition(), kZipHostUnknown, h);
    if (read == EZipHeaderRead::Cut || read == EZipHeaderRead::WrongSignature) {
        // The normal end: the directory follows the last local header, the end
        // record the last central header.
        v.EndWalk();
        if (v.FileNum == 0) v.ReportError(E_BADHEADER, v.ArchiveFile());
        return;
    }
    if (read != EZipHeaderRead::Ok) return v.EndWalk(); // the file ends inside the header
    v.FileComment = h.Comment;
    v.NameRead(h.Name);
    v.Position = h.Next;
    if (centralMode_) {
        const bool isDirectory = h.IsDirectory();
        if (v.Matches(h.Name) && (!isDirectory || v.ShowBlankDirs)) {
            Fill(v, h);
            v.ReportEntry(static_cast<int64_t>(h.Sizes.LocalOffset) + v.ZipOffsetShift,
                          !isDirectory);
        }
        if (v.ArcType() == atZipMV) FollowSpan(v);
        return;
    }
    if (v.Matches(h.Name)) {
        Fill(v, h);
        v.ReportEntry(h.Position);
    }
    // Entries with a data descriptor have zero sizes here: the next block read is
    // their data, which ends the walk.
    v.Position += static_cast<int64_t>(h.Sizes.Packed);
}

void ZipWalk::Fill(TVireo& v, const TZipEntryHeader& h) {
    TEntryInfo& e = v.EntryInfo;
    e.FileName = h.Name;
    e.DateTime = v.DosToDateTime(h.DosDateTime);
    e.VersionMadeBy = static_cast<int16_t>(h.VersionMadeBy);
    e.VersionNeeded = static_cast<int16_t>(h.VersionNeeded);
    v.SetSizes(static_cast<int64_t>(h.Sizes.Packed), static_cast<int64_t>(h.Sizes.Unpacked));
    e.CRC = h.Crc;
    e.Encrypted = h.Encrypted();
    e.MethodCode = static_cast<int16_t>(h.Method);
    e.DeflateOption = h.Flags & kDeflateOptionBits;
    e.MethodName = MethodName(v.ArcType(), h.Method, h.IsDirectory(), e.DeflateOption);
    e.InternalAttr = static_cast<int16_t>(h.InternalAttr);
    e.ExternalAttr = h.ExternalAttr & 0xFFFF;
}

// A central directory running over the end of one disk of a spanned set goes on
// at the start of the next disk.
void ZipWalk::FollowSpan(TVireo& v) {
    if (v.Position <= v.EndPosition || v.ZipEnd.CentralDisk < v.CurrentDisk || !v.OnGetZipNextDisk)
        return;
    const int64_t previousSize = v.EndPosition;
    v.ObtainNextDisk(v.CurrentDisk + 1);
    v.VolumeChanged();
    v.Position -= previousSize;
}

} // namespace

std::unique_ptr<TCatalogueWalk> MakeZipWalk() {
    return std::make_unique<ZipWalk>();
}

} // namespace vro
