#include "engine/write/vroLha.h"

#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroMethodNames.h"
#include "engine/codecs/vroLzhEncode.h"
#include "engine/formats/vroLhaHeader.h"
#include "engine/formats/vroStoredNames.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

// Level-0 header: size (1, = name length + 22), checksum (1), method "-lh5-" (5),
// packed size (4), original size (4), DOS date-time (4), attributes (1), level
// (1), name length (1), the name, then the CRC-16 of the original data (2).
constexpr int kMethod = 2, kMethodLength = 5, kPacked = 7, kOriginal = 11, kTime = 15;
constexpr int kAttributes = 19, kLevel = 20, kNameLength = 21, kName = 22;
constexpr int kCrcSize = 2;
// The size byte counts the name and 22 more bytes.
constexpr size_t kMaxNameLength = 0xFF - kName;
constexpr int64_t kMaxSize = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kNormalAttribute = 0x80;

// An entry in level-0 form: what is written, and what THeadObject::Header holds
// for every entry. Old entries of other levels are recast into it only to be
// listed and compared (their own bytes are what gets copied): a Unix time
// becomes a DOS date-time, the level byte is kept, and the name's length is taken
// from the record's size, as a recast name may not fit the one-byte field.
struct TLevel0 {
    std::string Method = "-lh0-";
    uint32_t Packed = 0, Original = 0, DosDate = 0;
    uint8_t Attributes = 0, Level = 0;
    std::string Name;
    uint16_t Crc = 0;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b(kName + Name.size() + kCrcSize);
        b[0] = static_cast<uint8_t>(kName + Name.size());
        std::memcpy(&b[kMethod], Method.data(), kMethodLength);
        PutLE32(&b[kPacked], Packed);
        PutLE32(&b[kOriginal], Original);
        PutLE32(&b[kTime], DosDate);
        b[kAttributes] = Attributes;
        b[kLevel] = Level;
        b[kNameLength] = static_cast<uint8_t>(Name.size());
        std::memcpy(&b[kName], Name.data(), Name.size());
        PutLE16(&b[kName + Name.size()], Crc);
        // The checksum covers every byte after the first two.
        b[1] = static_cast<uint8_t>(std::accumulate(b.begin() + kMethod, b.end(), 0u));
        return b;
    }

    static TLevel0 Parse(const std::vector<uint8_t>& b) {
        TLevel0 r;
        const size_t nameLength = b.size() - kName - kCrcSize;
        r.Method.assign(reinterpret_cast<const char*>(&b[kMethod]), kMethodLength);
        r.Packed = GetLE32(&b[kPacked]);
        r.Original = GetLE32(&b[kOriginal]);
        r.DosDate = GetLE32(&b[kTime]);
        r.Attributes = b[kAttributes];
        r.Level = b[kLevel];
        r.Name.assign(reinterpret_cast<const char*>(&b[kName]), nameLength);
        r.Crc = GetLE16(&b[kName + nameLength]);
        return r;
    }
};

char MethodDigit(TCompressMethod method) {
    switch (method) {
    case cmFrozen1: return '1';
    case cmFrozen5: return '5';
    default: return '0';
    }
}

TLevel0 Recast(const TLhaHeader& h) {
    TLevel0 r;
    r.Method = h.Method;
    r.Packed = static_cast<uint32_t>(h.PackedSize);
    r.Original = static_cast<uint32_t>(h.UnpackedSize);
    r.DosDate = h.UnixTime() ? platform::UnixToDosDateTime(h.TimeStamp) : h.TimeStamp;
    r.Attributes = h.Attributes;
    r.Level = h.Level;
    r.Name = h.JoinedPath();
    r.Crc = h.Crc;
    return r;
}

// A zero size byte ends an archive; an old file made of nothing else (or of
// nothing) is an empty archive, but a zero in front of more data is some other
// file (a MacBinary wrapper, say) that must not be taken for an empty archive.
bool IsEndMarker(platform::TStream& f, int64_t pos, int64_t size) {
    uint8_t first = 1;
    return f.ReadAt(pos, &first, 1) && first == 0 && (pos > 0 || size == 1);
}

} // namespace

TLha::TLha() : TCompBase(atLha, ".lha", {cmStore, cmFrozen1, cmFrozen5}, cmFrozen5) {}

// ---------------------------------------------------------------------------
// Reading the old archive

