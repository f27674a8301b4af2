// MakeSfx and StripSfx: a ZIP archive becomes a self-extracting program (stub,
// settings header, archive with every offset moved by the stub and header size)
// and back. Both write a temporary file beside the target and put it in place
// only when it is complete, so a failure never leaves half a program or archive.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/formats/vroSfxHeader.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "zipservice/MarlinMaintenance.h"
#include "zipservice/MarlinRecords.h"
#include "zipservice/SfxIcon.h"

namespace zipservice {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kHeaderWindow = 1032; // the largest "MPV" header: 12 + 4 * 255, rounded

// Lowercases only the extension, dot included, so "Backup.ZIP" matches ".zip"; a name with no
// extension gives "" and never matches.
bool HasExtension(const std::string& path, const std::string& lowerExtension) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == lowerExtension;
}

// Result codes of the conversions: -1 the target cannot be created, -2 a write
// failed, -3 the stub or the archive cannot be read, -10 the stub has no icon to
// replace, -12 the icon is refused, -9 anything else.
int32_t SfxResultCode(int32_t id) {
    switch (id) {
    case DS_NoOutFile:
    case DS_NoTempFile: return -1;
    case DS_NoWrite:
    case ZS_CopySfxHeader: return -2;
    case DS_FileOpen:
    case DS_FailedSeek:
    case DS_NoValidZip:
    case DS_EOCBadRead:
    case DS_EOCCommentLen:
    case DS_CEHBadRead:
    case DS_CEHWrongSig:
    case DS_CENameLen:
    case DS_CEExtraLen:
    case DS_CECommentLen:
    case DS_DataCopy: return -3;
    case ZS_SfxStubHasNoIcon: return -10;
    case ZS_SfxIconRefused: return -12;
    default: return -9;
    }
}

// A new file beside the target, removed unless the caller takes it.
class TSiblingFile {
public:
    // The name is reserved in the target's own folder, or in "." when the target is a bare file
    // name. mkstemp creates the file, and its descriptor is closed because the platform stream
    // reopens the file by path. Either failure throws DS_NoOutFile, which SfxResultCode turns into
    // -1.
    explicit TSiblingFile(const std::string& target) {
        const fs::path folder = fs::path(target).parent_path();
        path_ = ((folder.empty() ? "." : folder) / ".brnd-XXXXXX").string();
        const int fd = ::mkstemp(path_.data());
        if (fd < 0 || ::close(fd) != 0) throw EMarlin(DS_NoOutFile, true);
        if (!file_.Open(path_, platform::FileMode::Create)) throw EMarlin(DS_NoOutFile, true);
    }
    // Runs on success and on exceptions alike. The stream is closed first, then the path is
    // unlinked, so a build that threw leaves no partial file behind.
    ~TSiblingFile() {
        file_.Close();
        ::unlink(path_.c_str());
    }
    platform::TFileStream& File() { return file_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    platform::TFileStream file_;
};

// Copies the archive that starts at `start` in the input, adding delta to every
// local offset and to the directory offset. An archive whose offsets were never
// adjusted to a stub in front (Shift != 0) is copied as it is.
void CopyArchiveMoved(platform::TFileStream& in, TArchiveDirectory& dir, int64_t start,
                      int64_t delta, TZipOutput& out) {
    // In the adjusted case, only the bytes from start up to the central directory (local headers
    // and data) are copied raw. The central records are then rewritten with moved offsets. For
    // example, a 40000-byte stub plus a 200-byte header gives delta 40200, and an entry at offset
    // 0 becomes 40200. Stripping uses the negative delta, so 40200 goes back to 0.
    in.Seek(start, platform::SeekOrigin::Begin);
    if (dir.Shift != 0) {
        CopyBytes(in, in.Size() - start, out, DS_DataCopy);
        return;
    }
    CopyBytes(in, dir.CentralPosition - start, out, DS_DataCopy);
    for (TCentralRecord& central : dir.Entries)
        central.SetLocalOffset(central.LocalOffset() + delta);
    WriteDirectory(dir.Entries, dir.End, out, DS_NoWrite, DS_NoWrite);
}

void ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    platform::TFileStream f(path, platform::FileMode::Read);
    if (!f.IsOpen()) throw EMarlin(DS_FileOpen, true);
    // Sizes the buffer from the stream's length and reads in one call. A short read throws
    // DS_FileOpen, which the result code maps to -3.
    bytes.resize(static_cast<size_t>(f.Size()));
    if (!f.ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size())))
        throw EMarlin(DS_FileOpen, true);
}

} // namespace

