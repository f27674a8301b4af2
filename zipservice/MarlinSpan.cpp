// WriteSpan and ReadSpan: a one-file archive split into volumes and joined back.
// On a removable disk every volume is the file of the given name on its own disk,
// labelled "PKBACK# 001" upwards; on the fixed drive the volumes are files
// NAME001.EXT, NAME002.EXT... in one folder. A span begins with the signature
// 0x08074B50; central headers and the end record count disks from 0, and the
// ZIP64 end record and locator of an archive that has them stay with the end
// record on the last volume.
//
// ReadSpan also reads the split archives Info-ZIP's "zip -s" writes (NAME.z01,
// NAME.z02... NAME.zip): same records, other volume names, and volumes cut at
// any byte, which the reader handles by continuing on the next volume whenever
// a read comes up short; a ZIP64 end record is found on the last volume, where
// Info-ZIP writes it too.
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "engine/base/vroBytes.h"
#include "engine/base/vroDiskMan.h"
#include "engine/formats/vroZipHeaders.h"
#include "platform/DiskFormat.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"
#include "platform/Stream.h"
#include "zipservice/MarlinMaintenance.h"
#include "zipservice/MarlinRecords.h"

namespace zipservice {

namespace {

namespace fs = std::filesystem;

std::string SpanLabel(int32_t volume) {
    char label[16];
    std::snprintf(label, sizeof label, "%s%03d", vro::kSpanLabelMark, volume);
    return label;
}

// NAME.EXT with the three-digit volume number before the extension.
std::string NumberedVolume(const std::string& target, int32_t volume) {
    const fs::path p(target);
    char number[8];
    std::snprintf(number, sizeof number, "%03d", volume);
    return (p.parent_path() / (p.stem().string() + number + p.extension().string())).string();
}

// The volume number of NAME001.EXT (1), or 0 when the stem does not end in three digits.
int32_t VolumeNumberOf(const std::string& path) {
    const std::string stem = fs::path(path).stem().string();
    if (stem.size() < 3) return 0;
    int32_t n = 0;
    const char* first = stem.data() + stem.size() - 3;
    const auto [end, error] = std::from_chars(first, stem.data() + stem.size(), n);
    return error == std::errc() && end == stem.data() + stem.size() ? n : 0;
}

// "Please insert disk volume 2 of 3": the message's two numbers.
std::string InsertVolumeText(int32_t volume, int32_t count) {
    std::string text = LoadZipStr(DS_InsertVolume);
    for (int32_t n : {volume, count})
        text.replace(text.find("%.1d"), 4, std::to_string(n));
    return text;
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

bool IsRemovable(const std::string& path) {
    platform::VolumeInfo volume;
    return platform::GetVolumeInfo(FolderOf(path), volume) &&
           volume.Type == platform::DriveType::Removable;
}

// The disk-format worker: one thread empties the emulated disk and labels it
// while this thread keeps window messages flowing until it is done.
bool FormatOnWorker(const std::string& root, const std::string& label) {
    bool formatted = false;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        formatted = platform::FormatRemovableDisk(root, label);
        done = true;
    });
    while (!done) {
        platform::ProcessMessages();
        std::this_thread::yield();
    }
    worker.join();
    return formatted;
}

// ---------------------------------------------------------------------------
// Writing across volumes

class TSpanWriter : public TZipOutput {
public:
    TSpanWriter(TMarlin& owner, const std::string& target, uint32_t sourceDate, int64_t sourceSize)
        : owner_(owner), target_(target), removable_(IsRemovable(target)),
          root_(platform::DriveRoot(FolderOf(target))), sourceDate_(sourceDate),
          sourceSize_(sourceSize) {}

    void Write(const void* bytes, int64_t n, int32_t errorId) override {
        auto p = static_cast<const uint8_t*>(bytes);
        while (n > 0) {
            Pump();
            if (!file_.IsOpen() || left_ == 0) NextVolume();
            const int64_t chunk = std::min(n, left_);
            if (file_.Write(p, chunk) != chunk) throw EMarlin(errorId, true);
            p += chunk, n -= chunk, left_ -= chunk, offset_ += chunk;
        }
    }
    void KeepTogether(int64_t n) override {
        Pump();
        if (!file_.IsOpen() || (n > left_ && offset_ > 0)) NextVolume();
    }
    uint32_t Disk() const override { return static_cast<uint32_t>(volume_ - 1); }
    int64_t Offset() const override { return offset_; }
    void Finish() { CloseVolume(); }

private:
    void Pump() {
        platform::ProcessMessages();
        if (owner_.CancelRequested) throw EMarlin(DS_Canceled, true);
    }
    std::string VolumePath() const {
        return removable_ ? target_ : NumberedVolume(target_, volume_);
    }
    void CloseVolume() {
        if (!file_.IsOpen()) return;
        if (!file_.Close()) throw EMarlin(DS_NoWrite, true);
        platform::SetFileDosDateTime(current_, sourceDate_);
    }
    void NextVolume();
    void AskForDisk();
    void FormatDisk();
    bool MayOverwrite();
    int64_t UsableSpace();

