#include "engine/write/vroArcToArc.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/base/vroHelpers.h"
#include "engine/component/vroCompBase.h"
#include "engine/extract/vroExtractors.h"
#include "engine/extract/vroUnGZip.h"
#include "engine/extract/vroZipCheck.h"
#include "engine/write/vroWriters.h"
#include "platform/FileSystem.h"

namespace vro {

namespace fs = std::filesystem;

namespace {

using RemovedFn = std::function<void(const std::string&)>;

// A folder of this run alone: mkdtemp gives it a name no one can predict or
// take first, and mode 0700. Dropping it removes it with everything inside, so
// no way out of a run (error, cancel, a host's exception) leaves it behind.
class TPrivateFolder {
public:
    TPrivateFolder(const std::string& parent, const std::string& prefix) {
        std::string pattern = (fs::path(parent) / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TPrivateFolder() { Remove({}); }
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

    // Removes the tree, each folder's files before its subfolders, naming every
    // removed path relative to the folder's parent ("VROab12/sub/x.txt", folders
    // with a trailing "/", the folder itself last).
    void Remove(const RemovedFn& removed) {
        if (path_.empty()) return;
        const fs::path root(path_);
        const fs::path base = root.parent_path();
        RemoveContents(root, base, removed);
        std::error_code ec;
        if (fs::remove(root, ec) && removed) removed(root.filename().string() + "/");
        path_.clear();
    }

private:
    // Links are removed, never followed: a link an archive planted may point
    // anywhere.
    static void RemoveContents(const fs::path& dir, const fs::path& base,
                               const RemovedFn& removed) {
        std::error_code ec;
        // An extracted folder may have lost its write bit to a stored attribute.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        std::vector<fs::path> files, folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
            const bool folder = entry.symlink_status(ec).type() == fs::file_type::directory;
            (folder ? folders : files).push_back(entry.path());
        }
        for (const fs::path& file : files)
            if (fs::remove(file, ec) && removed) removed(file.lexically_relative(base).string());
        for (const fs::path& folder : folders) {
            RemoveContents(folder, base, removed);
            if (fs::remove(folder, ec) && removed)
                removed(folder.lexically_relative(base).string() + "/");
        }
    }

    std::string path_;
};

// A path below folder, relative to it; empty when it is not below it.
std::string BelowFolder(const std::string& path, const std::string& folder) {
    const std::string relative = fs::path(path).lexically_relative(folder).string();
    return relative.empty() || relative.starts_with("..") ? std::string() : relative;
}

// The plain TAR a compressed one is built from, named after the output so the
// gzip header carries a sensible original name ("x.tgz" and "x.tar.gz": "x.tar").
std::string InnerTarName(const std::string& output) {
    std::string stem = fs::path(output).stem().string();
    return stem.ends_with(".tar") ? stem : stem + ".tar";
}

} // namespace

TArc2Arc::TArc2Arc() {
    // ZIP end records behind comments are found, as the extractors find them.
    SetZipCmntBufSize(kCatalogueCommentWindow);
    FileAttribute.SetFileAttr(platform::faReadOnly | platform::faHidden | platform::faSysFile |
                              platform::faArchive);
}

std::string TArc2Arc::OutputArchive() const {
    const TWriterKind* kind = FindWriter(OutArcType);
    if (OutArchiveFile.empty() || !kind || fs::path(OutArchiveFile).filename().has_extension())
        return OutArchiveFile;
    return OutArchiveFile + kind->Extensions[0];
}

void TArc2Arc::SetCancel(bool value) {
    TZipCommon::SetCancel(value);
    if (phase_) phase_->SetCancel(value);
}

bool TArc2Arc::Convert() {
    BeginRun();
    if (ArchiveFile().empty()) return false;
    bool written = false;
    RunGuarded([this, &written] { written = Run(); }, [this] { phase_ = nullptr; });
    return written;
}

bool TArc2Arc::Run() {
    const TWriterKind* kind = FindWriter(OutArcType);
    if (!kind) RaiseError(E_INVALIDARCTYPE, OutArchiveFile);
    const std::string output = OutputArchive();
    if (output.empty()) RaiseError(E_INVALIDFILENAME);
    if (!AcceptExistingOutput(output)) return false;
    // Adding through a writer that starts afresh would drop the existing entries.
    if (OutArcMethod == amAddToArc && !kind->KeepsOldEntries && platform::FileExists(output))
        RaiseError(E_INVALIDARCTYPE, output);
    const std::string outputFolder = fs::path(output).parent_path().string();
    if (!outputFolder.empty() && !platform::ForceDirectories(outputFolder))
        RaiseError(E_UNABLETOCREATEDIR, outputFolder);
    if (OnElapsedTime) Timer().Start();

    TPrivateFolder temp(TemporaryDirectory(), "VRO");
    if (!temp.Made()) RaiseError(E_CREATEDIR, TemporaryDirectory());
    bool written = false;
    try {
        if (ExtractPhase(temp.Path())) written = CompressPhase(temp.Path(), output);
        if (written && !Cancel()) IntegrityPhase(output);
    } catch (const EVroError&) {
        // Reported when raised; the clean-up below runs all the same.
    }
    phase_ = nullptr;
    temp.Remove([this](const std::string& name) {
        if (OnRemoveTempfile) OnRemoveTempfile(*this, name);
    });
    Timer().Stop();
    if (OnElapsedTime) OnElapsedTime(*this, Timer().ElapsedTime());
    return written;
}

// An existing output is touched only when the host accepts, and never when it
// is the input itself (by file identity: other spellings and links included).
bool TArc2Arc::AcceptExistingOutput(const std::string& output) {
    if (!platform::FileExists(output) && !platform::DirectoryExists(output)) return true;
    std::error_code ec;
    if (fs::equivalent(ArchiveFile(), output, ec)) RaiseError(E_SAMEFILENAMES, output);
    bool accept = false;
    if (OnFileExists) OnFileExists(*this, output, DosToDateTime(ArchiveDate), accept);
    return accept;
}

// True when every selected entry was dealt with and no one cancelled. Entries
// that failed are removed from the folder again, so that a damaged entry never
// reaches the output as if it were whole.
bool TArc2Arc::ExtractPhase(const std::string& tempDir) {
    std::unique_ptr<TUnBase> x = IsExtractable(ArcType()) ? MakeExtractor(*this) : nullptr;
    if (!x) {
        ReportError(E_INVALIDARCTYPE, ArchiveFile());
        return false;
    }
    x->SetExtractDir(tempDir);
    x->UseStoredDirs = true;
    x->SetFileSpec(FileSpec().empty() ? std::vector<std::string>{"*.*"} : FileSpec());
    x->SetPasswords(Passwords());
    x->PasswordAttempts = PasswordAttempts;
    x->DateAttribute = daFileDate;
    x->ProgressNotify = ProgressNotify;
    x->OnError = OnError;
    x->OnGetPassword = OnGetPassword;
    x->OnNextVolume = OnNextVolume;
    x->OnProgress = OnProgress;
    x->OnActivate = OnExtractActivate;
    x->OnDeactivate = OnExtractDeactivate;
    // The host sees names as the archive holds them, not paths into a folder
    // that is about to vanish.
    const auto shown = [&](const std::string& fn) {
        const std::string name = BelowFolder(fn, tempDir);
        return name.empty() ? fn : name;
    };
    x->OnBegin = [&](Sender sender, const std::string& fn, int32_t recNum, bool& extract) {
        if (OnExtractBegin) OnExtractBegin(sender, shown(fn), recNum, extract);
    };
    std::vector<std::string> failed;
    x->OnEnd = [&](Sender sender, const std::string& fn, bool pass) {
        const std::string name = BelowFolder(fn, tempDir);
        if (!pass && !name.empty()) failed.push_back(name);
        if (OnExtractEnd) OnExtractEnd(sender, shown(fn), pass);
    };

    phase_ = x.get();
    const bool completed = x->Extract();
    phase_ = nullptr;
    if (x->Cancel()) TZipCommon::SetCancel(true);
    SetPasswords(x->Passwords());
    std::error_code ec;
    for (const std::string& name : failed)
        fs::remove(fs::path(tempDir) / name, ec);
    return completed && !Cancel();
}

// Builds the output in a private folder beside it (so the final rename stays on
// one file system) and moves it into place once the writer has finished. When
// adding, the writer works on a copy of the existing output.
bool TArc2Arc::CompressPhase(const std::string& tempDir, const std::string& output) {
    const TWriterKind& kind = *FindWriter(OutArcType);
    // Absolute: the writers resolve relative names against their DefaultDir.
    const fs::path outputPath = fs::absolute(output);
    TPrivateFolder staging(outputPath.parent_path().string(), ".vro-");
    if (!staging.Made()) RaiseError(E_FOPEN, output);
    const std::string staged = (fs::path(staging.Path()) / outputPath.filename()).string();
    const bool adding = OutArcMethod == amAddToArc && platform::FileExists(output);
    const bool compressedTar = kind.Method == cmGzipTar;
    std::unique_ptr<TCompBase> w =
        MakeWriter(kind, staged, (fs::path(staging.Path()) / InnerTarName(output)).string());
    if (adding) SeedStaged(output, w->ArchiveFile(), compressedTar);

    w->Switch = swAdd;
    w->RecurseDirs = true;
    w->SetDefaultDir(tempDir);
    w->SetFileSpec({"*.*"});
    // Folder names are kept whole: storing only the last folder of each path
    // would merge same-named files of different folders into one.
    if (SaveDir == 0) w->StoredDirNames = sdNone;
    if (SaveDir == 1) w->StoredDirNames = sdRelative;
    if (!Passwords().empty()) w->Password = Passwords().front();
    w->DateAttribute = DateAttribute;
    w->FileAttribute = FileAttribute;
    w->ProgressNotify = ProgressNotify;
    // The staged name means nothing to the host: errors about it name the output.
    w->OnError = [&](Sender sender, const std::string& fn, const std::string& msgEx,
                     const std::string& volumeId, int32_t code) {
        if (!OnError) return;
        const bool staged = !BelowFolder(fn, staging.Path()).empty();
        OnError(sender, staged ? output : fn, msgEx, volumeId, code);
    };
    w->OnProgress = OnProgress;
    w->OnActivate = OnCompressActivate;
    w->OnDeactivate = OnCompressDeactivate;
    w->OnBegin = OnCompressBegin;
    w->OnEnd = OnCompressEnd;

    phase_ = w.get();
    const bool done = w->Compress();
    phase_ = nullptr;
    if (w->Cancel()) TZipCommon::SetCancel(true);
    if (!done || Cancel()) return false;
    const std::string result = compressedTar ? staged : w->ArchiveFile();
    // A compressed TAR that every file was in already was left as it was.
    if (!platform::FileExists(result)) return adding;
    std::error_code ec;
    fs::rename(result, output, ec);
    if (ec) RaiseError(E_WRITE, output);
    return true;
}

// Adding to a compressed TAR adds to the TAR inside it.
void TArc2Arc::SeedStaged(const std::string& output, const std::string& staged,
                          bool compressedTar) {
    std::unique_ptr<TTempFileStream> inner;
    std::string from = output;
    if (compressedTar) {
        inner = UnpackCompressedTar(output);
        if (!inner) RaiseError(E_INVALIDARCTYPE, output);
        from = inner->FileName();
    }
    std::error_code ec;
    if (!fs::copy_file(from, staged, ec)) RaiseError(E_WRITE, staged);
}

void TArc2Arc::IntegrityPhase(const std::string& output) {
    if (!IntegrityCheck || !OnIntegrityStatus) return;
    TZipCheck check;
    check.SetArchiveFile(output);
    check.SetFileSpec({"*.*"});
    check.SetPasswords(Passwords());
    check.PasswordAttempts = PasswordAttempts;
    check.ProgressNotify = ProgressNotify;
    check.OnError = OnError;
    check.OnGetPassword = OnGetPassword;
    check.OnProgress = OnProgress;
    check.OnNextVolume = OnNextVolume;
    check.OnActivate = OnIntegrityActivate;
    check.OnDeactivate = OnIntegrityDeactivate;
    check.OnBegin = [this](Sender sender, const std::string& fn, int32_t, bool&) {
        if (OnIntegrityBegin) OnIntegrityBegin(sender, fn);
    };
    check.OnEnd = OnIntegrityEnd;
    check.OnStatus = OnIntegrityStatus;

    phase_ = &check;
    check.TestArchive();
    phase_ = nullptr;
    if (check.Cancel()) TZipCommon::SetCancel(true);
}

} // namespace vro
