/*
 * Extracts BH entries. Scan walks the header chain and selects entries. ExtractEntry rereads each
 * selected header, unlocks the entry through methods_, and writes it through WriteEntry. Decode
 * hands deflated entries to the shared ZIP-method decoder and handles stored and fused entries
 * itself, accumulating a CRC-32 in CrcRegister that the caller compares, inverted, with the
 * header's.
 */
#include "engine/extract/vroUnBh.h"

#include <algorithm>
#include <memory>

#include "engine/codecs/vroLzh.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/component/vroEntrySink.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroBhHeader.h"

namespace vro {

namespace {

constexpr uint8_t kEncrypted = TBhHeader::kEncrypted;
// Methods 2 and 8 are both decoded as deflate.
enum BhMethod : uint8_t { bmStored = 0, bmFused = 1, bmDeflated2 = 2, bmDeflated = 8 };

} // namespace

void TUnBH::ExtractEntries() {
    Scan();
    ArchiveRemaining = ArchiveTotal;
    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i)
        ExtractEntry(SelectedEntries[i]);
}

bool TUnBH::ReadHeader(int64_t pos, TBhEntry& header) {
    // A false result also ends Scan's loop, so the first unreadable header ends the chain.
    if (!ReadBhEntry(ReadAtOf(ArcFile), pos, header)) return false;
    // The decoders read on from the file's position: the entry's data.
    if (ArcFile.Seek(header.DataStart, platform::SeekOrigin::Begin) != header.DataStart)
        RaiseError(E_SEEK, ArchiveFile());
    return true;
}

// Headers without an entry are passed over; the header's own size keeps every
// step moving forward.
void TUnBH::Scan() {
    TBhEntry h;
    for (int64_t pos = StartOffset - 1; // StartOffset counts from 1
         !Cancel() && ReadHeader(pos, h); pos = h.Next) {
        if (!h.HasEntry) continue;
        const TSelectedEntry entry{h.Flags,
                                   h.Method,
                                   pos,
                                   h.PackedSize,
                                   h.UnpackedSize,
                                   h.Crc,
                                   static_cast<int32_t>(h.Attributes)};
        const size_t before = SelectedEntries.size();
        const bool stop = SelectEntry(h.Name, entry, h.DosDateTime);
        // The cipher header is not part of the data to decode.
        if (SelectedEntries.size() != before && (h.Flags & kEncrypted))
            ArchiveTotal -= std::min<int64_t>(h.PackedSize, kZipEncryptionHeaderSize);
        if (stop) break;
    }
}

void TUnBH::ExtractEntry(const TSelectedEntry& entry) {
    TBhEntry h;
    // ReadHeader also seeks to the entry's data, which the decoders read from.
    if (!ReadHeader(entry.HeaderOffset, h) || !h.HasEntry) return;
    std::string name = entry.Name;
    BuildOutputName(name);
    if (!BeginEntry(name, DosToDateTime(h.DosDateTime))) return;
    if (!methods_.UnlockEntry(entry, h.DosDateTime, name)) return;
    DeclareEntrySizes(entry.PackedSize, entry.UnpackedSize);
    WriteEntry(name, h.Attributes, h.DosDateTime,
               [&] { return Decode(entry) && ~CrcRegister == h.Crc; });
}

bool TUnBH::Decode(const TSelectedEntry& entry) {
    const bool encrypted = entry.Flags & kEncrypted;
    switch (entry.Method) {
    case bmDeflated2:
    case bmDeflated: {
        // The copy carries method 8 so the ZIP decoder sees plain deflate.
        TSelectedEntry deflated = entry;
        deflated.Method = bmDeflated;
        return methods_.Decode(deflated);
    }
    case bmStored:
    case bmFused: break;
    default: RaiseError(E_UNSUPPORTEDMETHOD, OutputName);
    }
    // The CRC-32 starts at all ones; the caller inverts the final value before comparing.
    CrcRegister = 0xFFFFFFFF;
    // Encrypted data excludes the cipher header, clamped at zero. For example, a packed size of 8
    // under encryption gives 0.
    const int64_t packed = std::max<int64_t>(
        0, encrypted ? entry.PackedSize - kZipEncryptionHeaderSize : entry.PackedSize);
    StartEntryProgress(packed, ArchiveTotal);
    if (entry.Method == bmStored) {
        CopyStored(encrypted, crc32);
        return true;
    }
    const TEntrySink sink(*this, Output(), crc32);
    const TLzhResult r =
        DecodeStatic(EntryInput(encrypted, packed), sink.Output(), kLh5Params, TLzhHistory::Zeros,
                     static_cast<uint64_t>(entry.UnpackedSize));
    // A write failure from the sink is raised before the codec's own result is checked.
    sink.RaiseIfFailed();
    RaiseIfLzhFailed(r);
    return true;
}

std::unique_ptr<TUnBase> MakeBhExtractor() {
    return std::make_unique<TUnBH>();
}

} // namespace vro
