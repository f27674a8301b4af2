/*
 * Builds, updates or trims an archive by writing a complete new copy to a temporary file and
 * renaming it over the old one, so the old archive stays whole until the last step. Compress
 * starts a run and hands DoCompress to RunGuarded, with CloseRun as the step that always follows.
 * For a write run, RunSteps reads the old directory into Headers and indexes it by lower-cased
 * stored name in byName_, then either drops matching entries or gathers files from paths_ into
 * Headers and sources_. RebuildArchive then copies kept entries and compresses the rest into out_,
 * and ReplaceArchive does the rename. Writers that make one output per source use
 * AcceptExistingOutput and WriteReplacing, which follow the same temporary-file-then-rename
 * pattern.
 */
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
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

namespace fs = std::filesystem;

namespace {

// Block size for copying, reading and encoding; CopyEntry allocates no more than an entry's own
// length when that is smaller.
constexpr int64_t kChunkSize = 32768;

std::string Lower(const std::string& s) {
    return LowerCase(s);
}

// The file-name part of a host path's extension check ("a.b/c" has none).
bool HasExtension(const std::string& path) {
    return fs::path(path).filename().has_extension();
}

// A new empty file in a folder; its name starts with "." so no gathering run
// takes it for a source. Empty when it cannot be made.
std::string MakeTempIn(fs::path dir) {
    // A target with no folder part, such as "a.zip", has an empty parent_path; the current folder
    // is used then.
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / ".vro-XXXXXX").string();
    // mkstemp replaces the six X characters in place and creates the file exclusively, which is
    // why pattern must be a writable copy.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

// A new empty file beside target: same folder, so the final rename is atomic and
// never crosses file systems.
std::string MakeTempBeside(const std::string& target) {
    return MakeTempIn(fs::path(target).parent_path());
}

// The new archive gets the old one's permissions, or those a new file would get.
void CopyPermissions(const std::string& from, const std::string& to) {
    // Only the permission bits (07777) of the old archive are copied, not the file type. For
    // example, an old archive with mode 0640 gives the new one 0640.
    struct stat st {};
    mode_t mode;
    if (::stat(from.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask has no read-only form, so it is set to 0 and restored at once. With a umask of
        // 022, a new archive gets 0666 & ~022 = 0644 instead of the 0600 that mkstemp gave.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(to.c_str(), mode);
}

void RemoveQuietly(const std::string& path) {
    // The error_code overload never throws; a missing file or a failed removal is simply ignored.
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

} // namespace

TCompBase::TCompBase(TArcType type, std::string defaultExt,
                     std::initializer_list<TCompressMethod> allowed, TCompressMethod method)
    : ownType_(type), ownDefaultExt_(defaultExt), defaultExt_(std::move(defaultExt)),
      allowed_(allowed), method_(method) {
    // The component writes only its own format, so the archive type starts as, and keeps returning
    // to, ownType_.
    arcType_ = type;
}

TCompBase::~TCompBase() = default;

// ---------------------------------------------------------------------------
// Properties

void TCompBase::SetArchiveFile(const std::string& value) {
    // An empty name goes to the base setter unchanged; no default extension is added.
    if (value.empty()) {
        TvroMain::SetArchiveFile(value);
        arcType_ = ownType_;
        return;
    }
    // Only a name with no extension gets one. With defaultExt_ ".abc", "backup" becomes
    // "backup.abc", while "backup.tar" is left as it is.
    archiveFile_ = HasExtension(value) ? value : value + defaultExt_;
    arcType_ = ownType_;
}

void TCompBase::SetArcType(TArcType) {
    // The requested type is ignored. The call only restores the component's own type and adds the
    // default extension to a bare archive name.
    arcType_ = ownType_;
    if (!archiveFile_.empty() && !HasExtension(archiveFile_)) archiveFile_ += defaultExt_;
}

void TCompBase::SetFileSpec(std::vector<std::string> list) {
    // Items are kept whole, as paths or masks that GatherItem resolves against DefaultDir, or that
    // DeleteSpecMatch compares with stored names.
    std::erase_if(list, [](const std::string& item) { return item.empty(); });
    paths_ = std::move(list);
}

void TCompBase::SetDeflateType(TDeflateType value) {
    deflateType_ = value;
    // Each preset sets a level: F gives 2, N gives 7, X gives 9. dtDeflateS keeps whatever level_
    // already holds.
    switch (value) {
    case dtDeflateF: level_ = 2; break;
    case dtDeflateN: level_ = 7; break;
    case dtDeflateX: level_ = 9; break;
    case dtDeflateS: break;
    }
}

void TCompBase::SetLevel(int level) {
    // A level of 0 or below switches to storing. A positive level while storing switches back to
    // deflate. Both switches go through SetCompressMethod, so they happen only when that method is
    // in allowed_.
    if (level <= 0)
        SetCompressMethod(cmStore);
    else if (method_ == cmStore)
        SetCompressMethod(cmDeflate);
    // The kept level is always between 1 and 9. For example, 0 is stored as 1 (with the method set
    // to store) and 12 is stored as 9.
    level_ = std::clamp(level, 1, 9);
}

void TCompBase::SetExcludeSpec(std::vector<std::string> list) {
    std::erase_if(list, [](const std::string& item) { return item.empty(); });
    // Masks are turned to backslashes so they compare with stored names, which StoredNameOf always
    // writes with backslashes.
    for (std::string& item : list)
        item = ToBackslashes(item);
    excludes_ = std::move(list);
}

void TCompBase::SetCompressMethod(TCompressMethod value) {
    // A method the component does not list in allowed_ is ignored without notice.
    if (std::find(allowed_.begin(), allowed_.end(), value) != allowed_.end()) method_ = value;
}

void TCompBase::SetDefaultExt(const std::string& value) {
    // The old extension is kept so that an archive name still carrying it can be switched to the
    // new one.
    const std::string previous = defaultExt_;
    if (value.empty() || value == ".") {
        defaultExt_ = ownDefaultExt_;
    } else {
        // A dot is added if missing, then the result is cut to four characters and lower-cased.
        // For example, "TARGZ" becomes ".TARGZ", then ".TAR", then ".tar".
        std::string ext = value.front() == '.' ? value : "." + value;
        defaultExt_ = Lower(ext.substr(0, 4));
    }
    // The archive name is adjusted to the new extension. A bare name gets it added. A name whose
    // extension equals the previous default (ignoring case) has it swapped, so "data.ABC" with
    // previous ".abc" and new ".xyz" becomes "data.xyz". Any other extension is left alone.
    if (archiveFile_.empty()) return;
    fs::path path(archiveFile_);
    if (!path.filename().has_extension())
        archiveFile_ += defaultExt_;
    else if (Lower(path.extension().string()) == Lower(previous))
        archiveFile_ = path.replace_extension(defaultExt_).string();
}

std::string TCompBase::DefaultDir() {
    // Filled on first use with the current folder plus a trailing separator.
    if (defaultDir_.empty()) defaultDir_ = platform::CurrentDirectory() + "/";
    return defaultDir_;
}

void TCompBase::SetDefaultDir(const std::string& value) {
    std::string dir = value;
    // Trims spaces and tabs from both ends. An all-blank value is emptied by the first erase,
    // since find_first_not_of returns npos. The second erase then works on an empty string,
    // because npos + 1 wraps to 0.
    dir.erase(0, dir.find_first_not_of(" \t"));
    dir.erase(dir.find_last_not_of(" \t") + 1);
    // A blank value or a missing folder falls back to the current folder without any error.
    if (dir.empty() || !platform::DirectoryExists(dir)) dir = platform::CurrentDirectory();
    // The trailing separator matters: GatherItem relies on it to recover the folder through
    // parent_path.
    if (!dir.ends_with('/')) dir += '/';
    defaultDir_ = dir;
}

// ---------------------------------------------------------------------------
// Names

std::string TCompBase::StoredNameOf(const std::string& path, const std::string& startDir) const {
    const fs::path p(path);
    std::string stored;
    // For example, with path "/data/src/x/a.c" and startDir "/data/src": sdNone gives "a.c",
    // sdRelative gives "x\a.c", and sdRelativeStoreStart gives "src\x\a.c". The absolute modes
    // give "data\src\x\a.c".
    switch (StoredDirNames) {
    case sdNone: stored = p.filename().string(); break;
    // Archives hold no absolute names (readers strip them anyway), and this host
    // has no drive letters: both absolute modes keep the path below the root.
    case sdAbsolute:
    case sdAbsoluteNoDrv: stored = p.relative_path().string(); break;
    case sdRelative: stored = p.lexically_relative(startDir).string(); break;
    case sdRelativeStoreStart: {
        const fs::path start(startDir);
        // For a start of "/" there is no relative path, so the root itself is the base and is not
        // replaced by its parent.
        const fs::path base = start.has_relative_path() ? start.parent_path() : start;
        stored = p.lexically_relative(base).string();
        break;
    }
    }
    // A path outside the start folder (a result starting with "..") or an empty result falls back
    // to the bare file name.
    if (stored.empty() || stored.starts_with("..")) stored = p.filename().string();
    return ToBackslashes(stored);
}

// An entry is deleted when its stored name matches any paths_ item, once the item is turned to
// backslashes.
bool TCompBase::DeleteSpecMatch(const std::string& storedName) const {
    return std::any_of(paths_.begin(), paths_.end(), [&](const std::string& mask) {
        return WildcardMatch(ToBackslashes(mask), storedName, false);
    });
}

bool TCompBase::BeginEntry(std::string& fn, int32_t recNum) {
    // extract is preset to true, so without an OnBegin handler every entry is taken. Only an
    // accepted entry is offered to OnRenameCompressedFile, which may change fn in place. The
    // caller gets back the possibly renamed name.
    bool extract = true;
    if (OnBegin) OnBegin(*this, fn, recNum, extract);
    if (extract && OnRenameCompressedFile) OnRenameCompressedFile(*this, fn);
    return extract;
}

uint32_t TCompBase::EntryDate(uint32_t fileDate) const {
    // The entry's date is one of three: the current time converted to DOS form, the latest date
    // among gathered files, or the file's own date.
    switch (DateAttribute) {
    case daSysDate: return platform::UnixToDosDateTime(std::time(nullptr));
    case daMaxFileDate: return MaxFileDate;
    case daFileDate: break;
    }
    return fileDate;
}

// ---------------------------------------------------------------------------
// Progress and copying

void TCompBase::FileProgress(int64_t done, int64_t size) {
    // A whole of 0 or less counts as 100%, so empty files show as done. The result is capped at
    // 100; for example, 16384 of 32768 gives 50.
    const auto percent = [](int64_t part, int64_t whole) -> uint8_t {
        return whole <= 0 ? 100 : static_cast<uint8_t>(std::min<int64_t>(100, part * 100 / whole));
    };
    const uint8_t file = percent(done, size);
    // Archive progress adds the bytes of earlier entries (archiveDone_) to this entry's bytes,
    // over ArchiveTotal.
    const uint8_t archive = percent(archiveDone_ + done, ArchiveTotal);
    const int32_t step = ProgressStep();
    // 255 means nothing has been reported yet, so the first call always reports. After that, a
    // report happens only when a percentage crosses a step boundary. With a step of 10, going from
    // 43 to 47 is silent, while going from 47 to 51 reports.
    const bool fileStep = lastFilePercent_ == 255 || file / step != lastFilePercent_ / step;
    const bool archiveStep =
        lastArchivePercent_ == 255 || archive / step != lastArchivePercent_ / step;
    if (!fileStep && !archiveStep) return;
    lastFilePercent_ = ProgressByFile = file;
    lastArchivePercent_ = ProgressByArchive = archive;
    Progress();
}

std::unique_ptr<platform::TFileStream> TCompBase::OpenSource(const THeadObject& head) {
    auto source = std::make_unique<platform::TFileStream>(head.Path, platform::FileMode::Read);
    // The E_FOPEN raised here is one of the two codes RebuildArchive survives: the entry is then
    // skipped, or the old entry is kept.
    if (!source->IsOpen()) RaiseError(E_FOPEN, head.Path);
    return source;
}

std::unique_ptr<platform::TFileStream> TCompBase::BeginSource(THeadObject& head) {
    // The source is opened before the host is asked, so an unreadable file fails before OnBegin
    // fires. A declined entry returns nullptr, and the unique_ptr closes the file.
    std::unique_ptr<platform::TFileStream> source = OpenSource(head);
    std::string fn = head.StoredName;
    if (!BeginEntry(fn, FileNum)) return nullptr;
    head.StoredName = fn;
    EntryInfo.FileName = fn;
    return source;
}

int64_t TCompBase::StoreInstead(int64_t dataStart, platform::TStream& source,
                                const std::string& path,
                                const std::function<int64_t()>& writeStored) {
    // Both streams are rewound so a stored copy can overwrite a compressed attempt. The output is
    // then cut at the stored end, so no bytes of a longer attempt remain.
    if (Out().Seek(dataStart, platform::SeekOrigin::Begin) != dataStart ||
        source.Seek(0, platform::SeekOrigin::Begin) != 0)
        RaiseError(E_SEEK, path);
    const int64_t stored = writeStored();
    CutOutput(dataStart + stored);
    return stored;
}

void TCompBase::RewriteAt(int64_t at, const void* bytes, size_t n, const std::string& fn) {
    // The end position is remembered so that patching bytes written earlier (at at) does not
    // disturb where later writes continue. The patch takes no CRC and no cipher.
    const int64_t end = Out().Position();
    if (Out().Seek(at, platform::SeekOrigin::Begin) != at) RaiseError(E_SEEK, fn);
    WriteBlock(&Out(), nullptr, false, static_cast<int64_t>(n), crcNone, false,
               static_cast<uint8_t*>(const_cast<void*>(bytes)));
    if (Out().Seek(end, platform::SeekOrigin::Begin) != end) RaiseError(E_SEEK, fn);
}

int64_t TCompBase::CopySource(platform::TStream& source, int64_t size, bool encrypt, TCrcKind crc) {
    std::vector<uint8_t> chunk(kChunkSize);
    int64_t done = 0;
    for (;;) {
        // Reads carry no CRC. The CRC of kind crc is taken on the write side instead, with addCrc
        // set to true in EncryptBlock.
        const int64_t got = ReadBlock(&source, nullptr, kChunkSize, crcNone, false, chunk.data());
        if (got < 0) RaiseError(E_FREAD);
        // The loop ends on the first empty read, not after size bytes, so a file that grew or
        // shrank is copied as it now is.
        if (got == 0) break;
        EncryptBlock(&Out(), nullptr, true, got, crc, encrypt, chunk.data());
        done += got;
        FileProgress(done, size);
        // Cancel is checked after each chunk, so an abort takes effect within one chunk.
        if (Cancel()) RaiseError(E_USERABORT);
    }
    // SourceBytes records the bytes actually read, which can differ from the gathered size.
    SourceBytes = done;
    return done;
}

int64_t TCompBase::DeflateSource(platform::TStream& source, int64_t size, bool encrypt) {
    const int64_t written = EncodeSource(source, size, crc32, encrypt,
                                         [this](const TCodecInput& in, const TCodecOutput& out) {
                                             // Deflate runs at level_; its false result stops the
                                             // encoder, and EncodeSource then returns -1.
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
    // failure holds the first error. After it, input reports end of data and output refuses, so
    // the encoder stops without an exception passing through it.
    std::optional<EVroError> failure;
    int64_t read = 0, written = 0;
    std::vector<uint8_t> copy;
    const TCodecInput input = [&](uint8_t* buffer, size_t capacity) -> size_t {
        if (failure) return 0;
        // However much room the encoder offers, at most one chunk is read per call.
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(capacity), kChunkSize);
        // The CRC is taken here as the source is read, so the output side writes with crcNone.
        const int64_t got = ReadBlock(&source, nullptr, want, crc, false, buffer);
        if (got < 0) {
            failure = EVroError(E_FREAD, EntryInfo.FileName);
            return 0;
        }
        read += got;
        FileProgress(read, size);
        // A cancel is recorded but the chunk just read is still handed over; the next call returns
        // 0.
        if (Cancel()) failure = EVroError(E_USERABORT);
        return static_cast<size_t>(got);
    };
    const TCodecOutput output = [&](const uint8_t* data, size_t n) {
        if (failure) return false;
        // EncryptBlock enciphers in place, while the encoder's data is const, so each piece is
        // copied first.
        copy.assign(data, data + n);
        try {
            EncryptBlock(&Out(), nullptr, false, static_cast<int64_t>(n), crcNone, encrypt,
                         copy.data());
        } catch (const EVroError& e) {
            // A write error was already reported through OnError when RaiseError threw it, so it
            // is only kept here.
            failure = e;
            return false;
        }
        written += static_cast<int64_t>(n);
        return true;
    };
    const bool done = encoder(input, output);
    if (failure) {
        // Read errors and aborts were only recorded, never raised, so they are raised now to be
        // reported. A write error is rethrown as it is, so it is not reported twice.
        if (failure->Code == E_FREAD || failure->Code == E_USERABORT)
            RaiseError(failure->Code, failure->FileName);
        throw *failure; // a write error, reported when it was raised
    }
    SourceBytes = read;
    // An encoder that returns false without a recorded failure gives -1.
    return done ? written : -1;
}

int64_t TCompBase::WriteEntryData(platform::TStream& source, int64_t size, bool encrypt,
                                  const std::function<int64_t()>& writeData) {
    int64_t header = 0;
    uint32_t firstCrc = 0;
    // Encryption needs the file's CRC-32 before the data, so the source is read through once here.
    // ~ turns the register value into the final CRC.
    if (encrypt) {
        std::vector<uint8_t> work(kChunkSize);
        firstCrc = ~Crc32OfStream(source, work.data(), size);
        TZipEncryptionHeader bytes = MakeZipEncryptionHeader(zipCipher_, Password, firstCrc);
        // The cipher is installed before the header and data are written, so writeData's
        // enciphering block calls use it.
        InstallCipher(&zipCipher_);
        // The header bytes are written as MakeZipEncryptionHeader returned them (crypt false), and
        // their length is counted in the returned size.
        WriteBlock(&Out(), nullptr, false, kZipEncryptionHeaderSize, crcNone, false, bytes.data());
        header = kZipEncryptionHeaderSize;
    }
    // The register is reset so that the second pass's CRC covers only this entry's data.
    CrcRegister = 0xFFFFFFFF;
    const int64_t written = writeData();
    // A writer that gave up returns -1, without the header size added.
    if (written < 0) return -1;
    // A file changed between the two passes would fail the password check.
    if (encrypt && ~CrcRegister != firstCrc)
        RaiseError(E_FREAD, EntryInfo.FileName, "the file changed while it was read");
    return header + written;
}

bool TCompBase::StoreAsIs(const std::string& storedName) const {
    // True only when the option is on, the extension is in the list ArchiveExtensionIndex knows,
    // and it is not ".EXE" (compared in upper case, so ".exe" counts too).
    const std::string ext = ExtractFileExt(storedName);
    return StoreAlreadyCompressedFiles && ArchiveExtensionIndex(ext) >= 0 &&
           UpperCase(ext) != ".EXE";
}

void TCompBase::ReportAddedEntries(
    const std::function<std::pair<int64_t, int64_t>(const THeadObject&)>& sizes) {
    // The totals cover every entry not skipped. OnRead fires only for entries added in this run
    // and never in a delete run. Its index starts at 0 and counts only entries not skipped.
    TotalPacked = TotalUnpacked = 0;
    int32_t index = 0;
    for (const THeadObject& head : Headers) {
        if (head.State == hsSkipped) continue;
        const auto [packed, unpacked] = sizes(head);
        TotalPacked += packed;
        TotalUnpacked += unpacked;
        if (head.State == hsNew && Switch != swDelete && OnRead) {
            ReadEntryInfo(head);
            OnRead(*this, head.Offset, index);
        }
        ++index;
    }
    TotalRatio = Ratio(TotalPacked, TotalUnpacked);
}

// ---------------------------------------------------------------------------
// The run

bool TCompBase::Compress() {
    // DoCompress deletes moved sources only when replaced_ is set, so a stale value from an
    // earlier run must not carry over.
    replaced_ = false;
    BeginRun();
    MaxFileDate = 0;
    FileNum = 0;
    ArchiveTotal = archiveDone_ = 0;
    TotalPacked = TotalUnpacked = 0;
    EntryInfo.VolumeName = ArchiveFile();
    // 255 makes the first FileProgress call of the run always report.
    lastFilePercent_ = lastArchivePercent_ = 255;
    // CloseRun is the finish step, so it runs however the work ends.
    return RunGuarded(
        [this] {
            // An empty archive name fails before any file is touched.
            if (ArchiveFile().empty()) RaiseError(E_INVALIDFILENAME);
            DoCompress();
        },
        [this] { CloseRun(); });
}

void TCompBase::CloseRun() {
    if (out_) out_->Close();
    out_.reset();
    target_ = nullptr;
    RemoveQuietly(tempName_); // a run that did not finish leaves nothing behind
    tempName_.clear();
    if (ArcFile.IsOpen()) ArcFile.Close();
    Headers.clear();
    byName_.clear();
    sources_.clear();
}

void TCompBase::DoCompress() {
    // A read run only lists entries through OnRead. A missing archive lists nothing and raises
    // nothing.
    if (Switch == swRead) {
        if (platform::FileExists(ArchiveFile())) ListArchive();
        return;
    }
    const bool exists = platform::FileExists(ArchiveFile());
    // Deleting from an archive that does not exist raises E_NOTHINGTODO. Writeability is checked
    // only for an archive that already exists.
    if (Switch == swDelete && !exists) RaiseError(E_NOTHINGTODO, ArchiveFile());
    if (exists) CheckWriteable();
    if (OnActivate) OnActivate(*this);
    // OnDeactivate follows OnActivate even when an engine error ends the run; the error is then
    // passed on.
    try {
        RunSteps();
    } catch (const EVroError&) {
        if (OnDeactivate) OnDeactivate(*this);
        throw;
    }
    // Sources are deleted only after the archive was replaced, or when nothing needed writing at
    // all.
    if (Switch == swMove && replaced_) DeleteMovedSources();
    if (OnDeactivate) OnDeactivate(*this);
    if (OnElapsedTime) {
        // A final zero-progress report comes before the elapsed time. The timer was started in
        // RunSteps only when OnElapsedTime is set.
        ProgressByFile = ProgressByArchive = 0;
        Progress();
        OnElapsedTime(*this, Timer().ElapsedTime());
    }
}

void TCompBase::CheckWriteable() {
    // An archive IsPlainFile accepts is used as it is. Otherwise, without a handler the run fails
    // with E_WRITE.
    if (IsPlainFile(ArchiveFile())) return;
    if (!OnNonWriteableArchive) RaiseError(E_WRITE, ArchiveFile());
    bool writeToFile = false;
    OnNonWriteableArchive(*this, ArchiveFile(), writeToFile);
    // writeToFile is preset to false. A refusal ends the run with ERunEnded, which RebuildArchive
    // passes on untouched. Accepting resets the attributes to faArchive, and a failure to do so
    // raises E_WRITE.
    if (!writeToFile) throw ERunEnded(E_USERABORT, ArchiveFile());
    if (!platform::SetFileAttributes(ArchiveFile(), platform::faArchive))
        RaiseError(E_WRITE, ArchiveFile());
}

void TCompBase::ListArchive() {
    // Without OnRead there is nobody to list entries to, so the archive is not even opened.
    if (!OnRead) return;
    if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read)) RaiseError(E_FOPEN, ArchiveFile());
    try {
        ReadDirectory();
    } catch (const EVroError&) {
        // A damaged directory is reported, not raised, and the entries read before the damage are
        // still listed. This index starts at 1. CloseRun closes ArcFile afterwards.
        ReportError(E_FREAD, ArchiveFile());
    }
    for (size_t i = 0; i < Headers.size(); ++i) {
        ReadEntryInfo(Headers[i]);
        OnRead(*this, Headers[i].Offset, static_cast<int32_t>(i + 1));
    }
}

void TCompBase::RunSteps() {
    std::error_code ec;
    // The canonical form lets Search recognise the archive even under another spelling, such as
    // one with ".." or through a link. weakly_canonical also works when the archive does not exist
    // yet.
    canonicalArchive_ = fs::weakly_canonical(ArchiveFile(), ec).string();
    hasOldArchive_ = platform::FileExists(ArchiveFile());
    if (hasOldArchive_) {
        if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read))
            RaiseError(E_FOPEN, ArchiveFile());
        ReadDirectory();
        // Keys are lower-cased, so a gathered name that differs from an old entry's name only in
        // case matches it. emplace keeps the first of any duplicate names.
        for (size_t i = 0; i < Headers.size(); ++i)
            byName_.emplace(Lower(Headers[i].StoredName), i);
    }
    if (Switch == swDelete) {
        DropDeletedEntries();
    } else {
        Gather();
        // Identical and declined files are also recorded in sources_, so this fires only when no
        // item found any file.
        if (sources_.empty()) RaiseError(E_NOTHINGTODO, ArchiveFile()); // no item matched a file
    }

