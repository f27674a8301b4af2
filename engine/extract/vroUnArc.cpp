/*
 * Extracts ARC and PAK entries in two steps. Scan walks the header chain from StartOffset, selects
 * entries, and records each selected entry's name, data offset and date in places_. ExtractEntry
 * then decodes each selected entry. If passwords exist, GarbleKey first runs trial decodings
 * through Decode without writing any output, keeping only the CRC-16. The real decoding then uses
 * the key it found. Crc16Register is shared by the trials and the real pass, so it is cleared
 * before each one.
 */
#include "engine/extract/vroUnArc.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/codecs/vroArcCodecs.h"
#include "engine/component/vroEntrySink.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroArcHeader.h"

namespace vro {

namespace {

constexpr uint32_t kNoStoredAttributes = 0x20;

// Result codes not named in the switch, Done included, map to E_BADBLOCK; callers only pass
// failures.
int32_t ErrorCode(TArcResult r) {
    switch (r) {
    case TArcResult::BadTree: return E_INVALIDTREE;
    case TArcResult::BadBitCount: return E_INCORRECTBITS;
    case TArcResult::StackOverflow: return E_STACKOVERFLOW;
    default: return E_BADBLOCK;
    }
}

// XORs the data with the key, one character per byte, from the key's start.
TCodecInput Garbled(TCodecInput input, const std::string& key) {
    // An empty key returns the input unwrapped, which also keeps the modulo below from dividing by
    // zero.
    if (key.empty()) return input;
    return
        [input = std::move(input), key, at = size_t{0}](uint8_t* buffer, size_t capacity) mutable {
            const size_t n = input(buffer, capacity);
            // The key position persists across reads. With a three-character key, a five-byte read
            // uses characters 0,1,2,0,1, and the next read starts at character 2.
            for (size_t i = 0; i < n; ++i, at = (at + 1) % key.size())
                buffer[i] ^= static_cast<uint8_t>(key[at]);
            return n;
        };
}

} // namespace

void TUnARC::ExtractEntries() {
    // Scan appends to places_, so it is emptied first to stay index-aligned with SelectedEntries.
    places_.clear();
    Scan();
    ArchiveRemaining = ArchiveTotal;
    for (size_t i = 0; i < SelectedEntries.size() && !Cancel(); ++i)
        ExtractEntry(SelectedEntries[i], places_[i]);
}

void TUnARC::Scan() {
    TArcChain chain(ArcType() == atPak || ArcType() == atPakExe);
    int64_t pos = StartOffset - 1; // StartOffset counts from 1
    TArcEntry h;
    while (!Cancel()) {
        const EArcRead read = chain.Read(ReadAtOf(ArcFile), pos, h);
        // The entries before damage are still extracted; the run reports it.
        if (read == EArcRead::Broken) ReportError(E_BADHEADER, ArchiveFile(), kArcChainBroken);
        // Only Ok continues; an end marker or a broken chain stops the walk.
        if (read != EArcRead::Ok) break;
        pos = h.Next;
        // Folder headers are skipped, not selected; the chain continues at h.Next.
        if (h.Folder) continue;
        const size_t before = SelectedEntries.size();
        const bool stop = SelectEntry(h.Path,
                                      {0, h.Method, h.Position, h.PackedSize, h.UnpackedSize, h.Crc,
                                       static_cast<int32_t>(kNoStoredAttributes)},
                                      h.DosDateTime);
        // A place is recorded only when SelectEntry actually added an entry, so places_[i] belongs
        // to SelectedEntries[i].
        if (SelectedEntries.size() != before)
            places_.push_back({h.Path, h.DataStart, h.DosDateTime});
        if (stop) break;
    }
}

void TUnARC::ExtractEntry(const TSelectedEntry& entry, TArcPlace& place) {
    StartEntryProgress(entry.PackedSize, ArchiveTotal);
    Crc16Register = 0;
    std::string& name = place.Name;
    BuildOutputName(name);
    if (!BeginEntry(name, DosToDateTime(place.DosDateTime))) return;
    DeclareEntrySizes(entry.PackedSize, entry.UnpackedSize);
    if (!CreateOutputFile(name)) {
        ReportError(E_WRITE, OutputName);
        return ReportEnd(false, name);
    }
    bool decoded = false;
    try {
        const std::string key = GarbleKey(entry, place);
        // The trials in GarbleKey leave their own CRC in the register, so it is cleared again
        // before the real decoding.
        Crc16Register = 0;
        const TEntrySink sink(*this, Output(), crc16);
        decoded = Decode(entry, place, key, sink.Output(), false);
        sink.RaiseIfFailed();
    } catch (const ERunEnded&) {
        FinishEntry(kNoStoredAttributes, place.DosDateTime);
        throw;
    } catch (const EVroError&) {
        decoded = false; // reported when raised; the next entry goes on
    }
    FinishEntry(kNoStoredAttributes, place.DosDateTime);
    // Success needs both a completed decoding and a CRC-16 equal to the header's.
    ReportEnd(decoded && Crc16Register == entry.CRC, name);
}

bool TUnARC::Decode(const TSelectedEntry& entry, const TArcPlace& place, const std::string& key,
                    const TCodecOutput& output, bool trial) {
    // Every call seeks afresh, because each trial decoding leaves the file past this entry's data.
    if (ArcFile.Seek(place.DataOffset, platform::SeekOrigin::Begin) != place.DataOffset)
        RaiseError(E_SEEK, ArchiveFile());
    TCodecInput input = trial ? TrialInput(entry.PackedSize) : EntryInput(false, entry.PackedSize);
    const TArcResult r =
        DecodeArcMethod(static_cast<uint8_t>(entry.Method), Garbled(std::move(input), key), output,
                        static_cast<uint64_t>(entry.UnpackedSize));
    if (r == TArcResult::UnknownMethod) {
        // Trials stay silent; only the real pass reports an unknown method.
        if (!trial) ReportError(E_UNSUPPORTEDMETHOD, OutputName);
        return false;
    }
    // OutputFailed is treated as decoded here; the sink raises the write failure afterwards.
    if (r != TArcResult::Done && r != TArcResult::OutputFailed) {
        if (trial) return false;
        RaiseError(ErrorCode(r), OutputName);
    }
    return true;
}

// The first given password under which the entry decodes to its CRC-16, else
// none. ARC upper-cases the key it garbles with, so each password is also tried
// that way.
std::string TUnARC::GarbleKey(const TSelectedEntry& entry, const TArcPlace& place) {
    // The trial output only feeds the CRC-16 and never refuses data.
    const TCodecOutput checkOnly = [this](const uint8_t* data, size_t size) {
        AddCrc(crc16, data, static_cast<int64_t>(size));
        return true;
    };
    for (const std::string& password : Passwords()) {
        std::string upper = password;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // For example, "abc" is tried as "abc" and then "ABC".
        for (const std::string& key : {password, upper}) {
            // An empty key would mean no garbling, which is the fallback when no key matches
            // anyway.
            if (key.empty()) continue;
            Crc16Register = 0;
            if (Decode(entry, place, key, checkOnly, true) && Crc16Register == entry.CRC)
                return key;
        }
    }
    // The empty key makes Garbled pass the data through unchanged.
    return {};
}

// The packed bytes straight from the archive, without progress: a trial decoding
// is not part of the work the host sees.
TCodecInput TUnARC::TrialInput(int64_t size) {
    return [this, left = size](uint8_t* buffer, size_t capacity) mutable -> size_t {
        // Reads are capped by what remains of the packed size, so a trial never reads into the
        // next header.
        const int64_t want = std::min<int64_t>(left, static_cast<int64_t>(capacity));
        const int64_t got = want > 0 ? ArcFile.Read(buffer, want) : 0;
        // A read error or end of file ends the input.
        if (got <= 0) return 0;
        left -= got;
        return static_cast<size_t>(got);
    };
}

std::unique_ptr<TUnBase> MakeArcExtractor() {
    return std::make_unique<TUnARC>();
}

} // namespace vro