    TMarlin& owner_;
    std::string target_, current_;
    bool removable_;
    std::string root_;
    uint32_t sourceDate_;
    int64_t sourceSize_;
    platform::TFileStream file_;
    int32_t volume_ = 0;    // 1 for the first volume
    int64_t left_ = 0;      // bytes this volume may still take
    int64_t offset_ = 0;    // bytes written to this volume
    int64_t diskSpace_ = 0; // usable space of the first volume, for the volume count
};

void TSpanWriter::NextVolume() {
    CloseVolume();
    ++volume_;
    for (;;) {
        if (removable_) {
            AskForDisk();
            if (owner_.AddOptions.Contains(AddDiskSpanErase)) FormatDisk();
        }
        current_ = VolumePath();
        if (platform::FileExists(current_) && !MayOverwrite()) {
            if (!removable_) throw EMarlin(DS_Canceled, false);
            continue; // another disk
        }
        if (!file_.Open(current_, platform::FileMode::Create)) throw EMarlin(DS_NoOutFile, true);
        left_ = UsableSpace();
        offset_ = 0;
        if (left_ >= owner_.MinFreeVolumeSize && left_ > 0) break;
        file_.Close();
        ::unlink(current_.c_str());
        if (owner_.Unattended) throw EMarlin(DS_NoUnattSpan, true);
        if (!platform::AskRetry(LoadZipStr(DS_NoDiskSpace))) throw EMarlin(DS_Canceled, false);
        if (!removable_)
            throw EMarlin(DS_NoDiskSpace, true); // nothing to change on the fixed drive
    }
    if (volume_ == 1) diskSpace_ = left_;
    if (removable_) platform::SetRemovableDiskLabel(root_, SpanLabel(volume_));
}

// Asks for the disk of the current volume until the drive can be read.
void TSpanWriter::AskForDisk() {
    if (owner_.Unattended) throw EMarlin(DS_NoUnattSpan, true);
    std::string text;
    if (diskSpace_ > 0) {
        const auto perDisk = static_cast<int32_t>((sourceSize_ + owner_.KeepFreeOnDisk1 + 4) /
                                                  std::max<int64_t>(diskSpace_, 1));
        text = InsertVolumeText(volume_, std::max(volume_, perDisk));
    } else {
        text = EMarlin(DS_InsertAVolume, volume_, true).what();
    }
    text += EMarlin(DS_InDrive, root_, true).what();
    platform::VolumeInfo info;
    do {
        if (!platform::AskForDisk(text)) throw EMarlin(DS_Canceled, false);
    } while (!platform::GetVolumeInfo(root_, info));
}

// "Formatting" empties the emulated disk and labels it, after the user agreed
// (unless ConfirmErase is off).
void TSpanWriter::FormatDisk() {
    const std::string label = SpanLabel(volume_);
    if (owner_.ConfirmErase &&
        platform::AskYesNoCancel("Confirm", "Format the disk in drive " + root_ + " (label \"" +
                                                label + "\")?\nEverything on it will be erased.") !=
            platform::TAnswer::Yes)
        throw EMarlin(DS_Canceled, false);
    if (!FormatOnWorker(root_, label)) throw EMarlin(DS_Canceled, true);
}

// An existing volume file: overwrite (Yes), another disk (No) or stop (Cancel).
bool TSpanWriter::MayOverwrite() {
    if (owner_.Unattended) throw EMarlin(DS_NoUnattSpan, true);
    uint32_t date = 0;
    platform::VolumeInfo info;
    const int32_t labelNumber =
        removable_ && platform::GetVolumeInfo(root_, info) ? vro::SpanDiskNumber(info.Label) : 0;
    const bool previousDisk = platform::FileDosDateTime(current_, date) && date == sourceDate_ &&
                              labelNumber > 0 && labelNumber < volume_;
    const std::string text = previousDisk ? EMarlin(DS_AskPrevFile, labelNumber, true).what()
                                          : EMarlin(DS_AskDeleteFile, current_, true).what();
    switch (platform::AskYesNoCancel("Confirm", text)) {
    case platform::TAnswer::Yes: return true;
    case platform::TAnswer::No: return false;
    default: throw EMarlin(DS_Canceled, false);
    }
}

int64_t TSpanWriter::UsableSpace() {
    int64_t space = platform::FreeSpace(FolderOf(current_));
    if (owner_.MaxVolumeSize > 0) space = std::min<int64_t>(space, owner_.MaxVolumeSize);
    if (volume_ == 1) space -= owner_.KeepFreeOnDisk1;
    return space;
}

} // namespace