    // A delete run always rewrites, since DropDeletedEntries raises when it removes nothing.
    // Otherwise the archive is rewritten only when some header is not hsKeep.
    const bool changes =
        Switch == swDelete || std::any_of(Headers.begin(), Headers.end(),
                                          [](const THeadObject& h) { return h.State != hsKeep; });
    if (!changes) {
        // Every gathered file is in the archive already, unchanged or kept by the host.
        ArcFile.Close();
        // With nothing to write, a move run still counts as replaced. DeleteMovedSources then
        // removes the files that matched existing entries.
        replaced_ = Switch == swMove;
        return;
    }
    // A temporary file beside the archive allows a same-folder rename. One in TempFolder may sit
    // on another file system, which ReplaceArchive handles.
    tempName_ = TempFolder.empty() ? MakeTempBeside(ArchiveFile()) : MakeTempIn(TempFolder);
    if (tempName_.empty()) RaiseError(E_FOPEN, TempFolder.empty() ? ArchiveFile() : TempFolder);
    out_ = std::make_unique<platform::TFileStream>(tempName_, platform::FileMode::ReadWrite);
    if (!out_->IsOpen()) RaiseError(E_FOPEN, tempName_);
    // target_ points at the new file for the whole rebuild, until ReplaceArchive or CloseRun
    // clears it.
    target_ = out_.get();
    if (OnElapsedTime) Timer().Start();
    // The order is fixed: the new file is completed and renamed before the timer stops and
    // AfterReplace runs.
    RebuildArchive();
    ReplaceArchive();
    Timer().Stop();
    AfterReplace();
}

