// The writers' base: properties, stored names and the run that strings the steps
// together (gathering in vroCompGather, encoding one entry in vroCompEncode,
// rebuilding and replacing the archive in vroCompReplace).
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

namespace {

// The file-name part of a host path's extension check ("a.b/c" has none).
bool HasExtension(const std::string& path) {
    return fs::path(path).filename().has_extension();
}

} // namespace

TCompBase::TCompBase(TArcType type, std::string defaultExt,
                     std::initializer_list<TCompressMethod> allowed, TCompressMethod method)
    : ownType_(type), ownDefaultExt_(defaultExt), defaultExt_(std::move(defaultExt)),
      allowed_(allowed), method_(method) {
    arcType_ = type;
}

TCompBase::~TCompBase() = default;

// ---------------------------------------------------------------------------
// Properties

void TCompBase::SetArchiveFile(const std::string& value) {
    if (value.empty()) {
        TvroMain::SetArchiveFile(value);
        arcType_ = ownType_;
        return;
    }
    archiveFile_ = HasExtension(value) ? value : value + defaultExt_;
    arcType_ = ownType_;
}

void TCompBase::SetArcType(TArcType) {
    arcType_ = ownType_;
    if (!archiveFile_.empty() && !HasExtension(archiveFile_)) archiveFile_ += defaultExt_;
}

void TCompBase::SetFileSpec(std::vector<std::string> list) {
    std::erase_if(list, [](const std::string& item) { return item.empty(); });
    paths_ = std::move(list);
}

void TCompBase::SetDeflateType(TDeflateType value) {
    deflateType_ = value;
    switch (value) {
    case dtDeflateF: level_ = 2; break;
    case dtDeflateN: level_ = 7; break;
    case dtDeflateX: level_ = 9; break;
    case dtDeflateS: break;
    }
}

void TCompBase::SetLevel(int level) {
    if (level <= 0)
        SetCompressMethod(cmStore);
    else if (method_ == cmStore)
        SetCompressMethod(cmDeflate);
    level_ = std::clamp(level, 1, 9);
}

void TCompBase::SetExcludeSpec(std::vector<std::string> list) {
    std::erase_if(list, [](const std::string& item) { return item.empty(); });
    for (std::string& item : list)
        item = ToBackslashes(item);
    excludes_ = std::move(list);
}

void TCompBase::SetCompressMethod(TCompressMethod value) {
    if (std::find(allowed_.begin(), allowed_.end(), value) != allowed_.end()) method_ = value;
}

void TCompBase::SetDefaultExt(const std::string& value) {
    const std::string previous = defaultExt_;
    if (value.empty() || value == ".") {
        defaultExt_ = ownDefaultExt_;
    } else {
        std::string ext = value.front() == '.' ? value : "." + value;
        defaultExt_ = LowerCase(ext.substr(0, 4));
    }
    if (archiveFile_.empty()) return;
    fs::path path(archiveFile_);
    if (!path.filename().has_extension())
        archiveFile_ += defaultExt_;
    else if (LowerCase(path.extension().string()) == LowerCase(previous))
        archiveFile_ = path.replace_extension(defaultExt_).string();
}

std::string TCompBase::DefaultDir() {
    if (defaultDir_.empty()) defaultDir_ = platform::CurrentDirectory() + "/";
    return defaultDir_;
}

void TCompBase::SetDefaultDir(const std::string& value) {
    std::string dir = value;
    dir.erase(0, dir.find_first_not_of(" \t"));
    dir.erase(dir.find_last_not_of(" \t") + 1);
    if (dir.empty() || !platform::DirectoryExists(dir)) dir = platform::CurrentDirectory();
    if (!dir.ends_with('/')) dir += '/';
    defaultDir_ = dir;
}

// ---------------------------------------------------------------------------
// Names

std::string TCompBase::StoredNameOf(const std::string& path, const std::string& startDir) const {
    const fs::path p(path);
    std::string stored;
    switch (StoredDirNames) {
    case sdNone: stored = p.filename().string(); break;
    // Archives hold no absolute names (readers strip them anyway), and this host
    // has no drive letters: both absolute modes keep the path below the root.
    case sdAbsolute:
    case sdAbsoluteNoDrv: stored = p.relative_path().string(); break;
    case sdRelative: stored = p.lexically_relative(startDir).string(); break;
    case sdRelativeStoreStart: {
        const fs::path start(startDir);
        const fs::path base = start.has_relative_path() ? start.parent_path() : start;
        stored = p.lexically_relative(base).string();
        break;
    }
    }
    if (stored.empty() || stored.starts_with("..")) stored = p.filename().string();
    return ToBackslashes(stored);
}

bool TCompBase::DeleteSpecMatch(const std::string& storedName) const {
    return std::any_of(paths_.begin(), paths_.end(), [&](const std::string& mask) {
        return WildcardMatch(ToBackslashes(mask), storedName, false);
    });
}

