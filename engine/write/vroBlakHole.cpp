/*
 * Writes BH archives. ReadDirectory walks an existing archive's headers so that the base writer
 * can keep old entries as raw byte spans, and CompressFile appends each new file. A new entry's
 * header and name are written before its data, because the sizes, CRC, method and flags are known
 * only after encoding. The header is then rebuilt and written back over the same bytes. HeaderOf
 * re-parses the stored header bytes whenever OldEntryFacts, ReadEntryInfo or AfterReplace needs a
 * field.
 */
#include "engine/write/vroBlakHole.h"

#include <cstring>
#include <limits>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroMethodNames.h"
#include "engine/codecs/vroDeflate.h"
#include "engine/codecs/vroLzhEncode.h"
#include "engine/formats/vroBhHeader.h"
#include "engine/formats/vroStoredNames.h"

namespace vro {

namespace {

enum TBhMethod : uint8_t { bmStored = 0, bmFused = 1, bmDeflated = 8 };
// BH has no level setting: its deflate always works at the normal level.
constexpr int kDeflateLevel = 7;
constexpr int kHeaderSize = TBhHeader::kSize;
// The header's total-length field is 16 bits and holds header plus name, so a name may use only
// what the fixed header leaves of 65535.
constexpr size_t kMaxNameLength = std::numeric_limits<uint16_t>::max() - kHeaderSize;
// Packed and unpacked sizes are 32-bit header fields; anything larger cannot be recorded.
constexpr int64_t kMaxSize = std::numeric_limits<uint32_t>::max();
// A file whose attributes equal this value is written with attributes 0.
constexpr uint32_t kNormalAttribute = 0x80;

// An entry header with its name, as written (see vroBhHeader.h); versions and
// the comment length are 0.
std::vector<uint8_t> HeaderBytes(const TBhHeader& h, const std::string& name) {
    // The vector starts zeroed, so every byte not set below stays 0. Example: name "a/b.txt" (7
    // bytes) gives a total length of kHeaderSize + 7.
    std::vector<uint8_t> b(kHeaderSize + name.size());
    PutLE32(&b[0], TBhHeader::kSignature);
    PutLE16(&b[4], static_cast<uint16_t>(kHeaderSize + name.size()));
    b[6] = kHeaderSize;
    b[9] = h.Flags;
    b[10] = h.Method;
    PutLE32(&b[11], h.DosDateTime);
    PutLE32(&b[15], h.PackedSize);
    PutLE32(&b[19], h.UnpackedSize);
    PutLE32(&b[23], h.Crc);
    PutLE16(&b[27], h.Attributes);
    PutLE16(&b[33], static_cast<uint16_t>(name.size()));
    std::memcpy(&b[kHeaderSize], name.data(), name.size());
    return b;
}

// Any other method, cmStore included, is written as stored.
uint8_t MethodOf(TCompressMethod method) {
    switch (method) {
    case cmFuse: return bmFused;
    case cmDeflate: return bmDeflated;
    default: return bmStored;
    }
}

// head.Header holds the fixed header followed by the name, as ReadDirectory or CompressFile left
// it.
TBhHeader HeaderOf(const THeadObject& head) {
    TBhHeader h;
    TBhHeader::Parse(head.Header.data(), static_cast<int64_t>(head.Header.size()), h);
    return h;
}

} // namespace

TBlakHole::TBlakHole() : TCompBase(atBh, ".bh", {cmStore, cmDeflate, cmFuse}, cmFuse) {}

// ---------------------------------------------------------------------------
// Reading the old archive

// A header that is damaged or whose data runs past the end stops the run, since
// rewriting past it would drop the entries behind it. Headers without an entry
// carry nothing to extract and are not kept.
void TBlakHole::ReadDirectory() {
    platform::TFileStream& f = OldArchive();
    const int64_t size = f.Size();
    for (int64_t pos = 0; pos < size;) {
        uint8_t block[kHeaderSize];
        // A short read passes 0 as the length, which makes Parse fail.
        const int64_t got = f.ReadAt(pos, block, kHeaderSize) ? kHeaderSize : 0;
        TBhHeader h;
        if (!TBhHeader::Parse(block, got, h))
            RaiseError(pos == 0 ? E_INVALIDARCTYPE : E_BADHEADER, ArchiveFile());
        // Computed in 64 bits so that a 32-bit packed size near its maximum cannot wrap. Example:
        // pos 0, name 5 bytes, packed 100 gives kHeaderSize + 105.
        const int64_t next = pos + kHeaderSize + h.NameLength + int64_t{h.PackedSize};
        std::string raw(h.NameLength, '\0');
        if (next > size || !f.ReadAt(pos + kHeaderSize, raw.data(), h.NameLength))
            RaiseError(E_BADHEADER, ArchiveFile());
        if (h.HasEntry) {
            THeadObject head;
            // The name ends at its first NUL; the raw bytes, padding included, still go into
            // Header so that they are copied unchanged.
            head.StoredName = walk::NameFromArchive(raw.substr(0, raw.find('\0')));
            head.Header.assign(block, block + kHeaderSize);
            head.Header.insert(head.Header.end(), raw.begin(), raw.end());
            head.Size = h.PackedSize;
            head.Offset = pos;
            // The copy covers header, name and data, so a kept entry is reproduced byte for byte.
            head.CopyLength = next - pos;
            head.State = hsKeep;
            Headers.push_back(std::move(head));
        }
        pos = next;
    }
}

TEntryFacts TBlakHole::OldEntryFacts(const THeadObject& head) const {
    const TBhHeader h = HeaderOf(head);
    return {h.DosDateTime, h.UnpackedSize, h.Attributes};
}

void TBlakHole::ReadEntryInfo(const THeadObject& head) {
    const TBhHeader h = HeaderOf(head);
    TEntryInfo& info = EntryInfo;
    info = {};
    info.FileName = head.StoredName;
    info.VersionMadeBy = h.VersionMadeBy;
    info.VersionNeeded = h.VersionNeeded;
    info.PackedSize = h.PackedSize;
    info.UnpackedSize = h.UnpackedSize;
    info.CRC = h.Crc;
    info.Encrypted = h.Flags & TBhHeader::kEncrypted;
    info.MethodCode = h.Method;
    info.MethodName = MethodName(ArcType(), h.Method);
    info.ExternalAttr = h.Attributes;
    info.Ratio = Ratio(info.PackedSize, info.UnpackedSize);
    if (h.DosDateTime > 0) info.DateTime = DosToDateTime(h.DosDateTime);
}

// ---------------------------------------------------------------------------
// Writing

bool TBlakHole::CompressFile(THeadObject& head) {
    const std::unique_ptr<platform::TFileStream> source = BeginSource(head);
    if (!source) return false;
    const int64_t size = source->Size();
    if (size > kMaxSize) {
        ReportError(E_WRITE, head.Path, "larger than a BH entry can hold");
        return false;
    }
    const std::string& fn = head.StoredName;
    const std::string name = ToSlashes(fn);
    if (name.size() > kMaxNameLength) {
        ReportError(E_INVALIDFILENAME, fn, "longer than a BH name can be");
        return false;
    }
    TBhHeader h;
    h.DosDateTime = EntryDate(head.DosDate);
    h.Attributes = static_cast<uint16_t>(head.Attributes == kNormalAttribute ? 0 : head.Attributes);
    // Empty files are never encrypted; they keep the method, sizes and CRC the header started
    // with.
    const bool encrypt = !Password.empty() && size > 0;

    // Remembered so that the finished header can be written back over the placeholder.
    const int64_t headerAt = Out().Position();
    std::vector<uint8_t> bytes = HeaderBytes(h, name);
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(bytes.size()), crcNone, false,
               bytes.data());
    const int64_t dataStart = Out().Position();
    if (size > 0) {
        h.Method = StoreAsIs(fn) ? uint8_t{bmStored} : MethodOf(CompressMethod());
        int64_t packed = WriteData(*source, size, h.Method, encrypt);
        // A negative result means deflating grew the data; StoreInstead rewinds to dataStart and
        // stores it.
        if (packed < 0) {
            // Packing would have made it larger: store it instead.
            h.Method = bmStored;
            packed = StoreInstead(dataStart, *source, head.Path,
                                  [&] { return WriteData(*source, size, h.Method, encrypt); });
        }
        // The size check above saw the file before reading; a file that grew past 32 bits while it
        // was read would otherwise be truncated by the casts below.
        if (SourceBytes > kMaxSize) RaiseError(E_FREAD, fn, "the file changed while it was read");
        h.Flags = encrypt ? TBhHeader::kEncrypted : 0;
        h.PackedSize = static_cast<uint32_t>(packed);
        h.UnpackedSize = static_cast<uint32_t>(SourceBytes);
        // The header takes the complement of the running CRC register.
        h.Crc = ~CrcRegister;
    }