void TCompBase::DropDeletedEntries() {
    const size_t before = Headers.size();
    // Every header matching a paths_ item is removed. If none matched, E_NOTHINGTODO is raised.
    std::erase_if(Headers, [&](const THeadObject& h) { return DeleteSpecMatch(h.StoredName); });
    if (Headers.size() == before) RaiseError(E_NOTHINGTODO, ArchiveFile());
}

// ---------------------------------------------------------------------------
// Gathering

void TCompBase::Gather() {
    for (const std::string& item : paths_) {
        // Pending host messages run between items, so a cancel set by the host is seen before the
        // next item.
        platform::ProcessMessages();
        if (Cancel()) RaiseError(E_USERABORT);
        GatherItem(item);
    }
}

// Where the stored names of a folder's files start: at DefaultDir when the
// folder lies inside it, so that names read as the item was written ("." stores
// the folder's contents bare, "src" stores "src\..."); else at the folder's
// parent, so that the folder's own name is kept.
static std::string FolderStart(const fs::path& folder, const fs::path& defaultDir) {
    // For example, with defaultDir "/home/u": "/home/u/src" gives "/home/u", so names read
    // "src\a.c"; "/home/u" gives "." inside, so names are bare; "/tmp/x" gives "/tmp", so names
    // read "x\a.c"; "/" gives "/".
    const std::string inside = folder.lexically_relative(defaultDir).string();
    if (!inside.empty() && !inside.starts_with("..")) return defaultDir.string();
    return folder.has_relative_path() ? folder.parent_path().string() : "/";
}