int32_t TMarlin::WriteSpan(const std::string& InFileName, const std::string& OutFileName) {
    if (addBusy_) return 0;
    TBusyMark busy(addBusy_);
    return RunMaintenance([&] { WriteSpanTo(InFileName, OutFileName); });
}

void TMarlin::WriteSpanTo(const std::string& source, const std::string& target) {
    if (!platform::FileExists(source)) throw EMarlin(DS_NoInFile, true);
    platform::TFileStream in(source, platform::FileMode::Read);
    if (!in.IsOpen()) throw EMarlin(DS_FileOpen, true);
    TArchiveDirectory dir = ReadArchiveDirectory(in);
    if (dir.ArchiveStart != 0) throw EMarlin(DS_SfxCannotSpan, true);
    uint32_t sourceDate = 0;
    platform::FileDosDateTime(source, sourceDate);

    TSpanWriter out(*this, target, sourceDate, in.Size());
    const TAtExit batchEnd([this] { Progress(pgBatchEnd, {}, 0); });
    const uint8_t signature[4] = {0x50, 0x4B, 0x07, 0x08};
    out.KeepTogether(sizeof signature);
    out.Write(signature, sizeof signature, DS_NoWrite);
    Progress(pgFileCount, {}, static_cast<int64_t>(dir.Entries.size()));
    Progress(pgTotalSize, {}, in.Size());
    const auto bytesDone = [this](int32_t n) { Progress(pgBytesDone, {}, n); };

    for (size_t i : FileOrder(dir.Entries)) {
        TCentralRecord& central = dir.Entries[i];
        const int64_t at = central.LocalOffset() + dir.Shift;
        if (in.Seek(at, platform::SeekOrigin::Begin) != at) throw EMarlin(DS_FailedSeek, true);
        const TLocalEntry local = ReadLocalEntry(in);
        if (OnMessage) OnMessage(*this, 0, LoadZipStr(ZS_CopyingMsg) + local.Name);
        Progress(pgFileStart, local.Name,
                 local.HeaderSize() + central.PackedSize() + (central.Flags() & 8 ? 16 : 0));
        out.KeepTogether(local.HeaderSize());
        central.SetDiskStart(out.Disk());
        central.SetLocalOffset(static_cast<uint64_t>(out.Offset()));
        WriteLocalEntry(in, local, central, out, DS_NoWrite, bytesDone);
    }

    const std::string centralName = LoadZipStr(DS_CentralDirectory);
    if (OnMessage) OnMessage(*this, 0, LoadZipStr(ZS_CopyingMsg) + centralName);
    Progress(pgFileStart, centralName,
             static_cast<int64_t>(dir.End.CentralSize()) + dir.End.Size());
    // The end record counts the central headers on its own disk.
    TEndValues values{out.Disk(),         out.Disk(), 0,
                      dir.Entries.size(), 0,          static_cast<uint64_t>(out.Offset())};
    const auto keepOnDisk = [&](int64_t n) {
        const uint32_t before = out.Disk();
        out.KeepTogether(n);
        if (out.Disk() != before) values.EntriesHere = 0;
    };
    for (size_t i = 0; i < dir.Entries.size(); ++i) {
        const std::string bytes = dir.Entries[i].Bytes();
        keepOnDisk(bytes.size());
        if (i == 0) values.CentralDisk = out.Disk(), values.CentralOffset = out.Offset();
        ++values.EntriesHere;
        values.CentralSize += bytes.size();
        out.Write(bytes.data(), bytes.size(), DS_NoWrite);
    }
    // The ZIP64 records, when there are any, stay with the end record on the last disk.
    dir.End.Set(values);
    keepOnDisk(dir.End.Size());
    values.ThisDisk = out.Disk();
    dir.End.Set(values);
    const std::string end = dir.End.Bytes(out.Offset());
    out.Write(end.data(), end.size(), DS_NoWrite);
    out.Finish();
}

