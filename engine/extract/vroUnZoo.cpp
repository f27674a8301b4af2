#include "engine/extract/vroUnZoo.h"

#include <memory>

#include "engine/codecs/vroArcCodecs.h"
#include "engine/codecs/vroLzh.h"
#include "engine/component/vroEntrySink.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroZooHeader.h"

namespace vro {

namespace {

constexpr int kArchiveHeaderSize = 43;
constexpr uint32_t kNoStoredAttributes = 0x20; // the archive bit alone: nothing to restore

enum ZooMethod : uint8_t { zmStored = 0, zmLzw = 1, zmLzh = 2 };

int32_t LzwErrorCode(TArcResult r) {
    switch (r) {
    case TArcResult::StackOverflow: return E_STACKOVERFLOW;
    default: return E_BADBLOCK;
    }
}

} // namespace

void TUnZOO::ExtractEntries() {
    uint8_t header[kZooBlockSize] = {};
    if (ArcFile.Seek(0, platform::SeekOrigin::Begin) != 0 ||
        ArcFile.Read(header, kArchiveHeaderSize) != kArchiveHeaderSize)
        RaiseError(E_FREAD, ArchiveFile());
    const uint32_t first = ZooFirstEntry(header);
    if (first == 0) RaiseError(E_BADHEADER, ArchiveFile());
    Scan(first);
    ArchiveRemaining = ArchiveTotal;
    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i)
        ExtractEntry(SelectedEntries[i]);
}

// Whether the entry at pos could be read; an entry without its tag is fatal.
bool TUnZOO::ReadEntry(int64_t pos, TZooEntry& entry) {
    const EZooRead read = ReadZooEntry(ReadAtOf(ArcFile), pos, entry);
    if (read == EZooRead::BadTag) RaiseError(E_BADHEADER, ArchiveFile());
    return read == EZooRead::Ok || read == EZooRead::End;
}

// The chain ends at an entry whose "next" is 0 (it is no entry itself).
// Deleted entries are passed over: zoo keeps them until the archive is packed.
// A header cut short or a pointer that does not lead further into the file is
// damage: reported, while the entries before it are still extracted.
void TUnZOO::Scan(int64_t firstEntry) {
    TZooEntry entry;
    for (int64_t pos = firstEntry; !Cancel(); pos = entry.Next) {
        if (!ReadEntry(pos, entry)) return ReportError(E_BADHEADER, ArchiveFile(), kZooChainBroken);
        if (entry.Next == 0) return;
        if (!entry.Deleted) {
            const TSelectedEntry selected{
                0, entry.Method, pos, entry.PackedSize, entry.UnpackedSize, entry.Crc};
            if (SelectEntry(entry.Name, selected, entry.DosDateTime)) return;
        }
        if (!ZooPointerMovesOn(pos, entry.Next))
            return ReportError(E_BADHEADER, ArchiveFile(), kZooChainBroken);
    }
}

void TUnZOO::ExtractEntry(const TSelectedEntry& selected) {
    TZooEntry entry;
    if (!ReadEntry(selected.HeaderOffset, entry)) RaiseError(E_SEEK, ArchiveFile());
    std::string name = selected.Name;
    Crc16Register = 0;
    BuildOutputName(name);
    if (!BeginEntry(name, DosToDateTime(entry.DosDateTime))) return;
    DeclareEntrySizes(entry.PackedSize, entry.UnpackedSize);
    WriteEntry(name, kNoStoredAttributes, entry.DosDateTime, [&] {
        Decode(entry);
        return Crc16Register == entry.Crc;
    });
}

void TUnZOO::Decode(const TZooEntry& entry) {
    if (ArcFile.Seek(entry.DataPosition, platform::SeekOrigin::Begin) != entry.DataPosition)
        RaiseError(E_SEEK, ArchiveFile());
    StartEntryProgress(entry.PackedSize, ArchiveTotal);
    if (entry.Method == zmStored) return CopyStored(false, crc16);
    if (entry.Method != zmLzw && entry.Method != zmLzh) RaiseError(E_UNSUPPORTEDMETHOD, OutputName);

    const TCodecInput input = EntryInput(false, entry.PackedSize);
    const TEntrySink sink(*this, Output(), crc16);
    if (entry.Method == zmLzw) {
        const TArcResult r = DecodeZooLzw(input, sink.Output(), entry.UnpackedSize);
        sink.RaiseIfFailed();
        if (r != TArcResult::Done) RaiseError(LzwErrorCode(r), OutputName);
    } else {
        const TLzhResult r =
            DecodeStatic(input, sink.Output(), kLh5Params, TLzhHistory::Zeros, entry.UnpackedSize);
        sink.RaiseIfFailed();
        RaiseIfLzhFailed(r);
    }
}

std::unique_ptr<TUnBase> MakeZooExtractor() {
    return std::make_unique<TUnZOO>();
}

} // namespace vro