// An item is a path or a mask, relative ones taken from DefaultDir.
void TCompBase::GatherItem(const std::string& item) {
    // DefaultDir ends with a separator: its parent_path is the folder itself.
    const fs::path defaultDir = fs::path(DefaultDir()).lexically_normal().parent_path();
    fs::path path = fs::path(item).is_absolute() ? fs::path(item) : defaultDir / item;
    path = path.lexically_normal();
    // An item ending in a separator, such as "src/", normalises to an empty file name; dropping it
    // makes the path the folder itself.
    if (path.filename().empty()) path = path.parent_path();
    if (platform::DirectoryExists(path.string())) {
        Search(path.string(), "*", FolderStart(path, defaultDir));
        return;
    }
    const std::string dir = path.parent_path().string();
    Search(dir, path.filename().string(), dir);
}

void TCompBase::Search(const std::string& dir, const std::string& mask,
                       const std::string& startDir) {
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    // The folder's own entry goes into Headers before its files.
    if (AddFolderEntries) MergeFolder(dir, startDir);
    platform::TDirSearch search;
    platform::TSearchRec rec;
    for (bool found = search.FindFirst(prefix + mask, platform::faAnyFile, rec); found;
         found = search.FindNext(rec)) {
        platform::ProcessMessages();
        if (Cancel()) RaiseError(E_USERABORT);
        // Regular files only (they carry the archive bit here): never a folder, a
        // pipe or a device, whose reading could block or never end.
        if (!(rec.Attr & platform::faArchive) || (rec.Attr & platform::faDirectory)) continue;
        // A file carrying any attribute bit outside FileAttribute's set is skipped. For example, a
        // hidden file is skipped unless faHidden is in that set.
        if (rec.Attr & ~static_cast<uint32_t>(FileAttribute.ftFileAttr())) continue;
        const std::string path = prefix + rec.Name;
        // The archive being written is never added to itself.
        if (IsArchiveItself(path)) continue;
        const std::string stored = StoredNameOf(path, startDir);
        // Exclude masks are compared with the stored name, not with the file's path.
        if (std::any_of(ExcludeSpec().begin(), ExcludeSpec().end(),
                        [&](const std::string& m) { return WildcardMatch(m, stored, false); }))
            continue;
        // A DOS date-time keeps the date in its high 16 bits, so the larger number is the later
        // time.
        MaxFileDate = std::max(MaxFileDate, rec.Time);
        Merge(path, GatheredName(stored), rec);
    }
    // Subfolders are searched with the same mask and start folder, so stored names keep their path
    // below the start.
    if (!RecurseDirs) return;
    // Dot-names are hidden here: such folders are searched when hidden files are taken.
    const uint32_t hidden = FileAttribute.ftFileAttr() & platform::faHidden;
    // Hidden folders are searched only when hidden files are taken.
    for (bool found = search.FindFirst(prefix + "*", platform::faDirectory | hidden, rec); found;
         found = search.FindNext(rec)) {
        if (!(rec.Attr & platform::faDirectory)) continue;
        const std::string sub = prefix + rec.Name;
        std::error_code ec;
        if (fs::is_symlink(sub, ec)) continue; // a link may lead back up: no loops
        Search(sub, mask, startDir);
    }
}