// ---------------------------------------------------------------------------
// Reading across volumes

namespace {

// The volumes of a span as one forward stream. A read that comes up short at the
// end of a volume continues on the next one (asking for its disk on a removable
// drive), so records cut between volumes are read whole.
class TSpanReader : public platform::TStream {
public:
    TSpanReader(TMarlin& owner, const std::string& last)
        : owner_(owner), last_(last), removable_(IsRemovable(last)),
          root_(platform::DriveRoot(FolderOf(last))) {}

    // Opens the last volume and reads its end record.
    TEndRecord OpenLast();
    // Goes to a disk (forward only) and an offset on it (forward only on the disk
    // read now); 11026 when the place lies behind.
    void SeekTo(uint32_t disk, int64_t offset);

    int64_t Read(void* buffer, int64_t n) override;
    int64_t Write(const void*, int64_t) override { return -1; }
    int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
        return origin == platform::SeekOrigin::Current && offset == 0 ? position_ : -1;
    }
    uint32_t LastDisk() const { return lastDisk_; }
    // Closes the volume read now, so that any disk may be asked for next.
    void Restart() {
        file_.Close();
        disk_ = 0, position_ = 0;
    }

private:
    std::string VolumePath(uint32_t disk) const;
    void OpenDisk(uint32_t disk);
    void AskForDisk(uint32_t disk);

    TMarlin& owner_;
    std::string last_;
    bool removable_;
    std::string root_;
    platform::TFileStream file_;
    uint32_t disk_ = 0, lastDisk_ = 0;
    int64_t position_ = 0;
};

// Our names (NAME003.EXT), else Info-ZIP's (NAME.z01 ... NAME.zip).
std::string TSpanReader::VolumePath(uint32_t disk) const {
    if (removable_ || disk == lastDisk_) return last_;
    if (VolumeNumberOf(last_) > 0) {
        const fs::path p(last_);
        const std::string stem = p.stem().string();
        return NumberedVolume(
            (p.parent_path() / (stem.substr(0, stem.size() - 3) + p.extension().string())).string(),
            disk + 1);
    }
    char extension[8];
    std::snprintf(extension, sizeof extension, ".z%02d", disk + 1);
    return fs::path(last_).replace_extension(extension).string();
}

void TSpanReader::AskForDisk(uint32_t disk) {
    platform::VolumeInfo info;
    const auto volume = static_cast<int32_t>(disk + 1);
    const std::string text = InsertVolumeText(volume, static_cast<int32_t>(lastDisk_ + 1)) +
                             EMarlin(DS_InDrive, root_, true).what();
    while (!platform::GetVolumeInfo(root_, info) || vro::SpanDiskNumber(info.Label) != volume) {
        if (owner_.Unattended) throw EMarlin(DS_NoUnattSpan, true);
        if (!platform::AskForDisk(text)) throw EMarlin(DS_Canceled, false);
    }
}

void TSpanReader::OpenDisk(uint32_t disk) {
    file_.Close();
    if (removable_) AskForDisk(disk);
    if (!file_.Open(VolumePath(disk), platform::FileMode::Read)) throw EMarlin(DS_FileOpen, true);
    disk_ = disk;
    position_ = 0;
}

TEndRecord TSpanReader::OpenLast() {
    if (!file_.Open(last_, platform::FileMode::Read)) throw EMarlin(DS_NoInFile, true);
    int64_t end = -1;
    try {
        end = FindEndRecordPosition(file_);
    } catch (const EMarlin&) {
        platform::VolumeInfo info;
        const int32_t number = removable_ && platform::GetVolumeInfo(root_, info)
                                   ? vro::SpanDiskNumber(info.Label)
                                   : VolumeNumberOf(last_);
        if (number == 1) throw EMarlin(DS_FirstInSet, true);
        if (number > 1) throw EMarlin(DS_NotLastInSet, number, true);
        throw;
    }
    TEndRecord record = ReadEndRecords(file_, end).Record;
    lastDisk_ = record.ThisDisk();
    Restart();
    return record;
}

void TSpanReader::SeekTo(uint32_t disk, int64_t offset) {
    if (disk < disk_ || (disk == disk_ && offset < position_)) throw EMarlin(DS_EntryLost, true);
    if (disk > disk_ || !file_.IsOpen()) OpenDisk(disk);
    if (file_.Seek(offset, platform::SeekOrigin::Begin) != offset)
        throw EMarlin(DS_FailedSeek, true);
    position_ = offset;
}

