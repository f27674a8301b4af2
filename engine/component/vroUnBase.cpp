/*
 * Drives extract and test runs for the reading components. Run resets the run state and hands
 * OpenRun and ExtractEntries to RunGuarded, together with CloseRun. A scan pass gathers matching
 * entries through SelectEntry. Each entry then goes through BeginEntry (the host callbacks),
 * WriteEntry (output stream, decoder, file stamping) and ReportEnd. DoWriteBlock counts the bytes
 * produced, and the readers flag short input, so SizesMet can check both against the sizes set by
 * DeclareEntrySizes.
 */
#include "engine/component/vroUnBase.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/base/vroDates.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroMasks.h"
#include "engine/base/vroOutputName.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

namespace {

// Stored, uncompressed data is copied in chunks of this many bytes.
constexpr int64_t kChunkSize = 32768;
// When an entry's attributes are exactly this archive bit, FinishEntry leaves the new file's
// attributes as they are.
constexpr uint32_t kArchiveBitOnly = 0x20;

// Takes every byte and keeps none: the output of a test run.
class TDiscardStream : public platform::TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Every write reports its full count, so WriteBlock never sees a short write during a test.
    int64_t Write(const void*, int64_t n) override { return n; }
    int64_t Seek(int64_t, platform::SeekOrigin) override { return 0; }
};

} // namespace

TUnBase::TUnBase() = default;
TUnBase::~TUnBase() = default;

void TUnBase::SetExtractDir(const std::string& value) {
    std::string dir = value;
    if (dir.empty()) {
        // An empty directory means the archive's own folder, or the current directory when the
        // path has no folder.
        const std::filesystem::path archive(ArchiveFile());
        dir = archive.has_parent_path() ? archive.parent_path().string()
                                        : platform::CurrentDirectory();
    }
    // The trailing slash lets stored names be appended directly.
    if (!dir.ends_with('/')) dir += '/';
    ExtractDir = dir;
}

bool TUnBase::Extract() {
    return Run(false);
}
bool TUnBase::Test() {
    return Run(true);
}

// ---------------------------------------------------------------------------
// The run

void TUnBase::OpenRun() {
    if (ArchiveFile().empty()) RaiseError(E_FILENOTFOUND);
    if (!IsExtractable(ArcType()) || ArcType() == atUnsupported)
        RaiseError(E_INVALIDARCTYPE, ArchiveFile());
    // opened_ records that this run opened ArcFile, so CloseRun closes only what it opened.
    if (OpensArchive()) {
        if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read))
            RaiseError(E_FOPEN, ArchiveFile());
        opened_ = true;
        // ArchiveSize is replaced by the actual size of the opened file.
        ArchiveSize = ArcFile.Size();
    }
    if (OnActivate) OnActivate(*this);
    // The timer starts only when a handler will read it; Stop does nothing otherwise.
    if (OnElapsedTime) Timer().Start();
}

bool TUnBase::Run(bool testing) {
    testing_ = testing;
    opened_ = false;
    BeginRun();
    const bool completed = RunGuarded(
        [this, testing] {
            OpenRun();
            RecNum = 0;
            MaxFileDate = 0;
            ArchiveTotal = ArchiveUnpackedTotal = ArchiveRemaining = EntryRemaining = 0;
            // The walk starts at the offset detection found.
            ReadPosition = StartOffset;
            Password.clear();
            // The notify setting's ordinal n gives steps of 5*(n+1) percent: ordinal 0 gives 5%
            // and ordinal 1 gives 10%.
            stepPercent_ = 5 * (static_cast<int>(ProgressNotify) + 1);
            if (CpuType == cpt80486) CpuType = cptAuto;
            OutputName.clear();
            // Test runs may leave ExtractDir empty; extraction falls back to the default folder.
            if (ExtractDir.empty() && !testing) SetExtractDir({});
            // This snapshot is the root that CreateOutputFile's link check works below.
            extractRoot_ = ExtractDir;
            ProgressByFile = ProgressByArchive = 0;
            Progress();
            SelectedEntries.clear();
            ExtractEntries();
        },
        [this] { CloseRun(); });
    return completed;
}

void TUnBase::CloseRun() {
    ProgressByFile = ProgressByArchive = 0;
    Progress();
    Timer().Stop();
    if (OnElapsedTime) OnElapsedTime(*this, Timer().ElapsedTime());
    if (OnDeactivate) OnDeactivate(*this);
    SelectedEntries.clear();
    SelectedEntries.shrink_to_fit();
    output_.reset();
    InstallCipher(nullptr); // no cipher outlives the run that installed it
    if (opened_) ArcFile.Close();
    opened_ = false;
}

