// Rebuilding and replacing the archive: the new archive is written to a
// temporary file beside the old one, which it replaces only when whole.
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

// The new archive gets the old one's permissions, or those a new file would get.
void CopyPermissions(const std::string& from, const std::string& to) {
    struct stat st {};
    mode_t mode;
    if (::stat(from.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(to.c_str(), mode);
}

} // namespace

// ---------------------------------------------------------------------------
// Rebuilding and replacing

void TCompBase::RebuildArchive() {
    const int64_t leading = LeadingBytes();
    if (leading > 0) {
        THeadObject stub;
        stub.Offset = 0;
        stub.CopyLength = leading;
        CopyEntry(stub);
    }
    for (size_t i = 0; i < Headers.size(); ++i) {
        THeadObject& head = Headers[i];
        FileNum = static_cast<int32_t>(i + 1);
        platform::ProcessMessages();
        if (Cancel()) RaiseError(E_USERABORT);
        lastFilePercent_ = 255;
        if (head.State == hsKeep) {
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
            if (e.Code != E_FOPEN && e.Code != E_FREAD) throw;
            CutOutput(start); // a source that vanished or cannot be read leaves no trace
        }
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
    if (Out().Seek(size, platform::SeekOrigin::Begin) != size || !out_->Truncate(size))
        RaiseError(E_WRITE, ArchiveFile());
}

void TCompBase::CopyEntry(THeadObject& head) {
    if (ArcFile.Seek(head.Offset, platform::SeekOrigin::Begin) != head.Offset)
        RaiseError(E_SEEK, ArchiveFile());
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(head.CopyLength, kWriterChunkSize)));
    int64_t left = head.CopyLength;
    while (left > 0) {
        const int64_t want = std::min(left, kWriterChunkSize);
        const int64_t got = ReadBlock(&ArcFile, nullptr, want, crcNone, false, chunk.data());
        if (got != want) RaiseError(E_FREAD, ArchiveFile());
        WriteBlock(&Out(), nullptr, false, got, crcNone, false, chunk.data());
        left -= got;
        FileProgress(head.CopyLength - left, head.CopyLength);
    }
}

void TCompBase::ReplaceArchive() {
    FinishArchive();
    if (!out_->Close()) RaiseError(E_WRITE, ArchiveFile());
    out_.reset();
    target_ = nullptr;
    ArcFile.Close();
    CopyPermissions(ArchiveFile(), tempName_);
    std::error_code ec;
    fs::rename(tempName_, ArchiveFile(), ec);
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
    const std::string beside = MakeTempBeside(ArchiveFile());
    if (beside.empty()) RaiseError(E_FOPEN, ArchiveFile());
    std::error_code ec;
    fs::copy_file(tempName_, beside, fs::copy_options::overwrite_existing, ec);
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
        Headers.clear();
        if (!ArcFile.Open(ArchiveFile(), platform::FileMode::Read))
            RaiseError(E_FOPEN, ArchiveFile());
        ReadDirectory();
        ArcFile.Close();
        for (const THeadObject& h : Headers)
            present.insert(LowerCase(h.StoredName));
    }
    for (const TSource* s : archived) {
        if (VerifyBeforeDelete && !present.contains(LowerCase(s->StoredName))) continue;
        std::error_code ec;
        fs::remove(s->Path, ec);
    }
}

// ---------------------------------------------------------------------------
// Writers with one output per source

bool TCompBase::AcceptExistingOutput(const std::string& output) {
    if (!platform::FileExists(output) && !platform::DirectoryExists(output)) return true;
    bool accept = true;
    uint32_t date = 0;
    platform::FileDosDateTime(output, date);
    if (OnFileExists) OnFileExists(*this, output, DosToDateTime(date), accept);
    if (!accept || IsPlainFile(output)) return accept;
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
    const std::string temp = MakeTempBeside(target);
    if (temp.empty()) RaiseError(E_FOPEN, target);
    try {
        platform::TFileStream file(temp, platform::FileMode::ReadWrite);
        if (!file.IsOpen()) RaiseError(E_FOPEN, target);
        target_ = &file;
        body(file);
        target_ = nullptr;
        if (!file.Close()) RaiseError(E_WRITE, target);
        CopyPermissions(target, temp);
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) RaiseError(E_WRITE, target);
    } catch (...) {
        target_ = nullptr;
        RemoveQuietly(temp);
        throw;
    }
}

std::string MakeTempIn(fs::path dir) {
    if (dir.empty()) dir = ".";
    std::string pattern = (dir / ".vro-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

std::string MakeTempBeside(const std::string& target) {
    return MakeTempIn(fs::path(target).parent_path());
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

} // namespace vro