    // Same name, so the same length: rewriting at headerAt cannot shift the data behind it.
    bytes = HeaderBytes(h, name);
    RewriteAt(headerAt, bytes.data(), bytes.size(), fn);
    // Kept so that AfterReplace and HeaderOf see the final sizes, not the placeholder's.
    head.Header = std::move(bytes);
    head.Offset = headerAt;
    if (OnEnd) OnEnd(*this, fn, true);
    return true;
}

int64_t TBlakHole::WriteData(platform::TStream& source, int64_t size, uint8_t method,
                             bool encrypt) {
    return WriteEntryData(source, size, encrypt, [&]() -> int64_t {
        switch (method) {
        case bmFused:
            return EncodeSource(source, size, crc32, encrypt,
                                [size](const TCodecInput& in, const TCodecOutput& out) {
                                    return EncodeLh5(in, out, static_cast<uint64_t>(size)) ==
                                           TLzhEncodeResult::Done;
                                });
        case bmDeflated: {
            const int64_t packed = EncodeSource(source, size, crc32, encrypt,
                                                [](const TCodecInput& in, const TCodecOutput& out) {
                                                    return Deflate(kDeflateLevel, in, out).Ok;
                                                });
            // Only deflated output is checked for growth; fused and stored data are kept whatever
            // their size.
            return packed > size ? -1 : packed;
        }
        default: return CopySource(source, size, encrypt);
        }
    });
}

void TBlakHole::AfterReplace() {
    // Reports each added entry with its packed and unpacked sizes, read back from its final
    // header.
    ReportAddedEntries([](const THeadObject& head) {
        const TBhHeader h = HeaderOf(head);
        return std::pair<int64_t, int64_t>(h.PackedSize, h.UnpackedSize);
    });
}

} // namespace vro
