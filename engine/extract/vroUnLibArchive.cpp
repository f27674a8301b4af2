#include "engine/extract/vroUnLibArchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/extract/vroExtractors.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

constexpr int32_t kNoStoredAttributes = 0x20;
constexpr uint32_t kPermissionBits = 0777; // setuid, setgid and sticky are never restored
constexpr uint32_t kOwnerReadWrite = 0600;
constexpr size_t kChunkSize = 64 * 1024;

} // namespace

// Progress by archive follows the archive bytes libarchive has consumed: the
// sizes of a compressed TAR's members are unknown until their headers come by.
void TUnLibArchive::ExtractEntries() {
    links_.clear();
    ArchiveTotal = ArchiveRemaining = ArchiveSize;
    TLibArchiveReader reader(ArcFile, ArcType(), ArchiveFile());
    TLibArchiveEntry entry;
    bool stop = false;
    while (!Cancel() && !stop) {
        const TLibStep step = reader.Next(entry);
        if (step == TLibStep::End) break;
        if (step == TLibStep::Failed) {
            ReportError(E_BADHEADER, ArchiveFile(), reader.Error());
            break;
        }
        TakeEntry(reader, entry, stop);
    }
    // Links last: a link made earlier could redirect a later file.
    for (const TLink& link : links_)
        if (!Cancel()) MakeLink(link);
}

void TUnLibArchive::TakeEntry(TLibArchiveReader& reader, const TLibArchiveEntry& entry,
                              bool& stop) {
    if (entry.Name.empty()) return;
    switch (entry.Kind) {
    case TLibEntryKind::Directory:
        if (SpecMatch(entry.Name, false)) MakeDirectory(entry.Name);
        return;
    case TLibEntryKind::HardLink:
    case TLibEntryKind::SymLink:
        if (SpecMatch(entry.Name, true))
            links_.push_back({entry.Name, entry.LinkTarget, entry.Kind == TLibEntryKind::SymLink});
        return;
    case TLibEntryKind::Special: return;
    case TLibEntryKind::File: break;
    }
    // Packed sizes stay 0: the archive total is the archive's own size (above).
    const int64_t size = std::max<int64_t>(entry.Size, 0);
    const TSelectedEntry selected{0, 0, 0, 0, size, 0, kNoStoredAttributes};
    const uint32_t dosDate =
        entry.ModTime > 0 ? platform::UnixToDosDateTime(entry.ModTime) : ArchiveDate;
    const size_t before = SelectedEntries.size();
    stop = SelectEntry(entry.Name, selected, dosDate);
    if (SelectedEntries.size() != before) ExtractFile(reader, entry);
}

void TUnLibArchive::ExtractFile(TLibArchiveReader& reader, const TLibArchiveEntry& entry) {
    std::string name = entry.Name;
    BuildOutputName(name);
    const uint32_t dosDate =
        entry.ModTime > 0 ? platform::UnixToDosDateTime(entry.ModTime) : ArchiveDate;
    if (!BeginEntry(name, DosToDateTime(dosDate))) return;
    if (entry.Encrypted) {
        ReportError(E_PASSWORDPROTECTED, name, kEncryptedUnsupported);
        return ReportEnd(false, name);
    }
    WriteEntry(name, kNoStoredAttributes, dosDate, [&] {
        DeclareEntrySizes(-1, entry.Size);
        return CopyData(reader, entry, name);
    });
}

// Copies the entry's data as libarchive decodes it; damage raises (this entry
// fails), a cancel leaves it incomplete. The mode is applied once all is there.
bool TUnLibArchive::CopyData(TLibArchiveReader& reader, const TLibArchiveEntry& entry,
                             const std::string& name) {
    const int64_t size = std::max<int64_t>(entry.Size, 0);
    StartEntryProgress(size, ArchiveTotal);
    std::vector<uint8_t> chunk(kChunkSize);
    int64_t done = 0;
    for (;;) {
        const int64_t got = reader.ReadData(chunk.data(), chunk.size());
        if (got < 0) RaiseError(E_BADBLOCK, name, reader.Error());
        if (got == 0) break;
        WriteBlock(&Output(), nullptr, false, got, crcNone, false, chunk.data());
        done += got;
        EntryRemaining = std::max<int64_t>(size - done, 0);
        ArchiveRemaining = std::max<int64_t>(ArchiveSize - reader.BytesConsumed(), 0);
        ProgressTick(done, size, false, ArchiveTotal);
        if (Cancel()) return false;
    }
    if (!Testing() && entry.Mode != 0) {
        std::error_code ec;
        std::filesystem::permissions(
            OutputName,
            static_cast<std::filesystem::perms>((entry.Mode & kPermissionBits) | kOwnerReadWrite),
            ec);
    }
    return true;
}

std::unique_ptr<TUnBase> MakeLibArchiveExtractor() {
    return std::make_unique<TUnLibArchive>();
}

} // namespace vro
