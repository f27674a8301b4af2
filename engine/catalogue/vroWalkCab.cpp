// Catalogue walk of Microsoft cabinet files and cabinet sets, after Microsoft's
// "Cabinet File Format" description (MS-CAB). A cabinet is a header, its folder
// entries (one per compressed stream) and its file entries, which the walk reads
// one by one. A file whose data runs on into the next cabinet of a set appears in
// both cabinets: the walk lists it where it starts and passes over the entries
// marked "continued from the previous cabinet". After the last file of a cabinet
// that names a next one, the walk asks for it and goes on there. The stored name
// may differ in case from the file on disk, so the archive's folder is searched
// for it without regard to case; a chain that leads back to a cabinet already read
// ends the walk. A file may also hold several cabinets one after another inside
// other data (installers do this): after the cabinet at the start offset and its
// set, the walk lists every further cabinet a search of the file finds.
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/base/vroDates.h"
#include "engine/base/vroHelpers.h"
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalkNextFile.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroCabinet.h"

namespace vro {

namespace {

// File entry (the loop's block), then its zero-terminated name:
//   0  4  uncompressed size     10  2  DOS date  } date first:
//   4  4  offset in the folder  12  2  DOS time  } "swapped" DOS
//   8  2  folder index          14  2  attributes
constexpr int kBlockSize = 16;
constexpr int kFileSize = 0, kFolderIndex = 8, kDateTime = 10, kAttributes = 14;
constexpr size_t kMaxStoredName = 255;

std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

class CabWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        v.VolumeNumber = 0;
        current_ = v.ArchiveFile();
        visited_ = {CanonicalPath(current_)};
        if (!EnterCabinet(v, v.StartOffset - 1)) return v.ReportError(E_BADHEADER, v.ArchiveFile());
        // Further cabinets in the same file come after this one's end.
        const bool cut = cabinet_.Base + cabinet_.Size > v.EndPosition;
        const TCabinetSearch search =
            cut ? TCabinetSearch{{}, true}
                : FindCabinets(ReaderOf(v), v.EndPosition, cabinet_.Base + cabinet_.Size);
        embedded_ = search.Found;
        if (search.CutShort) v.ReportError(E_BADHEADER, v.ArchiveFile(), kCabinetCutShort);
        v.BlockSize = kBlockSize;
        SettleOnFile(v);
        v.ReadPosition = v.Position + 1;
    }

    void Step(TVireo& v) override {
        const uint8_t* b = v.Block.data();
        const int64_t entry = v.HeaderPosition();
        std::string raw;
        int64_t after = v.Position;
        if (!walk::ReadZeroTerminated(v, after, kMaxStoredName, raw)) return v.EndWalk();
        v.Position = after;
        --filesLeft_;

        const uint16_t attributes = GetLE16(b + kAttributes);
        const uint16_t folder = GetLE16(b + kFolderIndex);
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        e.FileName = attributes & kCabNameIsUtf8 ? ToBackslashes(raw) : FromArchiveName(raw);
        v.NameRead(e.FileName);
        // Listed in the cabinet where it starts.
        const bool continued =
            folder == kCabContinuedFromPrevious || folder == kCabContinuedBothWays;
        if (!continued && v.Matches(e.FileName)) {
            e.DateTime = DosDateTimeToDate(SwapHalves(GetLE32(b + kDateTime)));
            e.VersionMadeBy = cabinet_.VersionMinor;
            e.VersionNeeded = cabinet_.VersionMajor;
            const uint32_t size = GetLE32(b + kFileSize);
            v.SetSizes(size, size);
            e.MethodCode = static_cast<int16_t>(CompressionOf(folder));
            e.MethodName = MethodName(v.ArcType(), e.MethodCode);
            e.InternalAttr = static_cast<int16_t>(attributes);
            e.ExternalAttr = attributes;
            v.ReportEntry(entry);
        }
        SettleOnFile(v);
    }

private:
    static TCabReadAt ReaderOf(TVireo& v) {
        return
            [&v](int64_t pos, void* buffer, int64_t count) { return v.ReadAt(pos, buffer, count); };
    }

    // Reads the cabinet header at base (and its folder entries) and puts the walk
    // at its first file entry. False when there is no cabinet there.
    bool EnterCabinet(TVireo& v, int64_t base) {
        if (!ReadCabinetHeader(ReaderOf(v), base, v.EndPosition, cabinet_)) return false;
        filesLeft_ = cabinet_.FileCount;
        v.Position = cabinet_.FirstFile;
        return true;
    }

    // The compression type of a file's folder: a file continued into the next
    // cabinet lies in the last folder, one continued from the previous in the first.
    uint16_t CompressionOf(uint16_t folder) const {
        const std::vector<uint16_t>& types = cabinet_.FolderTypes;
        if (types.empty()) return 0;
        if (folder == kCabContinuedToNext) return types.back();
        return folder < types.size() ? types[folder] : types.front();
    }

    // With the files of this cabinet used up: on to the next cabinet of the set
    // (passing over any without files), then to the next cabinet the search found
    // in the archive file, or the end of the walk.
    void SettleOnFile(TVireo& v) {
        while (filesLeft_ == 0) {
            if (!cabinet_.NextCabinet.empty()) {
                if (!EnterNextOfSet(v)) return v.EndWalk();
            } else if (!EnterEmbedded(v)) {
                return v.EndWalk();
            }
        }
    }

    bool EnterNextOfSet(TVireo& v) {
        std::string name =
            LocateInFolder(std::filesystem::path(current_).parent_path(), cabinet_.NextCabinet);
        if (visited_.count(CanonicalPath(name))) return false;
        if (!walk::MoveToNextFile(v, name)) return false;
        current_ = name;
        visited_.insert(CanonicalPath(name));
        if (EnterCabinet(v, 0)) return true;
        v.ReportError(E_BADHEADER, name);
        return false;
    }

    // The search found its cabinets in the archive file itself; a set may have
    // taken the walk to other files in between.
    bool EnterEmbedded(TVireo& v) {
        if (nextEmbedded_ >= embedded_.size()) return false;
        if (current_ != v.ArchiveFile()) {
            if (!v.ArcFile.Close() || !v.ArcFile.Open(v.ArchiveFile(), platform::FileMode::Read))
                return false;
            current_ = v.ArchiveFile();
            v.ArchiveSize = v.ArcFile.Size();
            v.EntryInfo.VolumeName.clear();
            v.VolumeChanged();
        }
        return EnterCabinet(v, embedded_[nextEmbedded_++]);
    }

    std::string current_;           // the file being read
    std::set<std::string> visited_; // every file of the set read so far
    TCabinetHeader cabinet_;        // the cabinet being read
    std::vector<int64_t> embedded_; // further cabinets in the archive file
    size_t nextEmbedded_ = 0;
    uint32_t filesLeft_ = 0;
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeCabWalk() {
    return std::make_unique<CabWalk>();
}

} // namespace vro
