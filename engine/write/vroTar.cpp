/*
 * Writes POSIX ustar archives, and rereads an existing one so its members can be carried over.
 * ReadDirectory scans the old archive block by block. It turns each member, together with any
 * records in front of it, into one THeadObject whose Offset and CopyLength span the whole group.
 * CompressFile writes a new member in this order: an optional pax header, a zero placeholder
 * header, the padded data, and then the real header written over the placeholder once the copied
 * size is known. AfterReplace totals the entries and, for cmGzipTar, hands the finished TAR to the
 * gzip writer.
 */
#include "engine/write/vroTar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/base/vroHelpers.h"
#include "engine/formats/vroTarHeader.h"
#include "engine/write/vroGZip.h"
#include "platform/FileSystem.h"

namespace vro {

namespace fs = std::filesystem;

namespace {

using tar::kBlockSize;

// Fixed fields as this writer fills them: mode 100666, owner and group 0.
constexpr char kMode[8] = {'1', '0', '0', '6', '6', '6', ' ', '\0'};
constexpr char kOwner[8] = {' ', ' ', ' ', ' ', ' ', '0', ' ', '\0'};
// These are byte offsets of the uid and gid fields inside the header block, not ids; HeaderBlock
// copies kOwner into both.
constexpr int kUid = 108, kGid = 116;
// These eight bytes cover the magic field and the two-byte version that follows it.
constexpr char kMagic[8] = {'u', 's', 't', 'a', 'r', '\0', '0', '0'};
// A zero type byte marks a regular file, and 'x' marks a pax extended header that applies to the
// member written next.
constexpr char kTypeRegular = '\0', kTypePax = 'x';
// Eleven octal digits hold sizes up to 8 GiB - 1; larger ones go into pax.
constexpr int64_t kMaxOctalSize = 077777777777LL;

// Rounds up to whole blocks. For example, 1 gives 512, 512 stays 512, and 0 stays 0.
int64_t RoundToBlocks(int64_t n) {
    return (n + kBlockSize - 1) / kBlockSize * kBlockSize;
}

// One header block; the checksum is the sum of its bytes with the checksum field
// counted as blanks, written as six octal digits, a zero byte and a blank.
std::string HeaderBlock(const std::string& name, int64_t size, int64_t mtime, char type) {
    // The block starts zeroed, so every field not set below stays zero. A name longer than
    // kNameLength is cut here and relies on a pax path record.
    std::string b(kBlockSize, '\0');
    std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), tar::kNameLength));
    std::memcpy(&b[tar::kMode], kMode, sizeof kMode);
    std::memcpy(&b[kUid], kOwner, sizeof kOwner);
    std::memcpy(&b[kGid], kOwner, sizeof kOwner);
    NumberToOctalField(size, tar::kSizeLength, false, &b[tar::kSize]);
    NumberToOctalField(mtime, tar::kTimeLength, false, &b[tar::kTime]);
    b[tar::kTypeFlag] = type;
    std::memcpy(&b[tar::kMagic], kMagic, sizeof kMagic);
    // The checksum field must count as blanks while summing, so it is filled with blanks before
    // the loop and overwritten after it.
    std::memset(&b[tar::kChecksum], ' ', tar::kChecksumLength);
    unsigned sum = 0;
    for (char c : b)
        sum += static_cast<uint8_t>(c);
    char digits[8];
    // Keeps six octal digits. For example, a sum of 5000 is written as "011610".
    std::snprintf(digits, sizeof digits, "%06o", sum & 0777777);
    std::memcpy(&b[tar::kChecksum], digits, 6);
    b[tar::kChecksum + 6] = '\0';
    b[tar::kChecksum + 7] = ' ';
    return b;
}

// One pax record: "LENGTH KEY=VALUE\n", LENGTH counting the whole record.
std::string PaxRecord(const std::string& key, const std::string& value) {
    const std::string body = " " + key + "=" + value + "\n";
    // The length prefix counts its own digits, so the loop grows it until it is consistent. For
    // key "path" and value "a", the body is 8 bytes, so 9 fits and the result is "9 path=a\n". A
    // 9-byte body tries 10, which gives 2+9=11, so it settles on 11.
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

// Views the string's bytes as unsigned so they can be assigned to head.Header.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

} // namespace

// TAR stores data as is; cmTarred is the default method, and cmGzipTar is also accepted.
TTar::TTar() : TCompBase(atTar, ".tar", {cmTarred, cmGzipTar}, cmTarred) {}

// ---------------------------------------------------------------------------
// Reading the old archive

