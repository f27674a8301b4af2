// Catalogue walk of ARJ archives (ARJ 2.x by Robert Jung, ARJ32 3.x), following the
// header description of ARJ's TECHNOTE.DOC (headers read by the shared ARJ header
// reader). An archive is a main header and a chain of local file headers, each
// followed by its packed data, ended by a header of size 0.
// A file split over volumes (x.arj, x.a01, x.a02, ...) carries flag 0x04 in every
// part but the last; the walk follows it into the next volumes and reports the
// file once, with the sizes of all its parts summed.
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroArjHeader.h"

namespace vro {

namespace {

constexpr int kIdSize = 4; // id and basic header size: the loop's block

// One local header as the walk reads it: the shared fields and where the data
// after it ends.
struct LocalHeader : TArjHeader {
    int64_t next = 0; // the following header
};

class ArjWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        walk::StartVolumeNumbering(v);
        int64_t first;
        if (!SkipMainHeader(v, v.StartOffset - 1, first))
            v.RaiseError(E_BADHEADER, v.ArchiveFile());
        v.ReadPosition = first + 1;
        v.BlockSize = kIdSize;
    }

    void Step(TVireo& v) override {
        LocalHeader h;
        const TArjRead read = ReadLocalHeader(v, v.HeaderPosition(), h);
        if (read != TArjRead::Ok) {
            ReportIfDamaged(v, read);
            return v.EndWalk();
        }

        int64_t packed = h.PackedSize, unpacked = h.UnpackedSize;
        bool complete = true;
        while (h.Flags & kArjFlagVolume) {
            v.NameRead(h.EntryName());
            LocalHeader part;
            if (!NextVolumePart(v, part)) {
                complete = false;
                break;
            }
            h = part;
            packed += h.PackedSize;
            unpacked += h.UnpackedSize;
        }

        Report(v, h, packed, unpacked);
        v.Position = complete ? h.next : v.EndPosition;
    }

    // The end header is as small as the loop's block: the loop stops in front of it.
    void RanOut(TVireo& v) override {
        LocalHeader h;
        ReportIfDamaged(v, ReadLocalHeader(v, v.Position, h));
    }

private:
    // Damage ends the walk, said so; the entries before it stay listed.
    static void ReportIfDamaged(TVireo& v, TArjRead read) {
        if (read == TArjRead::Ok || read == TArjRead::End) return;
        v.ReportError(E_BADHEADER, v.ArchiveFile(), read == TArjRead::Short ? kArjCutShort : "");
    }

    bool SkipMainHeader(TVireo& v, int64_t pos, int64_t& first) {
        TArjHeader h;
        if (ReadArjHeader(ReadAtOf(v), pos, h) != TArjRead::Ok) return false;
        first = h.DataStart;
        return true;
    }

    // Ok, or why there is no header to report; a header too small to hold the
    // fields counts as a bad one.
    TArjRead ReadLocalHeader(TVireo& v, int64_t pos, LocalHeader& h) {
        const TArjRead read = ReadArjHeader(ReadAtOf(v), pos, h);
        if (read != TArjRead::Ok) return read;
        if (h.BasicSize < kArjMinBasicHeader) return TArjRead::BadId;
        h.next = h.DataStart + h.PackedSize;
        return TArjRead::Ok;
    }

    // Opens the next volume and reads the continuing part of the current file
    // (the first local header after that volume's main header). A volume whose
    // main header is damaged is a fatal "Bad file header", as the first one is.
    bool NextVolumePart(TVireo& v, LocalHeader& part) {
        if (!v.OpenNextVolume()) return false;
        v.VolumeChanged();
        int64_t first;
        if (!SkipMainHeader(v, 0, first)) v.RaiseError(E_BADHEADER, v.EntryInfo.VolumeName);
        return ReadLocalHeader(v, first, part) == TArjRead::Ok;
    }

    void Report(TVireo& v, const LocalHeader& h, int64_t packed, int64_t unpacked) {
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        e.FileName = h.EntryName();
        v.NameRead(e.FileName);
        if (h.FileType >= kArjTypeVolumeLabel) return;
        const bool directory = h.FileType == kArjTypeDirectory;
        e.DateTime = h.Date();
        e.VersionMadeBy = h.ArchiverVersion;
        e.VersionNeeded = h.MinimumVersion;
        v.SetSizes(packed, unpacked);
        e.CRC = h.Crc;
        e.Encrypted = h.Flags & kArjFlagGarbled;
        e.MethodCode = h.Method;
        e.MethodName = MethodName(v.ArcType(), h.Method, directory);
        e.InternalAttr = static_cast<int16_t>(h.AccessMode);
        e.ExternalAttr = h.UnixHost() ? DosAttributes(h.AccessMode, directory) : h.AccessMode;
        walk::ReportByDirectoryRule(v, h.Position, directory);
    }

    // The DOS attribute bits of a Unix file mode: directory, or archive; read-only
    // when the owner may not write.
    static uint32_t DosAttributes(uint16_t mode, bool directory) {
        constexpr uint16_t kOwnerWrite = 0200;
        uint32_t attr = directory ? 0x10 : 0x20;
        if (!(mode & kOwnerWrite)) attr |= 0x01;
        return attr;
    }
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeArjWalk() {
    return std::make_unique<ArjWalk>();
}

} // namespace vro
