// Encoding one entry of a writer's run: opening its source, copying, deflating
// or encoding it into the archive with its CRC, and progress.
#include "engine/component/vroCompBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "engine/base/vroDates.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroMasks.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroDeflate.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/component/vroCompFiles.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Progress and copying

void TCompBase::FileProgress(int64_t done, int64_t size) {
    // A whole of zero or less counts as 100 percent, so an empty file or an empty run reports as
    // complete. Otherwise the figure is part*100/whole capped at 100; for example, 3 bytes of 8
    // gives 37.
    const auto percent = [](int64_t part, int64_t whole) -> uint8_t {
        return whole <= 0 ? 100 : static_cast<uint8_t>(std::min<int64_t>(100, part * 100 / whole));
    };
    const uint8_t file = percent(done, size);
    const uint8_t archive = percent(archiveDone_ + done, ArchiveTotal);
    const int32_t step = ProgressStep();
    // A report goes out only when the file or archive percentage moves into another bucket of
    // `step`. The value 255 means nothing has been reported yet, so the first call always reports.
    // With ProgressStep() 5, going from 37 to 39 stays in bucket 7 and stays silent, while 39 to
    // 40 reports.
    const bool fileStep = lastFilePercent_ == 255 || file / step != lastFilePercent_ / step;
    const bool archiveStep =
        lastArchivePercent_ == 255 || archive / step != lastArchivePercent_ / step;
    if (!fileStep && !archiveStep) return;
    // Both last values are updated together, even when only one of them crossed a step.
    lastFilePercent_ = ProgressByFile = file;
    lastArchivePercent_ = ProgressByArchive = archive;
    Progress();
}

std::unique_ptr<platform::TFileStream> TCompBase::OpenSource(const THeadObject& head) {
    auto source = std::make_unique<platform::TFileStream>(head.Path, platform::FileMode::Read);
    // E_FOPEN here is the error that makes a writer skip the file instead of ending the run.
    if (!source->IsOpen()) RaiseError(E_FOPEN, head.Path);
    return source;
}

std::unique_ptr<platform::TFileStream> TCompBase::BeginSource(THeadObject& head) {
    // The file is opened before OnBegin is asked. An unreadable file therefore raises E_FOPEN
    // without the host ever seeing it.
    std::unique_ptr<platform::TFileStream> source = OpenSource(head);
    std::string fn = head.StoredName;
    if (!BeginEntry(fn, FileNum)) return nullptr;
    // The host may have renamed the entry in BeginEntry, and that name is what gets stored and
    // reported.
    head.StoredName = fn;
    EntryInfo.FileName = fn;
    return source;
}

int64_t TCompBase::StoreInstead(int64_t dataStart, platform::TStream& source,
                                const std::string& path,
                                const std::function<int64_t()>& writeStored) {
    // Both seeks must land exactly on their target, otherwise E_SEEK is raised. The source is
    // rewound so writeStored reads it from the start.
    if (Out().Seek(dataStart, platform::SeekOrigin::Begin) != dataStart ||
        source.Seek(0, platform::SeekOrigin::Begin) != 0)
        RaiseError(E_SEEK, path);
    const int64_t stored = writeStored();
    // This cuts off the tail of the larger packed attempt. For example, with dataStart 1000, a
    // 120-byte packed try and a 100-byte stored entry, the output is cut to 1100.
    CutOutput(dataStart + stored);
    return stored;
}

void TCompBase::RewriteAt(int64_t at, const void* bytes, size_t n, const std::string& fn) {
    // The current end is remembered so appending resumes there after the overwrite.
    const int64_t end = Out().Position();
    if (Out().Seek(at, platform::SeekOrigin::Begin) != at) RaiseError(E_SEEK, fn);
    // crcNone keeps the header bytes out of the CRC register.
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(n), crcNone, false,
               static_cast<uint8_t*>(const_cast<void*>(bytes)));
    if (Out().Seek(end, platform::SeekOrigin::Begin) != end) RaiseError(E_SEEK, fn);
}

int64_t TCompBase::CopySource(platform::TStream& source, int64_t size, bool encrypt, TCrcKind crc) {
    std::vector<uint8_t> chunk(kWriterChunkSize);
    int64_t done = 0;
    for (;;) {
        // Reading takes no CRC. The CRC of the given kind is taken on the write side by
        // EncryptBlock.
        const int64_t got =
            ReadBlock(&source, nullptr, kWriterChunkSize, crcNone, false, chunk.data());
        if (got < 0) RaiseError(E_FREAD);
        // The loop runs to the end of the stream, not to `size`; `size` only scales the progress
        // figures.
        if (got == 0) break;
        EncryptBlock(&Out(), nullptr, true, got, crc, encrypt, chunk.data());
        done += got;
        FileProgress(done, size);
        // Cancellation is checked after each chunk has been written.
        if (Cancel()) RaiseError(E_USERABORT);
    }
    SourceBytes = done;
    return done;
}

int64_t TCompBase::DeflateSource(platform::TStream& source, int64_t size, bool encrypt) {
    const int64_t written = EncodeSource(source, size, crc32, encrypt,
                                         [this](const TCodecInput& in, const TCodecOutput& out) {
                                             // The encoder's result is Deflate's Ok flag.
                                             return Deflate(level_, in, out).Ok;
                                         });
    // Deflate never gives up on its own; a refused piece was raised already.
    if (written < 0) RaiseError(E_WRITE, ArchiveFile());
    return written;
}

