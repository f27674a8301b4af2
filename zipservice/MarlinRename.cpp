// Rename: entries of ZipFileName get new names (a folder record renames every
// entry below it) and, when asked, new dates. The archive is copied into a
// temporary file with the changed headers, which then takes the archive's place;
// the archive itself is never changed in place.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "zipservice/MarlinMaintenance.h"
#include "zipservice/MarlinRecords.h"

namespace zipservice {

namespace {

std::string WithBackslashes(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string WithSlashes(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsFolderName(const std::string& name) {
    return !name.empty() && name.back() == '\\';
}

// Brings the records into one form: "\" separators; a folder record has a final
// separator on both names. False when a file would be renamed to a folder name.
bool NormaliseRecords(std::vector<ZipRenameRec>& list) {
    for (ZipRenameRec& r : list) {
        r.Source = WithBackslashes(r.Source);
        r.Dest = WithBackslashes(r.Dest);
        if (IsFolderName(r.Source)) {
            if (!IsFolderName(r.Dest)) r.Dest += '\\';
        } else if (r.Dest.empty() || IsFolderName(r.Dest)) {
            return false;
        }
    }
    return true;
}

// A folder record renames the names that start with the folder, a file record
// the name that equals it (case-insensitively). Matching anywhere inside the name
// would rename "mydocs\a" for the folder "docs\".
bool Renames(const ZipRenameRec& r, const std::string& upperName) {
    const std::string source = Upper(r.Source);
    return IsFolderName(r.Source) ? upperName.starts_with(source) : upperName == source;
}

struct TRenamedEntry {
    std::string Name; // stored form, "/" separators
    uint32_t DateTime = 0;
    std::string Report;
};

TRenamedEntry ApplyRecords(const std::vector<ZipRenameRec>& list, const std::string& stored,
                           uint32_t defaultDate) {
    TRenamedEntry e{stored, defaultDate, LoadZipStr(ZS_ProcessingMsg) + WithBackslashes(stored)};
    bool dated = false;
    for (const ZipRenameRec& r : list) {
        const std::string name = WithBackslashes(e.Name);
        if (!Renames(r, Upper(name))) continue;
        e.Name = WithSlashes(r.Dest + name.substr(r.Source.size()));
        e.Report += LoadZipStr(ZS_RenamedToMsg) + e.Name;
        if (r.DateTime != 0 && !dated) e.DateTime = r.DateTime, dated = true;
    }
    return e;
}

// The temporary archive: in TempDir when set, else beside the archive so the
// final rename stays on one file system. Removed unless kept.
class TTempArchive {
public:
    TTempArchive(const std::string& tempDir, const std::string& archive) {
        const std::filesystem::path folder = !tempDir.empty()
                                                 ? std::filesystem::path(tempDir)
                                                 : std::filesystem::path(archive).parent_path();
        path_ = ((folder.empty() ? "." : folder) / "zipXXXXXX.zip").string();
        const int fd = ::mkstemps(path_.data(), 4);
        if (fd < 0) throw EMarlin(DS_NoTempFile, true);
        ::close(fd);
        if (!file_.Open(path_, platform::FileMode::Create)) throw EMarlin(DS_NoOutFile, true);
    }
    ~TTempArchive() {
        file_.Close();
        if (!kept_) ::unlink(path_.c_str());
    }
    platform::TFileStream& File() { return file_; }
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    platform::TFileStream file_;
    bool kept_ = false;
};

} // namespace

int32_t TMarlin::Rename(std::vector<ZipRenameRec>& RenameList, uint32_t DateTime) {
    if (addBusy_) return 0;
    TBusyMark busy(addBusy_);
    if (!NormaliseRecords(RenameList)) return -10;
    const int32_t result = RunMaintenance([&] { RenameEntries(RenameList, DateTime); });
    if (result == 0) List();
    return result;
}

void TMarlin::RenameEntries(std::vector<ZipRenameRec>& list, uint32_t dateTime) {
    if (zipFileName_.empty() || !platform::FileExists(zipFileName_))
        throw EMarlin(DS_NoInFile, true);
    platform::TFileStream in(zipFileName_, platform::FileMode::Read);
    if (!in.IsOpen()) throw EMarlin(DS_FileOpen, true);
    TTempArchive temp(TempDir, zipFileName_);
    TArchiveDirectory dir = ReadArchiveDirectory(in);
    if (dir.End.ThisDisk() != 0) throw EMarlin(ZS_RenameSpanned, true);
    TFileOutput out(temp.File());
    in.Seek(0, platform::SeekOrigin::Begin);
    CopyBytes(in, dir.ArchiveStart, out, ZS_CopySfxHeader);

    Progress(pgFileCount, {}, static_cast<int64_t>(dir.Entries.size()));
    Progress(pgTotalSize, {}, in.Size());
    for (size_t i : FileOrder(dir.Entries)) {
        TCentralRecord& central = dir.Entries[i];
        const int64_t at = central.LocalOffset() + dir.Shift;
        if (in.Seek(at, platform::SeekOrigin::Begin) != at) throw EMarlin(DS_FailedSeek, true);
        TLocalEntry local = ReadLocalEntry(in);
        const TRenamedEntry renamed = ApplyRecords(list, central.Name, dateTime);
        if (OnMessage) OnMessage(*this, 0, renamed.Report);
        if (renamed.DateTime != 0) {
            local.SetDateTime(renamed.DateTime);
            central.SetDateTime(renamed.DateTime);
        }
        local.SetName(renamed.Name);
        central.SetName(renamed.Name);
        central.SetLocalOffset(static_cast<uint64_t>(out.Offset()));
        central.SetDiskStart(0);
        WriteLocalEntry(in, local, central, out, DS_LOHBadWrite);
    }
    WriteDirectory(dir.Entries, dir.End, out, DS_CEHBadWrite, DS_EOCBadWrite);
    Progress(pgBatchEnd, {}, 0);
    if (!temp.File().Close()) throw EMarlin(DS_NoWrite, true);
    in.Close();
    ReplaceArchive(zipFileName_, temp.Path());
    temp.Keep();
}

} // namespace zipservice