// ---------------------------------------------------------------------------
// Scan pass

bool TUnBase::SelectEntry(const std::string& name, const TSelectedEntry& entry,
                          uint32_t dosDateTime) {
    // Masks hold no folders (their setter strips them), so they meet the name part.
    if (!SpecMatch(name, true)) return false;
    // The entry is copied and its Name is replaced by the name that matched.
    SelectedEntries.push_back(entry);
    SelectedEntries.back().Name = name;
    ArchiveTotal += entry.PackedSize;
    ArchiveUnpackedTotal += entry.UnpackedSize;
    // The newest date is what daMaxFileDate later stamps on every file.
    MaxFileDate = std::max(MaxFileDate, dosDateTime);
    // A single plain name (no "*") asks for one entry: the first match ends the scan.
    return FileSpec().size() == 1 && FileSpec()[0].find('*') == std::string::npos;
}

// ---------------------------------------------------------------------------
// Extraction pass steps

void TUnBase::BuildOutputName(const std::string& storedName) {
    OutputName.clear();
    // An empty stored name leaves OutputName empty, which CreateOutputFile refuses.
    if (storedName.empty()) return;
    if (ExtractDir.empty()) SetExtractDir({});
    const TOutputPath out = SafeOutputPath(ExtractDir, storedName, UseStoredDirs);
    if (out.ClimbedOut)
        ReportError(E_INVALIDFILENAME, storedName, "\"..\" leaving the folder was removed");
    OutputName = out.Path;
}

bool TUnBase::BeginEntry(std::string& storedName, TDateTime date) {
    // Sizes left from the previous entry are cleared; the decoder may declare new ones later.
    DeclareEntrySizes(-1, -1);
    bool extract = true;
    // A test run writes nothing, so what lies at the output name does not matter
    // (and asking the file system costs a lookup per entry).
    if (!testing_ && OnFileExists &&
        (platform::FileExists(OutputName) || platform::DirectoryExists(OutputName)))
        OnFileExists(*this, OutputName, date, extract);
    if (!extract) return false;
    // RecNum counts entries that passed the exists check, even when OnBegin then skips one.
    ++RecNum;
    // Tests announce the stored name and extraction announces the output path; a rename by the
    // callbacks is written back to whichever was announced.
    std::string announced = testing_ ? storedName : OutputName;
    if (OnBegin) OnBegin(*this, announced, RecNum, extract);
    if (extract && !testing_ && OnRenameCompressedFile) OnRenameCompressedFile(*this, announced);
    if (!extract) return false;
    if (testing_)
        storedName = announced;
    else
        OutputName = announced;
    return true;
}

bool TUnBase::CreateOutputFile(const std::string& storedName) {
    output_.reset();
    if (testing_) {
        output_ = std::make_unique<TDiscardStream>();
        return true;
    }
    // A name ending in "/" is a folder entry. Returning false makes WriteEntry report E_FOPEN.
    if (OutputName.empty() || OutputName.ends_with('/')) return false;
    // Never write through a link an earlier entry (or anyone) left below the folder.
    if (!extractRoot_.empty() && !NoLinksBelow(extractRoot_, OutputName)) {
        ReportError(E_FOPEN, storedName, "a symbolic link is in the way");
        return false;
    }
    const uint32_t attr = platform::FileAttributes(OutputName);
    if (attr != platform::kNoAttributes) {
        // Existing hidden, system and directory paths are never overwritten. A read-only file gets
        // its bit cleared first.
        if (attr & (platform::faHidden | platform::faSysFile | platform::faDirectory)) return false;
        if ((attr & platform::faReadOnly) &&
            !platform::SetFileAttributes(OutputName, attr & ~platform::faReadOnly))
            return false;
    }
    const std::string folder = std::filesystem::path(OutputName).parent_path().string();
    if (folder.empty()) RaiseError(E_UNABLETOCREATEDIR, storedName);
    if (!platform::DirectoryExists(folder)) ForceDirectories(folder);

    auto file = std::make_unique<platform::TFileStream>();
    // At most two attempts: if opening fails on a read-only file, the bit is cleared and opening
    // is tried once more. Any other failure stops at once.
    for (int attempt = 0; attempt < 2 && !file->IsOpen(); ++attempt) {
        if (!file->Open(OutputName, platform::FileMode::Create)) {
            const uint32_t now = platform::FileAttributes(OutputName);
            if (now == platform::kNoAttributes || !(now & platform::faReadOnly)) break;
            platform::SetFileAttributes(OutputName, now & ~platform::faReadOnly);
        }
    }
    if (!file->IsOpen()) return false;
    output_ = std::move(file);
    return true;
}

