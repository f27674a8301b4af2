/*
 * Works out the self-extractor's proposed name and builds the self-extractor from a ZIP archive.
 * BuildExe sets up a fresh service with ApplyExeChoices. It then asks PlaceExe where the build can
 * go, using the archive's size, the free space in the target's folder and whether both sit on one
 * file system. The stub plus archive is then written straight at the target, or through
 * BuildThroughTemp, which writes it in the temporary folder, removes the archive and copies the
 * result over. Failures come back inside TExeBuild as the text to show.
 */
#include "app/dialogs/ExeFormLogic.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "zipservice/Marlin.h"

namespace brindle {

namespace fs = std::filesystem;

// The extension is not checked, only cut: "/d/pack.zip" and "/d/pack.tgz" both give "/d/pack.exe".
// A name shorter than three characters keeps everything and gets "exe" appended.
std::string ProposedExeName(const std::string& archive) {
    if (archive.size() < 3) return archive + "exe";
    return archive.substr(0, archive.size() - 3) + "exe";
}

void ApplyExeChoices(const TExeChoices& choices, const std::string& archive,
                     const std::string& stub, zipservice::TMarlin& service) {
    using namespace zipservice;
    service.SetZipFileName(archive);
    service.SFXPath = stub;
    service.SFXCaption = choices.Caption;
    service.SFXDefaultDir = choices.UnZipTo;
    service.SFXCommandLine = choices.CommandLine;
    // Ask-files and check-size are set on every build; the three ticked options are added on top
    // of them.
    service.SFXOptions = {SFXAskFiles, SFXCheckSize};
    if (choices.AutoRun) service.SFXOptions.Include(SFXAutoRun);
    if (choices.HideOverwrite) service.SFXOptions.Include(SFXHideOverWriteBox);
    if (!choices.ShowSuccess) service.SFXOptions.Include(SFXNoSuccessMsg);
    // The comment is read only after SetZipFileName; a comment of zero or one character leaves the
    // message empty.
    const std::string comment = service.ArchiveComment();
    service.SFXMessage = comment.size() > 1 ? comment : std::string();
    service.SFXOverWriteMode = choices.Overwrite == TOverwriteChoice::Always  ? OvrAlways
                               : choices.Overwrite == TOverwriteChoice::Never ? OvrNever
                                                                              : OvrConfirm;
}

// Example with a 5,000,000-byte archive on the same file system: 5,100,000 free gives Direct,
// 5,050,000 gives ThroughTemp, and 50,000 gives NoSpace. On another file system, or with a
// negative free figure, the answer is Direct whatever the sizes.
TExePlace PlaceExe(int64_t archiveSize, int64_t freeSpace, bool sameFileSystem) {
    if (!sameFileSystem || freeSpace < 0 || freeSpace >= archiveSize + kLeastFreeSpace)
        return TExePlace::Direct;
    if (freeSpace < kLeastFreeSpace) return TExePlace::NoSpace;
    return TExePlace::ThroughTemp;
}

namespace {

// Compares the device ids that stat reports. If either path can't be stat'ed, the answer is false,
// which PlaceExe turns into Direct.
bool SameFileSystem(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A bare file name has no parent, so "." stands in for the current folder in the free-space and
// stat checks.
std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// The service's failure as the dialog says it.
std::string BuildError(int32_t result, const std::string& target,
                       const zipservice::TMarlin& service) {
    // Only -1 gets its own text; any other nonzero result shows the service's LastMessage.
    return result == -1 ? "Can't create file: " + target : service.LastMessage;
}

// Built in the temporary folder, the archive deleted, then the built file copied
// to the target: the archive goes only once its self-extractor is whole.
TExeBuild BuildThroughTemp(zipservice::TMarlin& service, const std::string& archive,
                           const std::string& target, const std::string& tempFolder) {
    // The built file takes the target's file name inside the temporary folder.
    const std::string built = (fs::path(tempFolder) / fs::path(target).filename()).string();
    if (const int32_t result = service.WriteSfx(built); result != 0)
        return {false, false, BuildError(result, built, service)};
    std::error_code ec;
    // The archive is removed only after WriteSfx succeeded, so a failed build leaves it in place.
    service.SetZipFileName("");
    fs::remove(archive, ec);
    fs::copy_file(built, target, fs::copy_options::overwrite_existing, ec);
    // Each error_code overload clears ec on success, so this check reflects the copy alone. By now
    // the archive is gone, which is why ArchiveReplaced is true and the message says where the
    // only copy is.
    if (ec)
        return {false, true,
                "Can't create file: " + target + "\rThe self-extractor was kept as " + built + "."};
    // Errors from copying the permissions or removing the temporary file don't change the result.
    fs::permissions(target, fs::status(built).permissions(), ec);
    fs::remove(built, ec);
    return {true, true, {}};
}

} // namespace

TExeBuild BuildExe(const TExeChoices& choices, const std::string& archive,
                   const std::string& stubFolder, const std::string& tempFolder) {
    zipservice::TMarlin service;
    service.HowToDelete = zipservice::htdFinal;
    ApplyExeChoices(choices, archive, (fs::path(stubFolder) / kExeStubName).string(), service);
    const std::string& target = choices.ArchiveName;
    const std::string targetFolder = FolderOf(target);
    // Free space is measured in the target's folder, the place the new file must fit.
    const TExePlace place = PlaceExe(platform::FileSize(archive), platform::FreeSpace(targetFolder),
                                     SameFileSystem(archive, targetFolder));
    if (place == TExePlace::NoSpace)
        return {false, false,
                "Can't create SFX archive on " + targetFolder + ".\rThere is no enoguht space."};
    if (place == TExePlace::ThroughTemp)
        return BuildThroughTemp(service, archive, target, tempFolder);
    // In the Direct case the archive is never touched, so ArchiveReplaced stays false whatever the
    // outcome.
    const int32_t result = service.WriteSfx(target);
    service.SetZipFileName("");
    if (result != 0) return {false, false, BuildError(result, target, service)};
    return {true, false, {}};
}

} // namespace brindle