int64_t TSpanReader::Read(void* buffer, int64_t n) {
    auto p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < n) {
        const int64_t got = file_.IsOpen() ? file_.Read(p + done, n - done) : 0;
        if (got < 0) return -1;
        done += got, position_ += got;
        if (done == n) break;
        if (disk_ >= lastDisk_) break;
        OpenDisk(disk_ + 1);
    }
    return done;
}

} // namespace

int32_t TMarlin::ReadSpan(const std::string& InFileName, std::string& OutFilePath) {
    if (extractBusy_) return 0;
    TBusyMark busy(extractBusy_);
    const int32_t result = RunMaintenance([&] { ReadSpanTo(InFileName, OutFilePath); });
    if (result != 0) OutFilePath.clear();
    return result;
}

namespace {

// The output: a new "zip….zip" in a folder (claimed now, empty), or the given
// name with ".zip".
struct TJoinedName {
    std::string Path;
    bool Claimed = false;
};

TJoinedName JoinedName(const std::string& target) {
    if (platform::DirectoryExists(target) || target.ends_with('/')) {
        std::string path = (fs::path(target) / "zipXXXXXX.zip").string();
        const int fd = ::mkstemps(path.data(), 4);
        if (fd < 0) throw EMarlin(DS_NoTempFile, true);
        ::close(fd);
        return {path, true};
    }
    return {fs::path(target).replace_extension(".zip").string(), false};
}

} // namespace

void TMarlin::ReadSpanTo(const std::string& source, std::string& target) {
    if (!platform::FileExists(source)) throw EMarlin(DS_NoInFile, true);
    const TJoinedName joined = JoinedName(target);
    const std::string& output = joined.Path;
    const TAtExit dropClaim([&] {
        if (joined.Claimed && target != output) ::unlink(output.c_str());
    });
    uint32_t sourceDate = 0;
    platform::FileDosDateTime(source, sourceDate);

    TSpanReader in(*this, source);
    TEndRecord end = in.OpenLast();
    lastDiskNumber_ = end.ThisDisk();
    std::vector<TCentralRecord> entries;
    in.SeekTo(end.CentralDisk(), static_cast<int64_t>(end.CentralOffset()));
    for (uint64_t i = 0; i < end.TotalEntries(); ++i)
        entries.push_back(ReadCentralRecord(in));

    // Written beside the output and put in its place at the end: an existing
    // file of that name stays whole until the joined archive is complete.
    const fs::path folder = fs::path(output).parent_path();
    std::string temp = ((folder.empty() ? "." : folder) / ".brnd-XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw EMarlin(DS_NoOutFile, true);
    ::close(fd);
    const TAtExit removeTemp([&temp] { ::unlink(temp.c_str()); });
    platform::TFileStream file(temp, platform::FileMode::Create);
    if (!file.IsOpen()) throw EMarlin(DS_NoOutFile, true);
    TFileOutput out(file);

    const TAtExit batchEnd([this] { Progress(pgBatchEnd, {}, 0); });
    in.Restart();
    in.SeekTo(0, 0);
    uint8_t signature[4];
    if (in.Read(signature, 4) != 4 || vro::GetLE32(signature) != vro::kZipSpanSig)
        throw EMarlin(DS_ExtWrongSig, true);
    Progress(pgFileCount, {}, static_cast<int64_t>(entries.size()));
    const auto bytesDone = [this](int32_t n) { Progress(pgBytesDone, {}, n); };
    for (size_t i : FileOrder(entries)) {
        TCentralRecord& central = entries[i];
        in.SeekTo(central.DiskStart(), static_cast<int64_t>(central.LocalOffset()));
        const TLocalEntry local = ReadLocalEntry(in);
        if (OnMessage) OnMessage(*this, 0, LoadZipStr(ZS_CopyingMsg) + local.Name);
        Progress(pgFileStart, local.Name, local.HeaderSize() + central.PackedSize());
        central.SetDiskStart(0);
        central.SetLocalOffset(static_cast<uint64_t>(out.Offset()));
        WriteLocalEntry(in, local, central, out, DS_LOHBadWrite, bytesDone);
    }
    WriteDirectory(entries, end, out, DS_CEHBadWrite, DS_EOCBadWrite);
    if (!file.Close()) throw EMarlin(DS_NoWrite, true);
    platform::SetFileDosDateTime(temp, sourceDate);
    if (!joined.Claimed) DeleteAsHowToDelete(output);
    if (::rename(temp.c_str(), output.c_str()) != 0) throw EMarlin(DS_NoOutFile, true);
    target = output;
}

} // namespace zipservice