// The encoder reads the source through ReadBlock (so the CRC is taken) and
// writes through EncryptBlock. Errors on either side are kept and raised after
// the encoder has returned, so it never unwinds through one.
int64_t TCompBase::EncodeSource(platform::TStream& source, int64_t size, TCrcKind crc, bool encrypt,
                                const TSourceEncoder& encoder) {
    std::optional<EVroError> failure;
    int64_t read = 0, written = 0;
    // EncryptBlock takes a writable buffer while the encoder hands over const bytes, so each piece
    // is copied first.
    std::vector<uint8_t> copy;
    const TCodecInput input = [&](uint8_t* buffer, size_t capacity) -> size_t {
        // After a failure the input reports end of data, so the encoder finishes instead of
        // unwinding.
        if (failure) return 0;
        // Each read is capped at kWriterChunkSize, whatever capacity the encoder offers.
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(capacity), kWriterChunkSize);
        const int64_t got = ReadBlock(&source, nullptr, want, crc, false, buffer);
        if (got < 0) {
            failure = EVroError(E_FREAD, EntryInfo.FileName);
            return 0;
        }
        read += got;
        FileProgress(read, size);
        // The chunk just read is still returned; the abort takes effect once the encoder comes
        // back.
        if (Cancel()) failure = EVroError(E_USERABORT);
        return static_cast<size_t>(got);
    };
    const TCodecOutput output = [&](const uint8_t* data, size_t n) {
        // Returning false asks the encoder to stop writing.
        if (failure) return false;
        copy.assign(data, data + n);
        try {
            EncryptBlock(&Out(), nullptr, false, static_cast<int64_t>(n), crcNone, encrypt,
                         copy.data());
        } catch (const EVroError& e) {
            failure = e;
            return false;
        }
        written += static_cast<int64_t>(n);
        return true;
    };
    const bool done = encoder(input, output);
    if (failure) {
        // Read errors and aborts go through RaiseError so they are reported. A caught write error
        // is rethrown unchanged.
        if (failure->Code == E_FREAD || failure->Code == E_USERABORT)
            RaiseError(failure->Code, failure->FileName);
        throw *failure; // a write error, reported when it was raised
    }
    SourceBytes = read;
    // -1 means the encoder gave up without any error being recorded.
    return done ? written : -1;
}

int64_t TCompBase::WriteEntryData(platform::TStream& source, int64_t size, bool encrypt,
                                  const std::function<int64_t()>& writeData) {
    int64_t header = 0;
    uint32_t firstCrc = 0;
    if (encrypt) {
        std::vector<uint8_t> work(kWriterChunkSize);
        // This first pass yields the finished CRC-32 of the whole source. The header's check byte
        // depends on it.
        firstCrc = ~Crc32OfStream(source, work.data(), size);
        TZipEncryptionHeader bytes = MakeZipEncryptionHeader(zipCipher_, Password, firstCrc);
        InstallCipher(&zipCipher_);
        WriteBlock(&Out(), nullptr, false, kZipEncryptionHeaderSize, crcNone, false, bytes.data());
        header = kZipEncryptionHeaderSize;
    }
    // The register is reset so the data pass computes a fresh CRC, which is then compared with
    // firstCrc.
    CrcRegister = 0xFFFFFFFF;
    const int64_t written = writeData();
    // A data pass that gave up returns -1 at once, without the changed-file check.
    if (written < 0) return -1;
    // A file changed between the two passes would fail the password check.
    if (encrypt && ~CrcRegister != firstCrc)
        RaiseError(E_FREAD, EntryInfo.FileName, "the file changed while it was read");
    return header + written;
}

bool TCompBase::StoreAsIs(const std::string& storedName) const {
    // Returns true only when the option is on, ArchiveExtensionIndex knows the extension, and it
    // is not ".EXE" in any letter case.
    const std::string ext = ExtractFileExt(storedName);
    return StoreAlreadyCompressedFiles && ArchiveExtensionIndex(ext) >= 0 &&
           UpperCase(ext) != ".EXE";
}

void TCompBase::ReportAddedEntries(
    const std::function<std::pair<int64_t, int64_t>(const THeadObject&)>& sizes) {
    // The totals are rebuilt from every listed entry, not added to earlier figures.
    TotalPacked = TotalUnpacked = 0;
    int32_t index = 0;
    for (const THeadObject& head : Headers) {
        // Skipped entries count toward no total and take no index. With Keep, Skipped, New, the
        // new entry is reported with index 1.
        if (head.State == hsSkipped) continue;
        const auto [packed, unpacked] = sizes(head);
        TotalPacked += packed;
        TotalUnpacked += unpacked;
        // OnRead is called only for entries added in this run, and never for a swDelete run.
        if (head.State == hsNew && Switch != swDelete && OnRead) {
            ReadEntryInfo(head);
            OnRead(*this, head.Offset, index);
        }
        ++index;
    }
    // The overall ratio is computed from the finished packed and unpacked totals.
    TotalRatio = Ratio(TotalPacked, TotalUnpacked);
}

} // namespace vro