// Each entry is its header with the records announcing it (long names, pax
// headers) and its padded data, so copying it moves everything it means.
void TTar::ReadDirectory() {
    platform::TFileStream& f = OldArchive();
    const int64_t size = f.Size();
    TTarNames names;
    // groupStart stays on the first block of the current group. Records consumed by TakeRecord
    // leave it in place, so the member's Offset points at its first record.
    int64_t pos = 0, groupStart = 0;
    uint8_t block[kBlockSize];
    // Scanning stops at the first all-zero block or when less than a whole block remains.
    while (pos + kBlockSize <= size) {
        if (!f.ReadAt(pos, block, kBlockSize)) RaiseError(E_FREAD, ArchiveFile());
        if (std::all_of(block, block + kBlockSize, [](uint8_t b) { return b == 0; })) break;
        // Rewriting past a damaged header would drop what follows it: refuse.
        if (!TarChecksumMatches(block))
            RaiseError(pos == 0 ? E_INVALIDARCTYPE : E_BADHEADER, ArchiveFile());
        const int64_t dataStart = pos + kBlockSize;
        const int64_t recordSize = TarNumber(block + tar::kSize, tar::kSizeLength).Value;
        // Hands TakeRecord the record's data, clamped to what the file still holds after the
        // header. A failed read yields an empty string.
        const auto read = [&](int64_t n) {
            std::string data(static_cast<size_t>(std::clamp<int64_t>(n, 0, size - dataStart)),
                             '\0');
            if (!f.ReadAt(dataStart, data.data(), static_cast<int64_t>(data.size()))) data.clear();
            return data;
        };
        // When the block is taken as a record, pos skips it and its padded data while groupStart
        // stays, so the next member absorbs the record.
        if (names.TakeRecord(static_cast<char>(block[tar::kTypeFlag]), recordSize, read)) {
            pos = dataStart + RoundToBlocks(recordSize);
            continue;
        }
        THeadObject head;
        head.StoredName = ToBackslashes(names.TakeName(block));
        head.Size = names.TakeSize(block);
        const int64_t end = dataStart + RoundToBlocks(head.Size);
        // A negative size, or data running past the end of the file, is rejected with the entry's
        // name.
        if (head.Size < 0 || end > size) RaiseError(E_BADHEADER, ArchiveFile(), head.StoredName);
        head.Header.assign(block, block + kBlockSize);
        head.Offset = groupStart;
        // For example, a pax header at 0 with one block of records, followed by a 100-byte file,
        // puts the member's header at 1024 and its data at 1536..2048. That gives Offset 0 and
        // CopyLength 2048.
        head.CopyLength = end - groupStart;
        head.State = hsKeep;
        Headers.push_back(std::move(head));
        pos = groupStart = end;
    }
}

TEntryFacts TTar::OldEntryFacts(const THeadObject& head) const {
    const int64_t mtime = TarNumber(&head.Header[tar::kTime], tar::kTimeLength).Value;
    // The header holds seconds since the Unix epoch, converted here to a DOS date. No attributes
    // are reported.
    return {platform::UnixToDosDateTime(static_cast<std::time_t>(mtime)), head.Size, 0, false};
}

void TTar::ReadEntryInfo(const THeadObject& head) {
    EntryInfo = {};
    EntryInfo.FileName = head.StoredName;
    EntryInfo.PackedSize = EntryInfo.UnpackedSize = head.Size;
    EntryInfo.DateTime = DosToDateTime(OldEntryFacts(head).DosDate);
    // TAR has no CRC, so the header checksum is shown in its place.
    EntryInfo.CRC =
        static_cast<uint32_t>(TarNumber(&head.Header[tar::kChecksum], tar::kChecksumLength).Value);
    EntryInfo.MethodName = "Tarred";
    EntryInfo.ExternalAttr = platform::faArchive;
}

// ---------------------------------------------------------------------------
// Writing

void TTar::WriteBlocks(const std::string& bytes) {
    std::string padded = bytes;
    // Pads with zeros to a multiple of the block size; empty input writes nothing.
    padded.resize(static_cast<size_t>(RoundToBlocks(static_cast<int64_t>(bytes.size()))), '\0');
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(padded.size()), crcNone, false,
               reinterpret_cast<uint8_t*>(padded.data()));
}

