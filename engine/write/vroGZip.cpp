#include "engine/write/vroGZip.h"

#include <filesystem>

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

namespace fs = std::filesystem;

namespace {

// Member header: 0 magic 1F 8B, 2 method, 3 flags, 4 modification time (Unix,
// little-endian), 8 extra flags, 9 operating system; then the zero-terminated name.
constexpr int kHeaderSize = 10;
constexpr uint8_t kMethodDeflate = 8;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kOsFat = 0;

} // namespace

TGZip::TGZip() : TCompBase(atGZip, ".gz", {cmDeflate}, cmDeflate) {}

std::string TGZip::OutputNameFor(const THeadObject& head) const {
    const fs::path folder = fs::path(ArchiveFile()).parent_path();
    return (folder / fs::path(head.Path).filename().replace_extension(DefaultExt())).string();
}

// Each file found is compressed on its own, in the order found; the header list
// only carries the gathered files here (there is no old archive to merge with).
void TGZip::DoCompress() {
    if (FileSpec().empty()) return;
    if (Switch == swDelete) {
        ReportError(E_NOTHINGTODO, ArchiveFile());
        return;
    }
    if (Switch == swRead) return; // a gzip file is listed by the catalogue
    if (OnActivate) OnActivate(*this);
    if (OnElapsedTime) Timer().Start();
    try {
        Gather();
        if (Headers.empty()) RaiseError(E_NOTHINGTODO, ArchiveFile()); // no item matched a file
        for (size_t i = 0; i < Headers.size(); ++i) {
            platform::ProcessMessages();
            if (Cancel()) RaiseError(E_USERABORT);
            const std::string output =
                i == 0 && !OutFilename.empty() ? OutFilename : OutputNameFor(Headers[i]);
            CompressOne(Headers[i], output);
        }
    } catch (const EVroError&) {
        if (OnDeactivate) OnDeactivate(*this);
        throw;
    }
    Timer().Stop();
    if (OnElapsedTime) OnElapsedTime(*this, Timer().ElapsedTime());
    if (OnDeactivate) OnDeactivate(*this);
}

void TGZip::CompressOne(THeadObject& head, const std::string& output) {
    std::string fn = output;
    if (!BeginEntry(fn, 1)) return;
    if (!AcceptExistingOutput(fn)) return;
    std::unique_ptr<platform::TFileStream> source = OpenSource(head);
    const uint32_t dosDate = EntryDate(head.DosDate);
    EntryInfo = {};
    EntryInfo.FileName = fn;
    try {
        WriteReplacing(
            fn, [&](platform::TFileStream& out) { WriteMember(out, *source, head, dosDate); });
    } catch (const EVroError&) {
        if (OnEnd) OnEnd(*this, fn, false);
        throw;
    }
    platform::SetFileDosDateTime(fn, dosDate);
    if (OnRead) {
        EntryInfo.VersionMadeBy = 122;
        EntryInfo.DateTime = DosToDateTime(dosDate);
        EntryInfo.MethodName = "Deflate";
        EntryInfo.MethodCode = kMethodDeflate;
        EntryInfo.Ratio = Ratio(EntryInfo.PackedSize, EntryInfo.UnpackedSize);
        OnRead(*this, 0, 1);
    }
    if (OnEnd) OnEnd(*this, fn, true);
}

// Header (with the name flag when the source is not empty), the deflate stream,
// then CRC-32 and size; the header is written again once the flags are known.
void TGZip::WriteMember(platform::TFileStream& out, platform::TStream& source, THeadObject& head,
                        uint32_t dosDate) {
    uint8_t header[kHeaderSize] = {0x1F, 0x8B, kMethodDeflate, 0, 0, 0, 0, 0, 0, kOsFat};
    PutLE32(header + 4, static_cast<uint32_t>(platform::DosDateTimeToUnix(dosDate)));
    WriteBlock(&out, nullptr, false, kHeaderSize, crcNone, false, header);
    if (head.Size == 0 && source.Size() == 0) return;

    // Only the file's own name is stored: a folder in it would mean nothing to
    // the reader and could lead an unpacker astray.
    std::string name = ToArchiveName(fs::path(head.Path).filename().string());
    name.push_back('\0');
    WriteBlock(&out, nullptr, false, static_cast<int64_t>(name.size()), crcNone, false,
               reinterpret_cast<uint8_t*>(name.data()));
    header[3] = kFlagName;

    CrcRegister = 0xFFFFFFFF;
    const int64_t packed = DeflateSource(source, head.Size, false);
    uint8_t trailer[8];
    PutLE32(trailer, ~CrcRegister);
    PutLE32(trailer + 4, static_cast<uint32_t>(SourceBytes));
    WriteBlock(&out, nullptr, false, sizeof trailer, crcNone, false, trailer);
    if (out.Seek(0, platform::SeekOrigin::Begin) != 0) RaiseError(E_SEEK, EntryInfo.FileName);
    WriteBlock(&out, nullptr, false, kHeaderSize, crcNone, false, header);
    EntryInfo.PackedSize = packed;
    EntryInfo.UnpackedSize = SourceBytes;
    EntryInfo.CRC = ~CrcRegister;
}

} // namespace vro