bool TCompBase::BeginEntry(std::string& fn, int32_t recNum) {
    bool extract = true;
    if (OnBegin) OnBegin(*this, fn, recNum, extract);
    if (extract && OnRenameCompressedFile) OnRenameCompressedFile(*this, fn);
    return extract;
}

uint32_t TCompBase::EntryDate(uint32_t fileDate) const {
    switch (DateAttribute) {
    case daSysDate: return platform::UnixToDosDateTime(std::time(nullptr));
    case daMaxFileDate: return MaxFileDate;
    case daFileDate: break;
    }
    return fileDate;
}

// ---------------------------------------------------------------------------
// The run

bool TCompBase::Compress() {
    replaced_ = false;
    BeginRun();
    MaxFileDate = 0;
    FileNum = 0;
    ArchiveTotal = archiveDone_ = 0;
    TotalPacked = TotalUnpacked = 0;
    EntryInfo.VolumeName = ArchiveFile();
    lastFilePercent_ = lastArchivePercent_ = 255;
    return RunGuarded(
        [this] {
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
    if (Switch == swRead) {
        if (platform::FileExists(ArchiveFile())) ListArchive();
        return;
    }
    const bool exists = platform::FileExists(ArchiveFile());
    if (Switch == swDelete && !exists) RaiseError(E_NOTHINGTODO, ArchiveFile());
    if (exists) CheckWriteable();
    if (OnActivate) OnActivate(*this);
    try {
        RunSteps();
    } catch (const EVroError&) {
        if (OnDeactivate) OnDeactivate(*this);
        throw;
    }
    if (Switch == swMove && replaced_) DeleteMovedSources();
    if (OnDeactivate) OnDeactivate(*this);
    if (OnElapsedTime) {
        ProgressByFile = ProgressByArchive = 0;
        Progress();
        OnElapsedTime(*this, Timer().ElapsedTime());
    }
}

void TCompBase::CheckWriteable() {
    if (IsPlainFile(ArchiveFile())) return;
    if (!OnNonWriteableArchive) RaiseError(E_WRITE, ArchiveFile());
    bool writeToFile = false;
    OnNonWriteableArchive(*this, ArchiveFile(), writeToFile);
    if (!writeToFile) throw ERunEnded(E_USERABORT, ArchiveFile());
    if (!platform::SetFileAttributes(ArchiveFile(), platform::faArchive))
        RaiseError(E_WRITE, ArchiveFile());
}

void TCompBase::ListArchive() {
    if (!OnRead) return;
    if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read)) RaiseError(E_FOPEN, ArchiveFile());
    try {
        ReadDirectory();
    } catch (const EVroError&) {
        ReportError(E_FREAD, ArchiveFile());
    }
    for (size_t i = 0; i < Headers.size(); ++i) {
        ReadEntryInfo(Headers[i]);
        OnRead(*this, Headers[i].Offset, static_cast<int32_t>(i + 1));
    }
}

void TCompBase::RunSteps() {
    std::error_code ec;
    canonicalArchive_ = fs::weakly_canonical(ArchiveFile(), ec).string();
    hasOldArchive_ = platform::FileExists(ArchiveFile());
    if (hasOldArchive_) {
        if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read))
            RaiseError(E_FOPEN, ArchiveFile());
        ReadDirectory();
        for (size_t i = 0; i < Headers.size(); ++i)
            byName_.emplace(LowerCase(Headers[i].StoredName), i);
    }
    if (Switch == swDelete) {
        DropDeletedEntries();
    } else {
        Gather();
        if (sources_.empty()) RaiseError(E_NOTHINGTODO, ArchiveFile()); // no item matched a file
    }

    const bool changes =
        Switch == swDelete || std::any_of(Headers.begin(), Headers.end(),
                                          [](const THeadObject& h) { return h.State != hsKeep; });
    if (!changes) {
        // Every gathered file is in the archive already, unchanged or kept by the host.
        ArcFile.Close();
        replaced_ = Switch == swMove;
        return;
    }
    tempName_ = TempFolder.empty() ? MakeTempBeside(ArchiveFile()) : MakeTempIn(TempFolder);
    if (tempName_.empty()) RaiseError(E_FOPEN, TempFolder.empty() ? ArchiveFile() : TempFolder);
    out_ = std::make_unique<platform::TFileStream>(tempName_, platform::FileMode::ReadWrite);
    if (!out_->IsOpen()) RaiseError(E_FOPEN, tempName_);
    target_ = out_.get();
    if (OnElapsedTime) Timer().Start();
    RebuildArchive();
    ReplaceArchive();
    Timer().Stop();
    AfterReplace();
}

void TCompBase::DropDeletedEntries() {
    const size_t before = Headers.size();
    std::erase_if(Headers, [&](const THeadObject& h) { return DeleteSpecMatch(h.StoredName); });
    if (Headers.size() == before) RaiseError(E_NOTHINGTODO, ArchiveFile());
}

} // namespace vro