platform::TStream& TUnBase::Output() {
    // When no output was created, writes go to a discard stream instead of failing.
    if (!output_) output_ = std::make_unique<TDiscardStream>();
    return *output_;
}

void TUnBase::FinishEntry(uint32_t attributes, uint32_t dosDateTime) {
    if (testing_ || !output_) return;
    // The file is closed before stamping, so no later write changes its date.
    auto* file = dynamic_cast<platform::TFileStream*>(output_.get());
    if (file) file->Close();
    output_.reset();
    uint32_t stamp = dosDateTime;
    // The stamp is the entry's own date, the current time (daSysDate) or the newest date found in
    // the scan (daMaxFileDate).
    if (DateAttribute == daSysDate)
        stamp = platform::UnixToDosDateTime(std::time(nullptr));
    else if (DateAttribute == daMaxFileDate)
        stamp = MaxFileDate;
    platform::SetFileDosDateTime(OutputName, stamp);
    if (RestoreFileAttr && attributes != kArchiveBitOnly)
        platform::SetFileAttributes(OutputName, attributes);
}

void TUnBase::DeclareEntrySizes(int64_t packed, int64_t unpacked) {
    // A value of -1 means "not declared", and SizesMet then skips that check.
    declaredPacked_ = packed;
    declaredUnpacked_ = unpacked;
    producedBytes_ = 0;
    inputRanOut_ = false;
}

bool TUnBase::SizesMet(const std::string& fn) {
    // Running out of input matters only when a packed size was declared.
    if (declaredPacked_ >= 0 && inputRanOut_) {
        ReportError(E_FREAD, fn, "the entry's data runs past the end of the archive");
        return false;
    }
    // Example: the header declares 1000 bytes and the decoder produced 998; the entry is reported
    // as a CRC error with both numbers.
    if (declaredUnpacked_ >= 0 && producedBytes_ != declaredUnpacked_) {
        ReportError(E_CRCERROR, fn,
                    std::to_string(producedBytes_) + " bytes decoded, the header declares " +
                        std::to_string(declaredUnpacked_));
        return false;
    }
    return true;
}

void TUnBase::ReportEnd(bool crcPass, const std::string& storedName) {
    const std::string& fn = testing_ ? storedName : OutputName;
    // SizesMet runs only after a CRC pass, so a single entry is never reported twice.
    const bool sizesMet = !crcPass || SizesMet(fn); // a failed check is reported already
    DeclareEntrySizes(-1, -1);
    // Without OnEnd, only a CRC failure is reported here; a size failure was reported inside
    // SizesMet.
    if (OnEnd)
        OnEnd(*this, fn, crcPass && sizesMet);
    else if (!crcPass)
        ReportError(E_CRCERROR, fn);
}

void TUnBase::RaiseIfLzhFailed(TLzhResult result) {
    if (result == TLzhResult::BadHuffmanCode) RaiseError(E_BADHUFFMANCODE, OutputName);
    if (result == TLzhResult::Truncated)
        RaiseError(E_FREAD, OutputName, "the compressed data ends before the declared size");
    if (result == TLzhResult::OutputFailed) RaiseError(E_WRITE, OutputName);
}

int64_t TUnBase::DoWriteBlock(platform::TStream* file, platform::TStream* stream, bool addCrc,
                              int64_t count, TCrcKind crc, bool crypt, uint8_t* buffer) {
    // Bytes are counted before forwarding, in test runs too, because the discard stream also goes
    // through here.
    producedBytes_ += count;
    return TZipCommon::DoWriteBlock(file, stream, addCrc, count, crc, crypt, buffer);
}

void TUnBase::WriteEntry(const std::string& storedName, uint32_t attributes, uint32_t dosDateTime,
                         const std::function<bool()>& decode) {
    bool passed = false;
    try {
        if (!CreateOutputFile(storedName)) RaiseError(E_FOPEN, OutputName);
        passed = decode();
    } catch (const ERunEnded&) {
        FinishEntry(attributes, dosDateTime);
        throw;
    } catch (const EVroError&) {
        passed = false;
    }
    FinishEntry(attributes, dosDateTime);
    ReportEnd(passed, storedName);
}

