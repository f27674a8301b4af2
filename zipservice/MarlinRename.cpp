// Rename: entries of ZipFileName get new names (a folder record renames every
// entry below it) and, when asked, new dates. The archive is copied into a
// temporary file with the changed headers, which then takes the archive's place;
// the archive itself is never changed in place.
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "engine/base/vroHelpers.h"
#include "engine/codecs/vroCrc.h"
#include "engine/formats/vroZipExtra.h"
#include "platform/CodePage.h"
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
    const std::string source = vro::UpperCase(r.Source);
    return IsFolderName(r.Source) ? upperName.starts_with(source) : upperName == source;
}

struct TRenamedEntry {
    std::string Name; // stored form, "/" separators
    uint32_t DateTime = 0;
    std::string Report;
    bool Renamed = false;
};

// `shown` is the entry's name as the list shows it, the form the records use.
TRenamedEntry ApplyRecords(const std::vector<ZipRenameRec>& list, const std::string& shown,
                           uint32_t defaultDate) {
    TRenamedEntry e{WithSlashes(shown), defaultDate, LoadZipStr(ZS_ProcessingMsg) + shown};
    bool dated = false;
    for (const ZipRenameRec& r : list) {
        const std::string name = WithBackslashes(e.Name);
        if (!Renames(r, vro::UpperCase(name))) continue;
        e.Name = WithSlashes(r.Dest + name.substr(r.Source.size()));
        e.Report += LoadZipStr(ZS_RenamedToMsg) + e.Name;
        e.Renamed = true;
        if (r.DateTime != 0 && !dated) e.DateTime = r.DateTime, dated = true;
    }
    return e;
}

constexpr uint16_t kUtf8NameFlag = 0x0800;

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// How a renamed entry keeps its new name: in the form its old name had (OEM
// bytes for an entry whose names are OEM, else UTF-8, flagged so unless plain
// ASCII), and in a Unicode path field when that form cannot hold the name
// exactly or the entry had such a field. A field left naming the old entry is
// what readers that trust it would show, so it is never kept as it was.
struct TNewName {
    std::string Stored;
    bool Utf8 = false;
    std::string UnicodeField; // the field's body; empty: no field
};

// The field's body: version 1, CRC-32 of the stored name, the UTF-8 name.
TNewName NewNameForm(const std::string& name, bool oemNames, bool hadUnicodeField) {
    TNewName form;
    form.Stored = oemNames ? platform::AnsiToOem(name) : name;
    form.Utf8 = !oemNames && !IsAscii(name);
    const bool exact = !oemNames || platform::OemToAnsi(form.Stored) == name;
    if (!exact || hadUnicodeField) {
        const uint32_t crc = ~vro::Crc32Update(0xFFFFFFFF, form.Stored.data(), form.Stored.size());
        form.UnicodeField = std::string(1, '\1');
        for (int i = 0; i < 4; ++i)
            form.UnicodeField += static_cast<char>(crc >> (8 * i));
        form.UnicodeField += name;
    }
    return form;
}

template <typename THeader> void StoreNewName(THeader& header, const TNewName& form) {
    if (form.Utf8) header.SetFlags(header.Flags() | kUtf8NameFlag);
    header.SetName(form.Stored);
    header.SetExtra(
        vro::WithZipExtraField(header.Extra, vro::kUnicodePathExtraId, form.UnicodeField));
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
        const std::span<const uint8_t> extra(reinterpret_cast<const uint8_t*>(central.Extra.data()),
                                             central.Extra.size());
        const std::string shown =
            EntryName(central.Name, central.Flags(), extra, central.VersionMadeBy());
        const TRenamedEntry renamed = ApplyRecords(list, shown, dateTime);
        if (OnMessage) OnMessage(*this, 0, renamed.Report);
        if (renamed.DateTime != 0) {
            local.SetDateTime(renamed.DateTime);
            central.SetDateTime(renamed.DateTime);
        }
        if (renamed.Renamed) {
            const bool oemNames =
                ConvertsNames(central.VersionMadeBy()) && !(central.Flags() & kUtf8NameFlag);
            const TNewName form = NewNameForm(
                renamed.Name, oemNames, vro::HasZipExtraField(extra, vro::kUnicodePathExtraId));
            StoreNewName(local, form);
            StoreNewName(central, form);
        }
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
