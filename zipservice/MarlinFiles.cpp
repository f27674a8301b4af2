// File work shared by TMarlin's directory maintenance: deleting as HowToDelete
// says (into the desktop's trash, or for good), putting a rewritten archive in
// the old one's place, finding the self-extractor stub, and progress reports.
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "zipservice/Marlin.h"

namespace zipservice {

namespace fs = std::filesystem;

void TMarlin::Progress(ProgressType type, const std::string& name, int64_t size) {
    if (OnProgress) OnProgress(*this, type, name, static_cast<int32_t>(size));
}

// A missing file is left alone. A file the trash refuses is not deleted for good
// instead: the user asked for an undoable delete.
void TMarlin::DeleteAsHowToDelete(const std::string& path) {
    const std::string full = fs::path(path).has_parent_path()
                                 ? path
                                 : (fs::path(platform::CurrentDirectory()) / path).string();
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) return;
    const bool deleted =
        HowToDelete == htdAllowUndo ? platform::MoveToTrash(full) : ::unlink(full.c_str()) == 0;
    if (!deleted) throw EMarlin(DS_NoWrite, true);
}

// The new file is first moved (or copied, from another file system) beside the
// archive, so the last step is a rename on one file system: at every moment
// either the old archive or the complete new one stands under the name.
void TMarlin::ReplaceArchive(const std::string& archive, const std::string& newFile) {
    const fs::path folder =
        fs::path(archive).has_parent_path() ? fs::path(archive).parent_path() : fs::path(".");
    std::string sibling = (folder / ".brnd-XXXXXX").string();
    const int fd = ::mkstemp(sibling.data());
    if (fd < 0) throw EMarlin(DS_NoTempFile, true);
    ::close(fd);
    std::error_code ec;
    if (::rename(newFile.c_str(), sibling.c_str()) != 0) {
        fs::copy_file(newFile, sibling, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ::unlink(sibling.c_str());
            throw EMarlin(DS_NoWrite, true);
        }
        ::unlink(newFile.c_str());
    }
    // The new file keeps the old one's mode; a file made afresh gets the mode any
    // new file gets, not the private mode of the temporary name.
    struct stat original {};
    if (::stat(archive.c_str(), &original) == 0) {
        ::chmod(sibling.c_str(), original.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(sibling.c_str(), 0666 & ~mask);
    }
    try {
        DeleteAsHowToDelete(archive);
    } catch (...) {
        ::unlink(sibling.c_str());
        throw;
    }
    if (::rename(sibling.c_str(), archive.c_str()) != 0) throw EMarlin(DS_NoWrite, true);
}

// SFXPath when it names a file, else a file of its name in the current folder,
// the program's folder and DLLDirectory; empty when none has it.
std::string TMarlin::FindSfxStub() {
    if (SFXPath.empty()) return {};
    if (platform::FileExists(SFXPath)) return SFXPath;
    const fs::path name = fs::path(SFXPath).filename();
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (const fs::path& folder :
         {fs::path(platform::CurrentDirectory()), program, fs::path(DLLDirectory())}) {
        if (folder.empty()) continue;
        const fs::path candidate = folder / name;
        if (platform::FileExists(candidate.string())) return SFXPath = candidate.string();
    }
    return {};
}

} // namespace zipservice