bool TCompBase::IsArchiveItself(const std::string& path) const {
    std::error_code ec;
    // Both sides are canonical, so different spellings of the archive's path compare equal.
    return fs::weakly_canonical(path, ec).string() == canonicalArchive_;
}

void TCompBase::Merge(const std::string& path, const std::string& stored,
                      const platform::TSearchRec& rec) {
    TSource source{path, stored};
    // The lookup ignores case, via the lower-cased key.
    const auto found = byName_.find(Lower(stored));
    if (found == byName_.end()) {
        THeadObject head;
        head.Path = path;
        head.StoredName = stored;
        head.Size = rec.Size;
        head.DosDate = rec.Time;
        head.Attributes = rec.Attr;
        // The source remembers its header's index so that DeleteMovedSources can later see how the
        // entry ended.
        source.Head = static_cast<int64_t>(Headers.size());
        byName_.emplace(Lower(stored), Headers.size());
        Headers.push_back(std::move(head));
        // Only new or replacing files count toward ArchiveTotal; identical or declined files add
        // nothing.
        ArchiveTotal += rec.Size;
        sources_.push_back(std::move(source));
        return;
    }
    THeadObject& head = Headers[found->second];
    if (head.State != hsKeep) {
        // The first file gathered under a name counts; another file that would
        // take the same name (names flattened, or differing in case only) is left
        // out, and said so rather than silently lost.
        if (head.Path != path)
            ReportError(E_INVALIDFILENAME, path, "stored as " + stored + " by " + head.Path);
        return;
    }
    const TEntryFacts old = OldEntryFacts(head);
    // The file is compared with the date it would be stored with, through EntryDate. Attributes
    // count only when the old entry records them.
    if (old.DosDate == EntryDate(rec.Time) && old.Size == rec.Size &&
        (!old.HasAttributes || old.Attributes == rec.Attr)) {
        // An identical file is not rewritten, but it is still recorded, so a move deletes it.
        source.Identical = true;
        sources_.push_back(std::move(source));
        return;
    }
    // With a handler, replace is preset to true. Without one, an old entry is never replaced.
    bool replace = true;
    if (OnReplaceFile)
        OnReplaceFile(*this, head.StoredName, path, DosToDateTime(old.DosDate),
                      DosToDateTime(rec.Time), old.Size, rec.Size,
                      static_cast<int32_t>(old.Attributes), static_cast<int32_t>(rec.Attr),
                      replace);
    else
        replace = false;
    if (replace) {
        head.Path = path;
        head.Size = rec.Size;
        head.DosDate = rec.Time;
        head.Attributes = rec.Attr;
        // The entry keeps its place and index in Headers but is marked for recompression.
        head.State = hsReplace;
        ArchiveTotal += rec.Size;
        source.Head = static_cast<int64_t>(found->second);
    }
    sources_.push_back(std::move(source)); // declined: Head stays -1, never deleted
}