bool TTar::CompressFile(THeadObject& head) {
    const std::unique_ptr<platform::TFileStream> source = BeginSource(head);
    if (!source) return false;
    const int64_t size = source->Size();
    const std::string& fn = head.StoredName;
    const std::string name = ToSlashes(fn);
    const int64_t mtime = platform::DosDateTimeToUnix(EntryDate(head.DosDate));

    // What the header fields cannot hold goes into a pax header first.
    std::string pax;
    if (name.size() > static_cast<size_t>(tar::kNameLength)) pax += PaxRecord("path", name);
    if (size > kMaxOctalSize) pax += PaxRecord("size", std::to_string(size));
    if (!pax.empty()) {
        // For example, "docs/report.txt" gets a pax header named "PaxHeader/report.txt".
        const std::string paxName = "PaxHeader/" + fs::path(name).filename().string();
        WriteBlocks(HeaderBlock(paxName, static_cast<int64_t>(pax.size()), mtime, kTypePax));
        WriteBlocks(pax);
    }

    const int64_t headerAt = Out().Position();
    // The zero block holds the header's place. RewriteAt fills it once the size actually copied is
    // known.
    WriteBlocks(std::string(kBlockSize, '\0'));
    CrcRegister = 0xFFFFFFFF;
    const int64_t copied = CopySource(*source, size, false);
    // A file that shrank or grew is tolerated while both sizes fit the octal field, because the
    // header takes the copied size. When either size exceeds the field, the pax size record,
    // written from the opening size or left out, would not match, so the entry fails.
    if (copied != size && (copied > kMaxOctalSize || size > kMaxOctalSize))
        RaiseError(E_FREAD, fn, "the file changed while it was read");
    // Pads the data to a whole block. For example, 1000 copied bytes get 24 zero bytes from a
    // block-sized zero buffer.
    WriteBlock(&Out(), nullptr, false, RoundToBlocks(copied) - copied, crcNone, false,
               std::vector<uint8_t>(kBlockSize).data());

    const std::string header =
        HeaderBlock(name, copied > kMaxOctalSize ? 0 : copied, mtime, kTypeRegular);
    RewriteAt(headerAt, header.data(), header.size(), fn);
    // Keeping the new header lets later steps read the date and checksum from it, just as for old
    // members.
    head.Header.assign(Bytes(header), Bytes(header) + kBlockSize);
    head.Size = copied;
    if (OnEnd)
        OnEnd(*this, fn, TarNumber(&head.Header[tar::kChecksum], tar::kChecksumLength).Value > 0);
    return true;
}

// POSIX ends an archive with two zero blocks.
void TTar::FinishArchive() {
    WriteBlocks(std::string(2 * kBlockSize, '\0'));
}

void TTar::AfterReplace() {
    TotalPacked = TotalUnpacked = 0;
    int32_t index = 0;
    for (const THeadObject& head : Headers) {
        // Skipped entries are not counted and take no index. Packed and unpacked totals are equal
        // because TAR stores data as is.
        if (head.State == hsSkipped) continue;
        TotalPacked += head.Size;
        TotalUnpacked += head.Size;
        if (head.State == hsNew && Switch != swDelete && OnRead) {
            ReadEntryInfo(head);
            OnRead(*this, head.Offset, index);
        }
        ++index;
    }
    // Compression runs only after the totals and the OnRead calls.
    if (CompressMethod() == cmGzipTar) CompressArchive();
}

// The finished TAR becomes a gzip file; the TAR goes only once that exists.
void TTar::CompressArchive() {
    TGZip gz;
    // For example, "backup.tar" becomes "backup.gz", since replace_extension swaps only the last
    // extension.
    gz.OutFilename =
        GZipFile.empty() ? fs::path(ArchiveFile()).replace_extension(".gz").string() : GZipFile;
    gz.SetArchiveFile(gz.OutFilename);
    gz.SetFileSpec({ArchiveFile()});
    gz.StoredDirNames = sdNone;
    gz.SetDefaultDir(DefaultDir());
    gz.ProgressNotify = ProgressNotify;
    gz.SetLevel(Level());
    gz.OnBegin = OnBegin;
    gz.OnEnd = OnEnd;
    gz.OnRead = OnRead;
    gz.OnProgress = OnProgress;
    gz.OnError = OnError;
    const bool done = gz.Compress();
    // A cancel inside the gzip run is carried back to this writer.
    if (gz.Cancel()) SetCancel(true);
    // The gzip run reported its own error; the TAR stays so nothing is lost.
    if (!done || !platform::FileExists(gz.OutFilename)) throw ERunEnded(E_WRITE, gz.OutFilename);
    std::error_code ec;
    // A failed removal is ignored through the error code, which leaves the TAR beside the gzip
    // file.
    fs::remove(ArchiveFile(), ec);
}

} // namespace vro
