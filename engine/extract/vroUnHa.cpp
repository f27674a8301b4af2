/*
 * Walks an HA archive from just after its archive header. Each entry is a fixed header, a
 * zero-terminated path and name, a length-prefixed block of machine data, then the packed data.
 * Deleted and folder entries are skipped and the others are selected with their header offsets. At
 * extract time each selected header is read again and the data is copied when stored, or decoded
 * by ASC or HSC through a CRC sink. An entry succeeds only when decoding completes and the
 * complemented CRC register equals the stored CRC.
 */
#include "engine/extract/vroUnHa.h"

#include <memory>

#include "engine/base/vroBytes.h"
#include "engine/codecs/vroHaCodecs.h"
#include "engine/component/vroEntrySink.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroHaHeader.h"
#include "engine/formats/vroStoredNames.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

constexpr uint32_t kNoStoredAttributes = 0x20; // the archive bit alone: nothing to restore
constexpr const char* kHeaderCut = "an entry header runs past the end of the archive";

int32_t HaErrorCode(THaResult r) {
    switch (r) {
    case THaResult::Truncated: return E_EOFNOTFOUND;
    case THaResult::OutputFailed: return E_WRITE;
    default: return E_CORRUPTINPUT;
    }
}

} // namespace

void TUnHA::ExtractEntries() {
    Scan();
    ArchiveRemaining = ArchiveTotal;
    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i)
        ExtractEntry(SelectedEntries[i]);
}

bool TUnHA::ReadZeroTerminated(std::string& text) {
    text.clear();
    for (char c = 0;;) {
        if (ArcFile.Read(&c, 1) != 1) return false;
        if (c == '\0') return true;
        // Text beyond kHaMaxPathLength is read and dropped, so the next field still starts after
        // the terminator; end of file before a zero returns false.
        if (text.size() < kHaMaxPathLength) text.push_back(c);
    }
}

bool TUnHA::ReadEntry(int64_t pos, TEntry& entry) {
    uint8_t h[kHaFixedSize] = {};
    if (ArcFile.Seek(pos, platform::SeekOrigin::Begin) != pos) RaiseError(E_SEEK, ArchiveFile());
    std::string path, name;
    uint8_t machineLength = 0;
    if (ArcFile.Read(h, kHaFixedSize) != kHaFixedSize || !ReadZeroTerminated(path) ||
        !ReadZeroTerminated(name) || ArcFile.Read(&machineLength, 1) != 1)
        return false;
    // The first byte is compared whole for the deleted mark, and only its low four bits give the
    // method.
    entry.Deleted = h[0] == kHaDeleted;
    entry.Method = h[0] & 0x0F;
    // Little-endian fields at offsets 1, 5, 9 and 13 of the fixed header.
    entry.Packed = GetLE32(h + 1);
    entry.Original = GetLE32(h + 5);
    entry.Crc = GetLE32(h + 9);
    entry.UnixTime = GetLE32(h + 13);
    entry.Name = walk::NameFromArchive(HaJoinPath(path, name));
    // The machine data is skipped by its length, never read.
    entry.DataPosition = ArcFile.Position() + machineLength;
    // Also false when the data runs past the end: data at 100 with 50 packed bytes in a 120-byte
    // archive ends at 150 > 120.
    return entry.DataPosition + entry.Packed <= ArchiveSize;
}

// Entries follow each other until the end of the file; one whose header or data
// runs past it is damage, reported after the entries before it are selected.
void TUnHA::Scan() {
    TEntry entry;
    for (int64_t pos = kHaArchiveHeaderSize; pos < ArchiveSize && !Cancel();
         pos = entry.DataPosition + entry.Packed) {
        // Returning ends the walk; the entries selected so far are still extracted by
        // ExtractEntries.
        if (!ReadEntry(pos, entry)) return ReportError(E_BADHEADER, ArchiveFile(), kHeaderCut);
        if (entry.Deleted || entry.Method == hmDirectory) continue;
        const TSelectedEntry selected{0,        entry.Method, pos, entry.Packed, entry.Original,
                                      entry.Crc};
        // A true result from SelectEntry ends the walk.
        if (SelectEntry(entry.Name, selected, platform::UnixToDosDateTime(entry.UnixTime))) return;
    }
}

void TUnHA::ExtractEntry(const TSelectedEntry& selected) {
    TEntry entry;
    // The scan already read this header, so a failure here raises instead of being reported.
    if (!ReadEntry(selected.HeaderOffset, entry)) RaiseError(E_SEEK, ArchiveFile());
    std::string name = entry.Name;
    const uint32_t dosDate = platform::UnixToDosDateTime(entry.UnixTime);
    BuildOutputName(name);
    if (!BeginEntry(name, DosToDateTime(dosDate))) return;
    DeclareEntrySizes(entry.Packed, entry.Original);
    // The register starts at all ones and is complemented at the end; because && short-circuits,
    // the CRC is not compared after a failed decode.
    WriteEntry(name, kNoStoredAttributes, dosDate,
               [&] { return Decode(entry) && ~CrcRegister == entry.Crc; });
}

bool TUnHA::Decode(const TEntry& entry) {
    if (ArcFile.Seek(entry.DataPosition, platform::SeekOrigin::Begin) != entry.DataPosition)
        RaiseError(E_SEEK, ArchiveFile());
    StartEntryProgress(entry.Packed, ArchiveTotal);
    CrcRegister = 0xFFFFFFFF;
    if (entry.Method == hmStored) {
        CopyStored(false, crc32);
        return true;
    }
    if (entry.Method != hmAsc && entry.Method != hmHsc) RaiseError(E_UNSUPPORTEDMETHOD, OutputName);
    const TCodecInput input = EntryInput(false, entry.Packed);
    const TEntrySink sink(*this, Output(), crc32);
    const THaResult r = entry.Method == hmAsc ? DecodeHaAsc(input, sink.Output(), entry.Original)
                                              : DecodeHaHsc(input, sink.Output(), entry.Original);
    sink.RaiseIfFailed();
    // Output beyond the original size fails only this entry.
    if (r == THaResult::TooLong) return false;
    if (r != THaResult::Done) RaiseError(HaErrorCode(r), OutputName);
    return true;
}

std::unique_ptr<TUnBase> MakeHaExtractor() {
    return std::make_unique<TUnHA>();
}

} // namespace vro
