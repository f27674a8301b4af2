// Catalogue walk of the kinds read through libarchive. libarchive reads streams,
// so the whole walk runs in Prepare: header after header, each entry's data
// passed over (a compressed TAR is decoded to find the next header). A lone
// compressed file stores no size, so its data is decoded and counted, as the
// GZIP walk does. Regular files and hard links are entries; directories follow
// the common directory rule; symbolic links and devices are not listed, as in TAR.
#include <limits>

#include "engine/base/vroDates.h"
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroLibArchive.h"

namespace vro {

namespace {

class LibArchiveWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        v.BlockSize = 0; // no header loop: libarchive walks the archive itself
        TLibArchiveReader reader(v.ArcFile, v.ArcType(), v.ArchiveFile());
        TLibArchiveEntry entry;
        for (int64_t ordinal = 0; !v.Cancel(); ++ordinal) {
            const TLibStep step = reader.Next(entry);
            if (step == TLibStep::End) return;
            if (step == TLibStep::Failed)
                return v.ReportError(E_BADHEADER, v.ArchiveFile(), reader.Error());
            v.NameRead(entry.Name);
            if (!Report(v, reader, entry, ordinal)) return;
        }
    }
    void Step(TVireo&) override {}

private:
    // False when the entry's data turned out damaged (reported; the walk ends).
    static bool Report(TVireo& v, TLibArchiveReader& reader, const TLibArchiveEntry& entry,
                       int64_t ordinal) {
        if (entry.Name.empty()) return true;
        const bool isFile =
            entry.Kind == TLibEntryKind::File || entry.Kind == TLibEntryKind::HardLink;
        if (!isFile && entry.Kind != TLibEntryKind::Directory) return true;
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        e.FileName = entry.Name;
        e.MethodName = entry.Kind == TLibEntryKind::Directory ? "Dir" : reader.MethodName();
        e.Encrypted = entry.Encrypted;
        e.DateTime = EntryDate(v, entry);
        if (reader.LoneFile()) {
            const int64_t size = reader.CountData();
            if (size < 0) {
                v.ReportError(E_BADBLOCK, entry.Name, reader.Error());
                return false;
            }
            v.SetSizes(v.ArchiveSize, size);
        } else {
            const int64_t size = std::max<int64_t>(entry.Size, 0);
            v.SetSizes(size, size);
        }
        walk::ReportByDirectoryRule(v, ordinal, entry.Kind == TLibEntryKind::Directory);
        return true;
    }

    static TDateTime EntryDate(TVireo& v, const TLibArchiveEntry& entry) {
        if (entry.ModTime > 0 && entry.ModTime <= std::numeric_limits<int32_t>::max())
            return UnixToDate(static_cast<int32_t>(entry.ModTime));
        return v.DosToDateTime(v.ArchiveDate);
    }
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeLibArchiveWalk() {
    return std::make_unique<LibArchiveWalk>();
}

} // namespace vro