// Every header level is read, so that archives of other writers are kept whole;
// a header that is damaged or whose data runs past the end stops the run, since
// rewriting past it would drop the entries behind it.
void TLha::ReadDirectory() {
    platform::TFileStream& f = OldArchive();
    const int64_t size = f.Size();
    const TReadAt readAt = ReadAtOf(f);
    for (int64_t pos = 0; pos < size;) {
        TLhaHeader h;
        if (!ReadLhaHeader(readAt, pos, size, h)) {
            if (IsEndMarker(f, pos, size)) break;
            RaiseError(pos == 0 ? E_INVALIDARCTYPE : E_BADHEADER, ArchiveFile());
        }
        const TLevel0 record = Recast(h);
        if (h.Next > size) RaiseError(E_BADHEADER, ArchiveFile(), record.Name);
        THeadObject head;
        const std::string path = h.JoinedPath();
        head.StoredName = walk::NameFromArchive(h.DosWriter() ? DosCase(path) : path);
        head.Header = record.Bytes();
        head.Size = h.PackedSize;
        head.Offset = pos;
        head.CopyLength = h.Next - pos;
        head.State = hsKeep;
        Headers.push_back(std::move(head));
        pos = h.Next;
    }
}

TEntryFacts TLha::OldEntryFacts(const THeadObject& head) const {
    const TLevel0 r = TLevel0::Parse(head.Header);
    // Levels 2 and 3 keep the attributes elsewhere, if at all.
    return {r.DosDate, r.Original, r.Attributes, r.Level < 2};
}

void TLha::ReadEntryInfo(const THeadObject& head) {
    const TLevel0 r = TLevel0::Parse(head.Header);
    TEntryInfo& info = EntryInfo;
    info = {};
    info.FileName = head.StoredName;
    info.VersionMadeBy = 122;
    info.PackedSize = r.Packed;
    info.UnpackedSize = r.Original;
    info.CRC = r.Crc;
    info.MethodCode = static_cast<uint8_t>(r.Method[3]);
    const bool lhFamily = r.Method.compare(1, 2, "lh") == 0;
    info.MethodName = MethodName(ArcType(), lhFamily ? r.Method[3] : -1);
    info.ExternalAttr = r.Attributes;
    info.Ratio = Ratio(info.PackedSize, info.UnpackedSize);
    if (r.DosDate > 0) info.DateTime = DosToDateTime(r.DosDate);
}

// ---------------------------------------------------------------------------
// Writing

bool TLha::CompressFile(THeadObject& head) {
    const std::unique_ptr<platform::TFileStream> source = BeginSource(head);
    if (!source) return false;
    const int64_t size = source->Size();
    if (size > kMaxSize) {
        ReportError(E_WRITE, head.Path, "larger than an LHA entry can hold");
        return false;
    }
    const std::string& fn = head.StoredName;
    TLevel0 r;
    r.Name = fn;
    if (r.Name.size() > kMaxNameLength) {
        ReportError(E_INVALIDFILENAME, fn, "longer than an LHA name can be");
        return false;
    }
    r.DosDate = EntryDate(head.DosDate);
    r.Attributes = head.Attributes == kNormalAttribute ? 0 : static_cast<uint8_t>(head.Attributes);

    const int64_t headerAt = Out().Position();
    std::vector<uint8_t> bytes = r.Bytes();
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(bytes.size()), crcNone, false,
               bytes.data());
    const int64_t dataStart = Out().Position();
    char method = '0';
    int64_t packed = 0;
    if (size > 0) {
        method = StoreAsIs(fn) ? '0' : MethodDigit(CompressMethod());
        packed = WriteData(*source, size, method);
        if (packed < 0) {
            // Packing would have made it larger: store it instead.
            method = '0';
            packed = StoreInstead(dataStart, *source, head.Path,
                                  [&] { return WriteData(*source, size, method); });
        }
        if (SourceBytes > kMaxSize) RaiseError(E_FREAD, fn, "the file changed while it was read");
        r.Original = static_cast<uint32_t>(SourceBytes);
        r.Crc = Crc16Register;
    }
    r.Method[3] = method;
    r.Packed = static_cast<uint32_t>(packed);

    bytes = r.Bytes();
    RewriteAt(headerAt, bytes.data(), bytes.size(), fn);
    head.Header = std::move(bytes);
    head.Offset = headerAt;
    if (OnEnd) OnEnd(*this, fn, true);
    return true;
}

// The data and its CRC-16 (in Crc16Register); the packers give up once their
// output passes the original size.
int64_t TLha::WriteData(platform::TStream& source, int64_t size, char method) {
    Crc16Register = 0;
    const auto limit = static_cast<uint64_t>(size);
    const auto packer = [limit](auto encode) {
        return [encode, limit](const TCodecInput& in, const TCodecOutput& out) {
            return encode(in, out, limit) == TLzhEncodeResult::Done;
        };
    };
    switch (method) {
    case '1': return EncodeSource(source, size, crc16, false, packer(EncodeLh1));
    case '5': return EncodeSource(source, size, crc16, false, packer(EncodeLh5));
    default: return CopySource(source, size, false, crc16);
    }
}

void TLha::AfterReplace() {
    ReportAddedEntries([](const THeadObject& head) {
        const TLevel0 r = TLevel0::Parse(head.Header);
        return std::pair<int64_t, int64_t>(r.Packed, r.Original);
    });
}

} // namespace vro
