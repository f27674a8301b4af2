// Catalogue walk of LHA / LZH archives, header levels 0 to 3: header after header
// (read by the shared LHA header reader) until the end marker or a header that
// does not fit, each reported with its name, sizes, date and method.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/vroDates.h"
#include "engine/catalogue/vroWalkHelpers.h"
#include "engine/catalogue/vroWalks.h"
#include "engine/formats/vroLhaHeader.h"
#include "engine/formats/vroMacBinary.h"

namespace vro {

namespace {

constexpr int kBlockSize = 22; // the part common to all header levels

// The key the method-name table is looked up by: the -lh?- digit; the LArc
// (-lz?-) and PMarc (-pm?-) families only share "stored" with it.
int32_t MethodTableKey(const std::string& id) {
    if (id[1] == 'l' && id[2] == 'h') return static_cast<uint8_t>(id[3]);
    if (id == "-lz4-" || id == "-pm0-") return '0';
    return -1;
}

// The size a MacLHA entry stands for: its data fork when the entry is MacBinary,
// which only its first 128 decoded bytes tell.
int64_t ListedSize(TVireo& v, const TLhaHeader& h) {
    TLzhMethod method;
    if (h.Os != kMacLhaOs || h.UnpackedSize < kMacBinaryHeaderSize ||
        !LhaMethodDecoder(h.Method, method))
        return h.UnpackedSize;
    int64_t pos = h.DataStart, left = h.PackedSize;
    const TCodecInput input = [&](uint8_t* buffer, size_t capacity) -> size_t {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(capacity));
        if (n <= 0 || !v.ReadAt(pos, buffer, n)) return 0;
        pos += n;
        left -= n;
        return static_cast<size_t>(n);
    };
    std::vector<uint8_t> head;
    const TCodecOutput output = [&head](const uint8_t* data, size_t size) {
        const size_t take = std::min<size_t>(size, kMacBinaryHeaderSize - head.size());
        head.insert(head.end(), data, data + take);
        return head.size() < kMacBinaryHeaderSize; // stop once the header is in
    };
    DecodeLzhMethod(method, input, output, kMacBinaryHeaderSize);
    if (head.size() < kMacBinaryHeaderSize) return h.UnpackedSize;
    return MacBinaryDataFork(head.data(), h.UnpackedSize).value_or(h.UnpackedSize);
}

class LhaWalk : public TCatalogueWalk {
public:
    void Prepare(TVireo& v) override {
        uint8_t first = 0;
        if (v.ReadAt(v.StartOffset - 1, &first, 1) && first == 0)
            v.ReadPosition = v.StartOffset + kMacBinaryHeaderSize; // a MacBinary wrapper
        v.BlockSize = kBlockSize;
    }

    void Step(TVireo& v) override {
        const TReadAt readAt = ReadAtOf(v);
        TLhaHeader h;
        if (!ReadLhaHeader(readAt, v.HeaderPosition(), v.EndPosition, h)) {
            if (!LhaHeadersEndAt(readAt, v.HeaderPosition(), v.EndPosition))
                v.ReportError(E_BADHEADER, v.ArchiveFile(), kLhaDamagedHeaders);
            return v.EndWalk();
        }
        Report(v, h);
        v.Position = h.Next;
    }

private:
    void Report(TVireo& v, const TLhaHeader& h) {
        TEntryInfo& e = v.EntryInfo;
        walk::ResetEntry(e);
        e.FileName = h.EntryName();
        v.NameRead(e.FileName);
        if (h.IsLink()) return; // links are not listed, as in the TAR walk

        e.DateTime = h.UnixTime() ? UnixToDate(static_cast<int32_t>(h.TimeStamp))
                                  : DosDateTimeToDate(h.TimeStamp);
        const int64_t size = ListedSize(v, h);
        v.SetSizes(h.PackedSize, size);
        e.PackedSize = std::min(h.PackedSize, size); // the ratio keeps the true size
        e.CRC = h.Crc;
        e.MethodCode = static_cast<uint8_t>(h.Method[3]);
        e.MethodName = MethodName(v.ArcType(), MethodTableKey(h.Method));
        e.InternalAttr = 32;
        e.ExternalAttr = h.Attributes;
        walk::ReportByDirectoryRule(v, h.Position, h.IsDirectory());
    }
};

} // namespace

std::unique_ptr<TCatalogueWalk> MakeLhaWalk() {
    return std::make_unique<LhaWalk>();
}

} // namespace vro