void TUnBase::CopyStored(bool decrypt, TCrcKind crc) {
    // The buffer is sized to the smaller of the entry and one chunk. An empty entry gets an empty
    // buffer, and the loop never runs.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(EntryRemaining, kChunkSize)));
    const int64_t size = EntryRemaining;
    while (EntryRemaining > 0) {
        const int64_t want = std::min(EntryRemaining, kChunkSize);
        const int64_t got = ReadBlock(&ArcFile, nullptr, want, crcNone, decrypt, chunk.data());
        // A short read flags inputRanOut_ for SizesMet; a read of zero or less ends the copy.
        if (got < want) inputRanOut_ = true;
        if (got <= 0) break;
        EntryRemaining -= got;
        ArchiveRemaining -= got;
        WriteBlock(&Output(), nullptr, true, got, crc, false, chunk.data());
        // With perByte false, both percentages are recomputed after every chunk.
        ProgressTick(size - EntryRemaining, size, false, ArchiveTotal);
        if (Cancel()) break;
    }
}

TCodecInput TUnBase::EntryInput(bool decrypt, int64_t entrySize) {
    return [this, decrypt, entrySize](uint8_t* buffer, size_t capacity) -> size_t {
        // Returning 0 tells the decoder the input has ended, on cancel as well as at the entry's
        // end.
        if (Cancel() || EntryRemaining <= 0) return 0;
        const int64_t want = std::min<int64_t>(EntryRemaining, static_cast<int64_t>(capacity));
        const int64_t got = ReadBlock(&ArcFile, nullptr, want, crcNone, decrypt, buffer);
        if (got < want) inputRanOut_ = true;
        if (got <= 0) return 0;
        EntryRemaining -= got;
        ArchiveRemaining -= got;
        ProgressPerByte(got, entrySize, ArchiveTotal);
        return static_cast<size_t>(got);
    };
}

// ---------------------------------------------------------------------------
// Progress

void TUnBase::StartEntryProgress(int64_t size, int64_t total) {
    EntryRemaining = size;
    // Example: size 1000 at 10% gives a step of 100. Size 5 gives 0, which is replaced by 5, so
    // the step is zero only for an empty entry.
    entryStep_ = size * stepPercent_ / 100;
    archiveStep_ = total * stepPercent_ / 100;
    if (entryStep_ == 0) entryStep_ = size;
    if (archiveStep_ == 0) archiveStep_ = total;
}

uint8_t TUnBase::Percent(int64_t part, int64_t whole) const {
    // A zero or negative whole yields 0 rather than dividing by zero.
    if (whole <= 0) return 0;
    const double p = std::round(100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return static_cast<uint8_t>(std::clamp(p, 0.0, 100.0));
}

void TUnBase::ProgressTick(int64_t done, int64_t size, bool perByte, int64_t total) {
    // Per-byte calls update a percentage only when the remaining count lands on a multiple of its
    // step.
    const bool fileStep = !perByte || (entryStep_ > 0 && EntryRemaining % entryStep_ == 0);
    const bool archiveStep = !perByte || (archiveStep_ > 0 && ArchiveRemaining % archiveStep_ == 0);
    if (fileStep) ProgressByFile = Percent(done, size);
    if (archiveStep) ProgressByArchive = Percent(total - ArchiveRemaining, total);
    if (fileStep || archiveStep) Progress();
}

// One tick per input byte recomputes the file percentage when EntryRemaining is a
// multiple of the entry step and the archive percentage when ArchiveRemaining is a
// multiple of the archive step. A chunk visits those points in the same order.
void TUnBase::ProgressPerByte(int64_t consumed, int64_t size, int64_t total) {
    // The end values are the remaining counts before this chunk. Example: EntryRemaining falls
    // from 250 to 130 with step 100. entryEnd is 250, the first hit is k=50 (remaining 200), and
    // the next hit at 150 lies beyond 120, so there is one update.
    const int64_t entryEnd = EntryRemaining + consumed, archiveEnd = ArchiveRemaining + consumed;
    // The first k in 1..consumed with (end - k) a multiple of step.
    auto firstHit = [](int64_t end, int64_t step) {
        // A zero step never hits.
        if (step <= 0) return INT64_MAX;
        const int64_t r = end % step;
        // When end is already a multiple of step, the next multiple is a whole step later, because
        // k starts at 1.
        return r == 0 ? step : r;
    };
    int64_t nextEntry = firstHit(entryEnd, entryStep_),
            nextArchive = firstHit(archiveEnd, archiveStep_);
    while (std::min(nextEntry, nextArchive) <= consumed) {
        const int64_t k = std::min(nextEntry, nextArchive);
        // Both steps can fall on the same byte; a single Progress call then reports both.
        if (nextEntry == k) {
            ProgressByFile = Percent(size - (entryEnd - k), size);
            nextEntry += entryStep_;
        }
        if (nextArchive == k) {
            ProgressByArchive = Percent(total - (archiveEnd - k), total);
            nextArchive += archiveStep_;
        }
        Progress();
    }
}

} // namespace vro