// A folder entry ("name\") for a searched folder below the start folder, unless
// the archive has one; it is no source, so a move never deletes a folder.
void TCompBase::MergeFolder(const std::string& path, const std::string& startDir) {
    // Folder entries are made only when stored names carry folders.
    if (StoredDirNames == sdNone) return;
    const std::string name = StoredNameOf(path, startDir);
    // The start folder itself stores as ".", which is skipped.
    if (name.empty() || name == ".") return;
    // The trailing backslash marks the entry as a folder.
    const std::string stored = GatheredName(name + "\\");
    if (byName_.contains(Lower(stored))) return;
    THeadObject head;
    head.Path = path;
    head.StoredName = stored;
    head.Attributes = platform::faDirectory;
    // The folder's own date is used. There is no size and no source, so neither ArchiveTotal nor a
    // move is affected.
    platform::FileDosDateTime(path, head.DosDate);
    byName_.emplace(Lower(stored), Headers.size());
    Headers.push_back(std::move(head));
}

// ---------------------------------------------------------------------------
// Rebuilding and replacing

void TCompBase::RebuildArchive() {
    const int64_t leading = LeadingBytes();
    // Bytes before the first entry in the old archive are copied first, through a pseudo-entry at
    // offset 0.
    if (leading > 0) {
        THeadObject stub;
        stub.Offset = 0;
        stub.CopyLength = leading;
        CopyEntry(stub);
    }
    for (size_t i = 0; i < Headers.size(); ++i) {
        THeadObject& head = Headers[i];
        // FileNum counts from 1 and is the record number BeginSource passes to OnBegin.
        FileNum = static_cast<int32_t>(i + 1);
        platform::ProcessMessages();
        if (Cancel()) RaiseError(E_USERABORT);
        // Resetting the file percent makes each entry's first progress report show.
        lastFilePercent_ = 255;
        if (head.State == hsKeep) {
            // The new offset is taken before copying, so EntryCopied can record where the kept
            // entry now lies.
            const int64_t at = Out().Position();
            CopyEntry(head);
            EntryCopied(head, at);
            continue;
        }
        const int64_t start = Out().Position();
        bool written = false;
        try {
            written = CompressFile(head);
        } catch (const ERunEnded&) {
            throw;
        } catch (const EVroError& e) {
            // Only a source that cannot be opened or read is survived. The output is cut back to
            // where the entry began, and any other engine error ends the run.
            if (e.Code != E_FOPEN && e.Code != E_FREAD) throw;
            CutOutput(start); // a source that vanished or cannot be read leaves no trace
        }
        // Archive progress advances even for a skipped file.
        archiveDone_ += head.Size;
        if (written) continue;
        // A replacement that did not happen keeps the old entry rather than losing it.
        if (head.State == hsReplace && !head.Header.empty()) {
            head.State = hsKeep;
            const int64_t at = Out().Position();
            CopyEntry(head);
            EntryCopied(head, at);
        } else {
            head.State = hsSkipped;
        }
    }
}

