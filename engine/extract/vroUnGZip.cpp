/*
 * Extracts a gzip, compress or pack file, the second magic byte choosing the decoder. When not
 * testing, gzip and compress data is first decoded into a temporary file and, if that holds a TAR
 * archive, handed to a TAR extractor that takes over this extractor's settings and events.
 * Otherwise the one stored file is named from the gzip header or the archive's own name, begun,
 * and decoded through an entry sink that feeds the CRC register and writes the output. CRC, size
 * or length mismatches fail only the entry; other codec failures raise mapped engine errors.
 */
#include "engine/extract/vroUnGZip.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroPack.h"
#include "engine/component/vroEntrySink.h"
#include "engine/extract/vroExtractors.h"
#include "engine/extract/vroUnTar.h"
#include "engine/formats/vroTarHeader.h"
#include "platform/FileSystem.h"

namespace vro {

namespace {

// The first byte shared by all five accepted formats; the second byte, below, picks the decoder.
constexpr uint8_t kMagic0 = 0x1F;
constexpr uint8_t kGzipMagic1 = 0x8B, kGzipOldMagic1 = 0x9E, kCompressMagic1 = 0x9D,
                  kPackMagic1 = 0x1E, kLzhMagic1 = 0xA0;
// These formats store no attributes, so each file is written with this fixed value.
constexpr int32_t kNoStoredAttributes = 0x20;

// The archive's own name up to its first ".", for files that store none.
std::string NameFromArchive(const std::string& archive) {
    const std::string base = std::filesystem::path(archive).filename().string();
    // With no dot, find returns npos and substr(0, npos) keeps the whole name; "notes.txt.gz"
    // gives "notes", so every extension is dropped, not just the last.
    return base.substr(0, base.find('.'));
}

// The lambda holds the stream by reference, so the stream must outlive the returned input; a
// failed read and the end of data both come back as 0.
TCodecInput StreamInput(platform::TStream& stream) {
    return [&stream](uint8_t* buffer, size_t capacity) -> size_t {
        const int64_t got = stream.Read(buffer, static_cast<int64_t>(capacity));
        return got > 0 ? static_cast<size_t>(got) : 0;
    };
}

// Results without a case become E_BADBLOCK; CrcMismatch and SizeMismatch are handled by the caller
// and never reach this.
int32_t GZipErrorCode(TGZipResult r) {
    switch (r) {
    case TGZipResult::BadMagic: return E_HEADERID;
    case TGZipResult::BadMethod: return E_UNSUPPORTEDMETHOD;
    case TGZipResult::Encrypted: return E_PASSWORDPROTECTED;
    case TGZipResult::Truncated: return E_BADHEADER;
    case TGZipResult::BadHeaderCrc: return E_HEADERCRC;
    case TGZipResult::OutputFailed: return E_WRITE;
    default: return E_BADBLOCK;
    }
}

// Results without a case become E_CORRUPTINPUT; the caller handles LengthMismatch before calling
// this.
int32_t PackErrorCode(TPackResult r) {
    switch (r) {
    case TPackResult::BadMagic: return E_HEADERID;
    case TPackResult::Truncated: return E_EOFNOTFOUND;
    case TPackResult::BadTree: return E_INVALIDTREE;
    case TPackResult::OutputFailed: return E_WRITE;
    default: return E_CORRUPTINPUT;
    }
}

// Results without a case become E_CORRUPTINPUT.
int32_t LzwErrorCode(TLzwResult r) {
    switch (r) {
    case TLzwResult::BadMagic: return E_HEADERID;
    case TLzwResult::ReservedFlags: return E_INCOMPLETECODESET;
    case TLzwResult::WidthTooLarge: return E_UNSUPPORTEDMETHOD;
    case TLzwResult::OutputFailed: return E_WRITE;
    default: return E_CORRUPTINPUT;
    }
}

} // namespace

// Opens its own stream on the archive and rewinds after the two magic bytes, so the codec sees the
// whole stream; any failed open, read or seek gives nullptr.
std::unique_ptr<TTempFileStream> UnpackCompressedTar(const std::string& archive) {
    platform::TFileStream in;
    uint8_t magic[2] = {};
    if (!in.Open(archive, platform::FileMode::Read) || in.Read(magic, 2) != 2 ||
        in.Seek(0, platform::SeekOrigin::Begin) != 0)
        return nullptr;
    const TCompressedStream kind = CompressedStreamOf(magic);
    if (kind == TCompressedStream::None) return nullptr;

    auto temp = std::make_unique<TTempFileStream>();
    std::vector<uint8_t> firstBlock;
    // Decoding stops at the first block when it is no TAR header.
    const TCodecOutput output = [&](const uint8_t* data, size_t size) {
        // Gathers the first tar::kBlockSize decoded bytes over however many calls they take. With
        // a 512-byte block, calls of 300 and 400 bytes put 300 and then 212 bytes into firstBlock,
        // while all 700 go to the temporary file. A failed checksum makes the output return false,
        // which stops the decoder.
        if (firstBlock.size() < tar::kBlockSize) {
            const size_t take = std::min(size, tar::kBlockSize - firstBlock.size());
            firstBlock.insert(firstBlock.end(), data, data + take);
            if (firstBlock.size() == tar::kBlockSize && !TarChecksumMatches(firstBlock.data()))
                return false;
        }
        // A short write also returns false and ends decoding.
        return temp->Write(data, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
    };
    const bool decoded = DecodeCompressedStream(kind, StreamInput(in), output);
    // Output shorter than one block cannot be a TAR, so even a complete decode gives nullptr; the
    // temporary stream is then dropped with its unique_ptr.
    if (!decoded || firstBlock.size() < tar::kBlockSize) return nullptr;
    // Rewound so the TAR reader starts at the first header.
    temp->Seek(0, platform::SeekOrigin::Begin);
    return temp;
}

// ---------------------------------------------------------------------------
// The extractor

void TUnGZIP::ExtractEntries() {
    uint8_t magic[2] = {};
    // This read moves ArcFile two bytes on; each decoder seeks back to 0 itself.
    if (ArcFile.Read(magic, 2) != 2 || magic[0] != kMagic0) RaiseError(E_HEADERID, ArchiveFile());
    switch (magic[1]) {
    case kGzipMagic1:
    case kGzipOldMagic1:
    case kCompressMagic1:
    case kPackMagic1:
    case kLzhMagic1: break;
    default: RaiseError(E_HEADERID, ArchiveFile());
    }
    // Pack and LZH-magic files never get a TAR attempt. When the decoded data is not a TAR, the
    // file is decoded a second time as a single file.
    if (!Testing() && magic[1] != kPackMagic1 && magic[1] != kLzhMagic1 && ExtractCompressedTar())
        return;
    ExtractSingleFile(magic[1]);
}

// A compressed TAR is unpacked member by member into ExtractDir; the decoded TAR
// itself is a temporary file, removed afterwards.
bool TUnGZIP::ExtractCompressedTar() {
    std::unique_ptr<TTempFileStream> decoded = UnpackCompressedTar(ArchiveFile());
    if (!decoded) return false;
    TUnTAR untar;
    untar.SetArchiveFile(decoded->FileName());
    // The TAR extractor judges the temporary file itself; if it does not see a TAR, false sends
    // the caller to the single-file path.
    if (untar.ArcType() != atTar) return false;
    untar.SetExtractDir(ExtractDir);
    untar.SetFileSpec(FileSpec());
    untar.SetExcludeSpec(ExcludeSpec());
    // Always set here, whatever this extractor's own setting.
    untar.UseStoredDirs = true;
    untar.DateAttribute = DateAttribute;
    untar.RestoreFileAttr = RestoreFileAttr;
    untar.ProgressNotify = ProgressNotify;
    untar.OnBegin = OnBegin;
    untar.OnEnd = OnEnd;
    untar.OnError = OnError;
    untar.OnFileExists = OnFileExists;
    untar.OnProgress = OnProgress;
    untar.OnRenameCompressedFile = OnRenameCompressedFile;
    // Runs the whole TAR; because its events go to the same handlers, the caller sees the TAR
    // members, not the compressed file.
    untar.Extract();
    return true;
}

void TUnGZIP::ExtractSingleFile(uint8_t magic1) {
    const bool gzip = magic1 == kGzipMagic1 || magic1 == kGzipOldMagic1;
    uint32_t dosDate = 0;
    // The archive file's own date is the fallback; a nonzero gzip ModTime replaces it below.
    platform::FileDosDateTime(ArchiveFile(), dosDate);
    std::string name = NameFromArchive(ArchiveFile());
    if (gzip) {
        TGZipHeader header;
        ArcFile.Seek(0, platform::SeekOrigin::Begin);
        if (!ParseGZipHeader(StreamInput(ArcFile), header)) RaiseError(E_BADHEADER, ArchiveFile());
        // Only the name part is used: a stored folder must not place the file.
        const std::string stored = FromArchiveName(header.Name);
        // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, keeping the
        // whole name; "dir\\sub/a.txt" gives "a.txt" and "C:x" gives "x".
        if (!stored.empty()) name = stored.substr(stored.find_last_of("\\/:") + 1);
        // A stored name ending in a separator leaves nothing, so the archive's name is used again.
        if (name.empty()) name = NameFromArchive(ArchiveFile());
        // A ModTime of 0 means the gzip header stores no time.
        if (header.ModTime != 0) dosDate = platform::UnixToDosDateTime(header.ModTime);
    }
    BuildOutputName(name);
    // When BeginEntry returns false, nothing is decoded.
    if (!BeginEntry(name, DosToDateTime(dosDate))) return;
    // With a single file, the whole archive is both the entry's and the archive's progress total.
    ArchiveTotal = ArchiveRemaining = ArchiveSize;
    // The LZH magic passes the header check only so that it is reported as an unsupported method
    // with a failed end event.
    if (magic1 == kLzhMagic1) {
        ReportError(E_UNSUPPORTEDMETHOD, ArchiveFile());
        return ReportEnd(false, name);
    }
    // The lambda's result is the entry's success; since the LZH case has already returned, the
    // last branch serves only the compress magic.
    WriteEntry(name, kNoStoredAttributes, dosDate, [&] {
        return gzip                    ? DecodeGZipEntry()
               : magic1 == kPackMagic1 ? DecodePackEntry()
                                       : DecodeCompressEntry();
    });
}

// Every member is decoded and checked against its own trailer; false when one
// fails its CRC or length (the end report then says so).
bool TUnGZIP::DecodeGZipEntry() {
    // Parsing the header moved the stream, so decoding starts again at offset 0, header included.
    ArcFile.Seek(0, platform::SeekOrigin::Begin);
    StartEntryProgress(ArchiveSize, ArchiveTotal);
    // CRC-32 is preset to all ones; the compress and pack paths start at 0 and never compare the
    // register.
    CrcRegister = 0xFFFFFFFF;
    const TEntrySink sink(*this, Output(), crc32);
    const TGZipOutcome o = DecodeGZip(EntryInput(false, ArchiveSize), sink.Output());
    // A write failure in the sink raises first, before the codec's result is looked at.
    sink.RaiseIfFailed();
    // A mismatch returns false, so only this entry fails and the run goes on.
    if (o.Result == TGZipResult::CrcMismatch || o.Result == TGZipResult::SizeMismatch) return false;
    if (o.Result != TGZipResult::Done) RaiseError(GZipErrorCode(o.Result), ArchiveFile());
    return true;
}

bool TUnGZIP::DecodeCompressEntry() {
    ArcFile.Seek(0, platform::SeekOrigin::Begin);
    StartEntryProgress(ArchiveSize, ArchiveTotal);
    CrcRegister = 0;
    const TEntrySink sink(*this, Output(), crc32);
    const TLzwResult r = DecompressLzw(EntryInput(false, ArchiveSize), sink.Output());
    sink.RaiseIfFailed();
    if (r != TLzwResult::Done) RaiseError(LzwErrorCode(r), ArchiveFile());
    return true;
}

// The pack format states the original length and no checksum: a stream whose
// end code does not come after exactly that length fails the entry (false), one
// cut short or holding no valid tree raises its error.
bool TUnGZIP::DecodePackEntry() {
    ArcFile.Seek(0, platform::SeekOrigin::Begin);
    StartEntryProgress(ArchiveSize, ArchiveTotal);
    CrcRegister = 0;
    const TEntrySink sink(*this, Output(), crc32);
    const TPackResult r = DecodePack(EntryInput(false, ArchiveSize), sink.Output());
    sink.RaiseIfFailed();
    if (r == TPackResult::LengthMismatch) return false;
    if (r != TPackResult::Done) RaiseError(PackErrorCode(r), ArchiveFile());
    return true;
}

// The only construction path shown for this extractor.
std::unique_ptr<TUnBase> MakeGZipExtractor() {
    return std::make_unique<TUnGZIP>();
}

} // namespace vro