int32_t TMarlin::MakeSfx() {
    // The comma expression records the error first and then returns -9.
    if (zipFileName_.empty() || !platform::FileExists(zipFileName_))
        return Record(ZS_NoZipFile), -9;
    const std::string target = fs::path(zipFileName_).replace_extension(".exe").string();
    const int32_t result = BuildSfx(target, true);
    // Only after a successful build does the component point at the new .exe.
    if (result == 0) SetZipFileName(target);
    return result;
}

// Same build as MakeSfx, but the source archive is kept and zipFileName_ is left unchanged.
int32_t TMarlin::WriteSfx(const std::string& target) {
    if (zipFileName_.empty() || !platform::FileExists(zipFileName_))
        return Record(ZS_NoZipFile), -9;
    return BuildSfx(target, false);
}

vro::TSfxSettings TMarlin::SfxSettings() const {
    // Flags starts at 0 and collects bits below.
    vro::TSfxSettings settings{0, SFXCaption, SFXDefaultDir, SFXCommandLine, SFXMessage};
    const std::pair<SFXOptsEnum, uint8_t> kFlags[] = {
        {SFXAskCmdLine, vro::sfxAskCmdLine},
        {SFXAskFiles, vro::sfxAskFiles},
        {SFXHideOverWriteBox, vro::sfxHideOverwriteBox},
        {SFXAutoRun, vro::sfxAutoRun},
        {SFXNoSuccessMsg, vro::sfxNoSuccessMessage}};
    for (const auto& [option, bit] : kFlags)
        if (SFXOptions.Contains(option)) settings.Flags |= bit;
    // The check-size option is inverted on disk: the bit is set when the option is absent.
    // OvrConfirm sets neither overwrite bit.
    if (!SFXOptions.Contains(SFXCheckSize)) settings.Flags |= vro::sfxNoCheckSize;
    if (SFXOverWriteMode == OvrAlways) settings.Flags |= vro::sfxOverwriteAlways;
    if (SFXOverWriteMode == OvrNever) settings.Flags |= vro::sfxOverwriteNever;
    return settings;
}

// The stub's bytes with SFXIcon's images in place of its own icon.
std::vector<uint8_t> TMarlin::ReadSfxStub(const std::string& stub) const {
    std::vector<uint8_t> bytes;
    ReadWhole(stub, bytes);
    // With no icon given, the stub is used byte for byte.
    if (SFXIcon.empty()) return bytes;
    // A refusal tells a stub with no icon (-10) apart from an icon that could not be placed (-12),
    // and carries the reason text.
    if (const auto refusal = ReplaceStubIcon(bytes, SFXIcon))
        throw EMarlin(refusal->StubHasNoIcon ? ZS_SfxStubHasNoIcon : ZS_SfxIconRefused,
                      refusal->Reason, true);
    return bytes;
}