void TCompBase::CutOutput(int64_t size) {
    // Seek and truncate are both needed, so that later writes continue at the new end. A failure
    // of either raises E_WRITE.
    if (Out().Seek(size, platform::SeekOrigin::Begin) != size || !out_->Truncate(size))
        RaiseError(E_WRITE, ArchiveFile());
}

void TCompBase::CopyEntry(THeadObject& head) {
    // Entries are copied byte for byte from the old archive, with no CRC and no cipher, so they
    // stay exactly as stored. A short read raises E_FREAD.
    if (ArcFile.Seek(head.Offset, platform::SeekOrigin::Begin) != head.Offset)
        RaiseError(E_SEEK, ArchiveFile());
    // An entry with a CopyLength of 0 allocates nothing and copies nothing.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(head.CopyLength, kChunkSize)));
    int64_t left = head.CopyLength;
    while (left > 0) {
        const int64_t want = std::min(left, kChunkSize);
        const int64_t got = ReadBlock(&ArcFile, nullptr, want, crcNone, false, chunk.data());
        if (got != want) RaiseError(E_FREAD, ArchiveFile());
        WriteBlock(&Out(), nullptr, false, got, crcNone, false, chunk.data());
        left -= got;
        FileProgress(head.CopyLength - left, head.CopyLength);
    }
}

