/*
 * Walks an LHA header chain from StartOffset, skipping a MacBinary wrapper, making folders for
 * folder entries and selecting file entries by their header offsets. Headers are read through a
 * positional reader over ReadArchiveAt, so the walk does not depend on where ArcFile stands. Each
 * selected header is then read again, its data decoded by the method the header names, and the
 * CRC-16 compared. Mac OS entries pass through a MacBinary filter that yields the data fork.
 */
#include "engine/extract/vroUnLha.h"

#include <vector>

#include "engine/base/vroDates.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroOutputName.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroMacBinary.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

// When the header's time is not in Unix form, it is already a DOS date and is returned unchanged.
uint32_t DosDateTimeOf(const TLhaHeader& h) {
    if (!h.UnixTime()) return h.TimeStamp;
    return platform::UnixToDosDateTime(static_cast<std::time_t>(h.TimeStamp));
}

} // namespace

TReadAt TUnLHA::ArchiveReader() {
    // Captures this, so the reader is only usable while the extractor exists.
    return [this](int64_t at, void* buffer, int64_t count) {
        return ReadArchiveAt(at, buffer, count);
    };
}

bool TUnLHA::ReadHeader(int64_t pos, TLhaHeader& h) {
    return ReadLhaHeader(ArchiveReader(), pos, ArchiveSize, h);
}

// A walk that stops on a header it cannot read, short of the end, says so: the
// entries before it are still extracted.
void TUnLHA::ReportIfDamagedAt(int64_t pos) {
    // A walk that stops exactly at the end of the headers is normal and reports nothing.
    if (!LhaHeadersEndAt(ArchiveReader(), pos, ArchiveSize))
        ReportError(E_BADHEADER, ArchiveFile(), kLhaDamagedHeaders);
}

// A folder entry becomes a folder when files are written with their folders.
void TUnLHA::MakeFolder(const std::string& name) {
    // A folder is made only when not testing, when stored folders are used and when the name
    // matches.
    if (Testing() || !UseStoredDirs || !SpecMatch(name, true)) return;
    BuildOutputName(name);
    // An empty output name, or a link between ExtractDir and the target, leaves the folder unmade.
    if (OutputName.empty() || !NoLinksBelow(ExtractDir, OutputName)) return;
    ForceDirectories(OutputName);
}

void TUnLHA::ExtractEntries() {
    // The byte position is StartOffset less one.
    int64_t pos = StartOffset - 1;
    uint8_t first = 0;
    // A zero first byte is taken as a MacBinary header, so the first LHA header lies
    // kMacBinaryHeaderSize further on.
    if (ReadArchiveAt(pos, &first, 1) && first == 0)
        pos += kMacBinaryHeaderSize; // a MacBinary wrapper
    bool stop = false;
    TLhaHeader h;
    while (!stop && !Cancel()) {
        if (!ReadHeader(pos, h)) {
            ReportIfDamagedAt(pos);
            break;
        }
        const std::string name = h.EntryName();
        if (h.IsDirectory()) {
            // Folder entries that are links make nothing.
            if (!h.IsLink()) MakeFolder(name);
        } else {
            const TSelectedEntry entry{0,     0,           pos, h.PackedSize, h.UnpackedSize,
                                       h.Crc, h.Attributes};
            stop = SelectEntry(name, entry, DosDateTimeOf(h));
        }
        // A Next that does not move forward ends the walk, so a header pointing to itself or
        // backwards cannot loop.
        if (h.Next <= pos) break;
        pos = h.Next;
    }
    ArchiveRemaining = ArchiveTotal;
    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i) {
        // Cleared so that a name left by an earlier entry or folder does not carry over.
        OutputName.clear();
        ExtractEntry(SelectedEntries[i]);
    }
}

void TUnLHA::ExtractEntry(const TSelectedEntry& entry) {
    TLhaHeader h;
    if (!ReadHeader(entry.HeaderOffset, h)) RaiseError(E_BADHEADER, ArchiveFile());
    std::string name = entry.Name;
    BuildOutputName(name);
    // The same Unix-or-DOS choice as DosDateTimeOf, turned into a date.
    const TDateTime date = h.UnixTime() ? UnixToDate(static_cast<int32_t>(h.TimeStamp))
                                        : DosDateTimeToDate(h.TimeStamp);
    if (!BeginEntry(name, date)) return;
    DeclareEntrySizes(h.PackedSize, h.UnpackedSize);
    // CRC-16 starts at 0 and is compared with the header's value once decoding ends.
    Crc16Register = 0;
    WriteEntry(name, h.Attributes, DosDateTimeOf(h), [&] {
        if (ArcFile.Seek(h.DataStart, platform::SeekOrigin::Begin) != h.DataStart)
            RaiseError(E_SEEK, ArchiveFile());
        StartEntryProgress(h.PackedSize, ArchiveTotal);
        TLzhMethod method;
        if (!LhaMethodDecoder(h.Method, method))
            RaiseError(E_UNSUPPORTEDMETHOD, OutputName, h.Method);
        if (h.Os == kMacLhaOs) {
            // The filter is sized by the unpacked length; a false Finish is raised as a write
            // error.
            TMacBinaryFilter filter(Output(), h.UnpackedSize);
            DecodeLzhEntry(method, false, crc16, h.UnpackedSize, &filter);
            if (!filter.Finish()) RaiseError(E_WRITE, OutputName);
        } else {
            DecodeLzhEntry(method, false, crc16, h.UnpackedSize);
        }
        return Crc16Register == h.Crc;
    });
}

std::unique_ptr<TUnBase> MakeLhaExtractor() {
    return std::make_unique<TUnLHA>();
}

} // namespace vro
