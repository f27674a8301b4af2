// The context-add dialog, its plan of ZIP service runs and the add itself.
#include "app/dialogs/ContAddUnit.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/CommandLine.h"
#include "app/dialogs/LnEUnit.h"

namespace brindle {

namespace fs = std::filesystem;
using namespace zipservice;

namespace {

// Appends '/' only when the string does not already end with one, so "a/b" and "a/b/" both give
// "a/b/", and an empty string gives "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

// One path is quoted in full and keeps a trailing space; any other count, zero included, gives the
// plural form, e.g. three paths give "Add 3 files to:".
std::string ContAddLabel(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return "Add file \"" + paths.front() + "\" to: ";
    return "Add " + std::to_string(paths.size()) + " files to:";
}

std::vector<TAddRun> PlanContextAdd(const std::vector<std::string>& paths,
                                    const TAddChoices& choices) {
    // Keyed by folder with its separator, so every path sharing a folder lands in one group, and
    // the groups are visited in sorted folder order.
    std::map<std::string, TAddChoices> byFolder;
    std::error_code ec;
    for (const std::string& p : paths) {
        fs::path path(p);
        // A path ending in a separator has an empty file name: "C:/x/dir/" is cut to "C:/x/dir",
        // so "dir" is the name and "C:/x/" the folder.
        while (path.has_parent_path() && !path.has_filename())
            path = path.parent_path();
        const std::string folder = WithSlash(path.parent_path().string());
        // The choices are copied once per new folder; only then are Folder set and the copied
        // Files and Folders emptied, so later paths of that folder just append.
        auto [it, added] = byFolder.try_emplace(folder, choices);
        if (added) {
            it->second.Folder = folder;
            it->second.Files.clear();
            it->second.Folders.clear();
        }
        (fs::is_directory(path, ec) ? it->second.Folders : it->second.Files)
            .push_back(path.filename().string());
    }
    // Folder runs and file runs are collected apart so that, after the append below, all folder
    // runs of every group precede the first file run.
    std::vector<TAddRun> folderRuns, fileRuns;
    for (const auto& [folder, group] : byFolder) {
        // Each group is split into a folders-only and a files-only copy, each planned by
        // PlanAddRuns with the same options.
        TAddChoices folders = group, files = group;
        folders.Files.clear();
        files.Folders.clear();
        for (TAddRun& run : PlanAddRuns(folders))
            folderRuns.push_back(std::move(run));
        for (TAddRun& run : PlanAddRuns(files))
            fileRuns.push_back(std::move(run));
    }
    folderRuns.insert(folderRuns.end(), fileRuns.begin(), fileRuns.end());
    return folderRuns;
}

int64_t TotalAddSize(const std::vector<std::string>& paths) {
    int64_t total = 0;
    std::error_code ec;
    for (const std::string& p : paths) {
        if (!fs::is_directory(p, ec)) {
            total += static_cast<int64_t>(fs::file_size(p, ec));
            continue;
        }
        // Any error reported into ec ends the walk, so an unreadable folder contributes only what
        // was summed before it.
        for (auto it = fs::recursive_directory_iterator(p, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec)) total += static_cast<int64_t>(it->file_size(ec));
    }
    return total;
}

std::vector<std::string> RunContextAdd(TMarlin& zip, const std::vector<TAddRun>& runs,
                                       const std::function<bool()>& cancelled) {
    std::vector<std::string> errors;
    // The handler captures the local errors by reference; the earlier handler is still called and
    // is put back at the end, before errors goes out of scope.
    auto previous = zip.OnMessage;
    zip.OnMessage = [&](TMarlin& sender, int32_t code, const std::string& message) {
        if (code > 0) errors.push_back(message);
        if (previous) previous(sender, code, message);
    };
    for (const TAddRun& run : runs) {
        if (cancelled()) break;
        // Failures the service only records (a missing library, a refused
        // archive) leave no message of their own.
        zip.LastErrCode = 0;
        const size_t before = errors.size();
        if (!RunAddRun(zip, run) && !fs::is_directory(run.BaseFolder))
            errors.push_back(run.BaseFolder + ": no such folder.");
        // LastMessage is used only when this run added no message of its own, so one failure is
        // not listed twice.
        if (zip.LastErrCode != 0 && errors.size() == before) errors.push_back(zip.LastMessage);
    }
    zip.OnMessage = previous;
    return errors;
}

// ---------------------------------------------------------------------------
// The dialog

TContAddForm::TContAddForm(wxWindow* parent, const std::vector<std::string>& paths)
    : TAddTargetForm(parent, "Add", "TContAddForm", false) {
    Propose(ContAddLabel(paths), paths.empty() ? std::string() : AddListArchiveName(paths.front()),
            0);
}

// An existing name is taken only if OpenExistingInstead agrees; a cancelled prompt (empty name)
// leaves the target as it was.
void TContAddForm::NewClick() {
    const std::string name = AskNewName(fs::path(Target()).parent_path().string());
    if (!name.empty() && (!fs::exists(name) || OpenExistingInstead(name))) SetTarget(name);
}

void TContAddForm::OpenClick() {
    const std::string name = AskExistingName(fs::path(Target()).parent_path().string());
    if (!name.empty()) SetTarget(name);
}

TSwitchResult RunContAddDialog(const std::vector<std::string>& paths, const std::string& tempDir) {
    if (paths.empty()) return {2, {"No files to add."}};
    TAddChoices choices;
    std::string target;
    {
        TContAddForm dialog(nullptr, paths);
        if (dialog.ShowModal() != wxID_OK) return {};
        choices = dialog.Choices();
        target = dialog.Target();
    }
    // The +1 keeps the maximum at least 1 even for zero bytes; the clamp keeps huge totals inside
    // int.
    const int maximum = static_cast<int>(
        std::min<int64_t>(TotalAddSize(paths) / kProgressBlock + 1, INT32_MAX - 1));
    TLnEForm progress(kCompressingCaption, maximum);
    progress.Show();
    TMarlin zip;
    zip.SetZipFileName(target);
    zip.TempDir = tempDir;
    zip.AddCompLevel = choices.Level;
    zip.SetPassword(choices.Password);
    // Volume size and the free space kept on the first disk are set only for custom spanning.
    if (choices.Spanning == spCustom) {
        zip.MaxVolumeSize = choices.MaxVolumeSize;
        zip.KeepFreeOnDisk1 = choices.FreeOnFirstDisk;
    }
    progress.WatchAdding(zip);
    TSwitchResult result;
    result.Errors =
        RunContextAdd(zip, PlanContextAdd(paths, choices), [&] { return progress.Cancelled(); });
    // Any collected error makes the exit code 1; otherwise the default result stands.
    if (!result.Errors.empty()) result.ExitCode = 1;
    return result;
}

} // namespace brindle