void TCompBase::ReplaceArchive() {
    // The new file is completed and closed before the rename. A failed close, which can lose
    // buffered data, raises instead of replacing the archive.
    FinishArchive();
    if (!out_->Close()) RaiseError(E_WRITE, ArchiveFile());
    out_.reset();
    target_ = nullptr;
    // The old archive is closed before it is renamed over.
    ArcFile.Close();
    // The mkstemp file starts with mode 0600, so the old archive's permissions are copied onto it
    // first.
    CopyPermissions(ArchiveFile(), tempName_);
    std::error_code ec;
    fs::rename(tempName_, ArchiveFile(), ec);
    // Only a cross-device error is retried, by copying. tempName_ is cleared after success, so
    // CloseRun removes nothing.
    if (ec == std::errc::cross_device_link)
        MoveAcrossFileSystems();
    else if (ec)
        RaiseError(E_WRITE, ArchiveFile());
    tempName_.clear();
    replaced_ = true;
}

// The archive built in TempFolder on another file system: copied beside the
// archive first, so the archive is replaced by a rename there and is never seen
// half copied.
void TCompBase::MoveAcrossFileSystems() {
    // While this runs, tempName_ is still set. If a raise happens here, CloseRun still removes the
    // file in TempFolder.
    const std::string beside = MakeTempBeside(ArchiveFile());
    if (beside.empty()) RaiseError(E_FOPEN, ArchiveFile());
    std::error_code ec;
    fs::copy_file(tempName_, beside, fs::copy_options::overwrite_existing, ec);
    // Permissions are set on the copy, so the renamed archive never shows mkstemp's 0600.
    CopyPermissions(ArchiveFile(), beside);
    if (!ec) fs::rename(beside, ArchiveFile(), ec);
    if (ec) {
        RemoveQuietly(beside);
        RaiseError(E_WRITE, ArchiveFile());
    }
    RemoveQuietly(tempName_);
}

// Sources are deleted only when the archive now holds their content: written in
// this run, or equal to an entry it had. With VerifyBeforeDelete the new archive
// is read back and a source goes only when its name is really there.
void TCompBase::DeleteMovedSources() {
    // A source counts as archived only when its content is in the archive: identical, or its entry
    // ended as new or replaced. An entry that fell back to hsKeep, and a declined source (Head -1,
    // read as hsSkipped), never count.
    ProgressByFile = ProgressByArchive = 0;
    Progress();
    std::vector<const TSource*> archived;
    for (const TSource& s : sources_) {
        const THeadState state =
            s.Head >= 0 ? Headers[static_cast<size_t>(s.Head)].State : hsSkipped;
        if (s.Identical || state == hsNew || state == hsReplace) archived.push_back(&s);
    }
    std::unordered_set<std::string> present;
    if (VerifyBeforeDelete) {
        // Headers is replaced by the new archive's directory. archived points into sources_, which
        // this does not change.
        Headers.clear();
        if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read))
            RaiseError(E_FOPEN, ArchiveFile());
        ReadDirectory();
        ArcFile.Close();
        for (const THeadObject& h : Headers)
            present.insert(Lower(h.StoredName));
    }
    for (const TSource* s : archived) {
        // The check ignores case, like the index. A failed removal is ignored, and the source
        // stays.
        if (VerifyBeforeDelete && !present.contains(Lower(s->StoredName))) continue;
        std::error_code ec;
        fs::remove(s->Path, ec);
    }
}

// ---------------------------------------------------------------------------
// Writers with one output per source

bool TCompBase::AcceptExistingOutput(const std::string& output) {
    // A path that does not exist is accepted without asking anyone.
    if (!platform::FileExists(output) && !platform::DirectoryExists(output)) return true;
    // accept is preset to true. The existing file's date goes to OnFileExists, and stays 0 if it
    // cannot be read.
    bool accept = true;
    uint32_t date = 0;
    platform::FileDosDateTime(output, date);
    if (OnFileExists) OnFileExists(*this, output, DosToDateTime(date), accept);
    if (!accept || IsPlainFile(output)) return accept;
    // A target IsPlainFile rejects needs the host's consent, with accept preset to false. Without
    // a handler it is reported and refused. Accepting resets the attributes to faArchive.
    accept = false;
    if (OnNonWriteableArchive)
        OnNonWriteableArchive(*this, output, accept);
    else
        ReportError(E_WRITE, output);
    if (accept && !platform::SetFileAttributes(output, platform::faArchive))
        RaiseError(E_WRITE, output);
    return accept;
}

void TCompBase::WriteReplacing(const std::string& target,
                               const std::function<void(platform::TFileStream&)>& body) {
    // The output is built beside the target and renamed over it, so the target is never seen half
    // written.
    const std::string temp = MakeTempBeside(target);
    if (temp.empty()) RaiseError(E_FOPEN, target);
    try {
        platform::TFileStream file(temp, platform::FileMode::ReadWrite);
        if (!file.IsOpen()) RaiseError(E_FOPEN, target);
        // While body runs, Out() writes go to this file.
        target_ = &file;
        body(file);
        target_ = nullptr;
        // A failed close raises before the rename, so the target is left untouched.
        if (!file.Close()) RaiseError(E_WRITE, target);
        // The target's permissions, or the umask default for a new target, replace mkstemp's 0600.
        CopyPermissions(target, temp);
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) RaiseError(E_WRITE, target);
    } catch (...) {
        // Any exception, including one thrown by a host handler, clears target_ and removes the
        // temporary file. The stream was already destroyed when the try block unwound.
        target_ = nullptr;
        RemoveQuietly(temp);
        throw;
    }
}

} // namespace vro