int32_t TMarlin::BuildSfx(const std::string& target, bool replaceArchive) {
    const size_t texts =
        SFXCaption.size() + SFXDefaultDir.size() + SFXCommandLine.size() + SFXMessage.size();
    // Each text is limited on its own against kSfxTextLimit. The recorded figure is the sum plus
    // 13; for example, lengths 10, 5, 0 and 20 report 48.
    if (std::max({SFXCaption.size(), SFXDefaultDir.size(), SFXCommandLine.size(),
                  SFXMessage.size()}) > vro::kSfxTextLimit) {
        Record(ZS_SfxStringsTooLong,
               "\r\nSFXCaption + SFXDefaultDir + SFXCommandLine + SFXMessage = " +
                   std::to_string(texts + 12 + 1));
        return -9;
    }
    const std::string stub = FindSfxStub();
    if (stub.empty()) return Record(ZS_NoSfxStub), -9;
    // The extension test is case-insensitive, as HasExtension lowercases it.
    if (!HasExtension(zipFileName_, ".zip")) return Record(ZS_InputNotZip), -9;
    const vro::TSfxSettings settings = SfxSettings();

    int32_t code = 0;
    const int32_t result = RunMaintenance([&] {
        try {
            // The stub, header and archive directory are all read before the temporary file
            // exists, so a bad stub or archive creates nothing.
            const std::vector<uint8_t> stubBytes = ReadSfxStub(stub);
            const std::vector<uint8_t> header = vro::BuildSfxHeader(settings);
            platform::TFileStream in(zipFileName_, platform::FileMode::Read);
            if (!in.IsOpen()) throw EMarlin(DS_FileOpen, true);
            TArchiveDirectory dir = ReadArchiveDirectory(in);
            TSiblingFile temp(target);
            TFileOutput out(temp.File());
            out.Write(stubBytes.data(), stubBytes.size(), DS_NoWrite);
            out.Write(header.data(), header.size(), ZS_CopySfxHeader);
            // Every archive offset moves by exactly the bytes written in front of it: the stub,
            // then the header.
            const auto delta = static_cast<int64_t>(stubBytes.size() + header.size());
            CopyArchiveMoved(in, dir, 0, delta, out);
            // Close is checked so that a failure flushing buffered data surfaces here rather than
            // after the file is put in place.
            if (!temp.File().Close()) throw EMarlin(DS_NoWrite, true);
            // The result must be exactly stub plus header plus the input's size; any other length
            // throws DS_ErrorUnknown (-9).
            if (platform::FileSize(temp.Path()) != delta + in.Size())
                throw EMarlin(DS_ErrorUnknown, true);
            ReplaceArchive(target, temp.Path());
            // umask can only be read by setting it, so it is set to 0 and restored at once. With
            // umask 022 the program gets mode 0755.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::chmod(target.c_str(), 0777 & ~mask); // a program: runnable as it is
            // Only MakeSfx passes true, so only it deletes the source archive.
            if (replaceArchive) DeleteAsHowToDelete(zipFileName_);
        } catch (const EMarlin& e) {
            code = SfxResultCode(e.Id());
            // The code is saved for the caller, and the rethrow lets RunMaintenance handle the
            // failure as usual.
            throw;
        }
    });
    // When RunMaintenance reports -7, the specific code saved in the catch is returned instead.
    return result == -7 ? code : result;
}

namespace {

// The settings header right before the archive: an "MPV" header must end where
// the archive begins; an "MPU" header is taken where it parses.
std::optional<vro::TSfxSettings> FindSettingsHeader(platform::TFileStream& in,
                                                    int64_t archiveStart) {
    // Never reads before byte 0: an archive starting at 500 gives a 500-byte window covering bytes
    // 0 to 499.
    const int64_t window = std::min(archiveStart, kHeaderWindow);
    std::vector<uint8_t> bytes(static_cast<size_t>(window));
    if (!in.ReadAt(archiveStart - window, bytes.data(), window)) return std::nullopt;
    std::optional<vro::TSfxSettings> older;
    // Tries a parse at every byte offset. A 'V' header counts only if it ends exactly at
    // archiveStart, and it wins at once. The first 'U' header found is kept as a fallback, and
    // other matches are ignored.
    for (size_t at = 0; at + 3 <= bytes.size(); ++at) {
        auto found = vro::ParseSfxHeader(&bytes[at], bytes.size() - at);
        if (!found) continue;
        if (found->Variant == 'V' && at + found->HeaderSize == bytes.size()) return found;
        if (found->Variant == 'U' && !older) older = found;
    }
    return older;
}

// The first icon of the stub in front of the archive, as an .ico file.
std::vector<uint8_t> StubIcon(platform::TFileStream& in, int64_t archiveStart) {
    std::vector<uint8_t> stub(static_cast<size_t>(archiveStart));
    // A failed read gives an empty vector, so StripSfx then sets SFXIcon to empty.
    if (!in.ReadAt(0, stub.data(), archiveStart)) return {};
    return ReadStubIcon(stub);
}

} // namespace

