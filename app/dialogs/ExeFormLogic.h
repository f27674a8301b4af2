// What the self-extractor dialog does beyond its widgets: the name it proposes,
// how its choices set up the ZIP service, where the self-extractor is built when
// space is short, and the build itself. Tests drive it without a window.
#pragma once

#include <cstdint>
#include <string>

namespace zipservice {
class TMarlin;
}

namespace brindle {

// The three states of "Overwrite Files...": cleared, ticked, grayed.
enum class TOverwriteChoice { Never, Always, Confirm };

struct TExeChoices {
    std::string ArchiveName; // the self-extractor to write
    std::string UnZipTo = "%temp%";
    std::string Caption, CommandLine;
    TOverwriteChoice Overwrite = TOverwriteChoice::Confirm;
    bool ShowSuccess = true, HideOverwrite = false, AutoRun = false;
};

// The stub the dialog's builder puts in front of the archive, in the program's
// folder.
inline constexpr const char* kExeStubName = "BRNDSE.DAT";

// The archive's path with its last three characters replaced by "exe". The
// folder keeps its case: on this file system another case is another folder.
std::string ProposedExeName(const std::string& archive);

// Sets the service up as OK does: the archive (its directory and comment read),
// the texts, options and overwrite mode, the stub; the comment becomes the
// message when it is longer than one character.
void ApplyExeChoices(const TExeChoices& choices, const std::string& archive,
                     const std::string& stub, zipservice::TMarlin& service);

// Where the self-extractor is built: straight at its target, nowhere (less than
// kLeastFreeSpace free), or in the temporary folder first (the target's file
// system has room for it only once the archive is gone).
enum class TExePlace { Direct, NoSpace, ThroughTemp };
inline constexpr int64_t kLeastFreeSpace = 100000;
TExePlace PlaceExe(int64_t archiveSize, int64_t freeSpace, bool sameFileSystem);

struct TExeBuild {
    bool Built = false;
    bool ArchiveReplaced = false; // built through the temporary folder: the archive is gone
    std::string Error;            // what to show when not built
};

// Builds the self-extractor of the archive as the choices say, with the stub
// from stubFolder, placed as PlaceExe decides for the target's file system.
TExeBuild BuildExe(const TExeChoices& choices, const std::string& archive,
                   const std::string& stubFolder, const std::string& tempFolder);

} // namespace brindle