void TMarlin::ApplySfxSettings(const vro::TSfxSettings& s) {
    SFXCaption = s.Caption;
    SFXDefaultDir = s.DefaultDir;
    SFXCommandLine = s.CommandLine;
    // Options are cleared first, so only bits present in the header survive.
    SFXOptions = {};
    const std::pair<SFXOptsEnum, uint8_t> kFlags[] = {
        {SFXAskCmdLine, vro::sfxAskCmdLine},
        {SFXAskFiles, vro::sfxAskFiles},
        {SFXHideOverWriteBox, vro::sfxHideOverwriteBox},
        {SFXAutoRun, vro::sfxAutoRun}};
    for (const auto& [option, bit] : kFlags)
        if (s.Flags & bit) SFXOptions.Include(option);
    if (!(s.Flags & vro::sfxNoCheckSize)) SFXOptions.Include(SFXCheckSize);
    // If both overwrite bits are set, Always wins; with neither set, the mode is OvrConfirm.
    SFXOverWriteMode = s.Flags & vro::sfxOverwriteAlways  ? OvrAlways
                       : s.Flags & vro::sfxOverwriteNever ? OvrNever
                                                          : OvrConfirm;
    // A 'U' header has no message or success flag, so SFXMessage keeps its previous value.
    if (s.Variant != 'V') return;
    SFXMessage = s.Message;
    if (s.Flags & vro::sfxNoSuccessMessage) SFXOptions.Include(SFXNoSuccessMsg);
}

int32_t TMarlin::StripSfx() {
    if (zipFileName_.empty() || !platform::FileExists(zipFileName_))
        return Record(ZS_NoExeSpecified), -9;
    if (!HasExtension(zipFileName_, ".exe")) return Record(ZS_InputNotExe), -9;
    const std::string target = fs::path(zipFileName_).replace_extension(".zip").string();
    int32_t code = 0;
    const int32_t result = RunMaintenance([&] {
        try {
            platform::TFileStream in(zipFileName_, platform::FileMode::Read);
            if (!in.IsOpen()) throw EMarlin(DS_FileOpen, true);
            TArchiveDirectory dir = ReadArchiveDirectory(in);
            // An archive with nothing in front of it is not a self-extractor.
            if (dir.ArchiveStart == 0) throw EMarlin(ZS_UnknownSfx, true);
            // Without a settings header, the SFX properties and icon stay as they were.
            if (const auto settings = FindSettingsHeader(in, dir.ArchiveStart)) {
                ApplySfxSettings(*settings);
                SFXIcon = StubIcon(in, dir.ArchiveStart);
            }
            TSiblingFile temp(target);
            TFileOutput out(temp.File());
            // Copying starts at the archive itself and pulls every offset back by the stub and
            // header size.
            CopyArchiveMoved(in, dir, dir.ArchiveStart, -dir.ArchiveStart, out);
            if (!temp.File().Close()) throw EMarlin(DS_NoWrite, true);
            // The stripped archive must be exactly the input minus the bytes in front of the
            // archive.
            if (platform::FileSize(temp.Path()) != in.Size() - dir.ArchiveStart)
                throw EMarlin(DS_ErrorUnknown, true);
            ReplaceArchive(target, temp.Path());
            // The .exe is deleted only after the .zip is in place.
            DeleteAsHowToDelete(zipFileName_);
        } catch (const EMarlin& e) {
            code = SfxResultCode(e.Id());
            throw;
        } catch (const std::bad_alloc&) {
            // Running out of memory, for example while holding a large stub in memory, is reported
            // as -10.
            code = -10;
            throw;
        }
    });
    // Both -7 and -8 are replaced by the saved code; the component switches to the .zip only on
    // success.
    if (result != 0) return result == -7 || result == -8 ? code : result;
    SetZipFileName(target);
    return 0;
}

} // namespace zipservice
