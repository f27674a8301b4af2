// Switch runs through the engine: its extractors (whose output-name builder keeps
// every file inside the destination) and its ZIP writer (which replaces an
// existing archive only when the new one is complete).
#include "app/SwitchRun.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/component/vroMain.h"
#include "engine/extract/vroExtractors.h"
#include "engine/write/vroZipIT.h"
#include "zipservice/Marlin.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// Failure carries one error line and, unless told otherwise, exit code 2.
TSwitchResult Failure(const std::string& text, int code = 2) {
    return {code, {text}};
}

// When the engine reports an error without a file name (an archive-wide error), the line holds
// just the message.
std::string EngineErrorLine(const std::string& file, const std::string& message) {
    return file.empty() ? message : file + ": " + message;
}

// The level the file-manager compress action uses.
constexpr int kContextCompressLevel = 7;

} // namespace

// Relative paths are resolved against the cwd passed in, not the process's own folder. For
// example, "a.zip" with cwd "/home/x" becomes "/home/x/a.zip".
TSwitchResult TSwitchRun::Run(const TStartCommand& c, const std::string& cwd,
                              const std::string& programDir) {
    const auto absolute = [&](const std::string& p) {
        return fs::path(p).is_absolute() ? p : (fs::path(cwd) / p).string();
    };
    switch (c.Kind) {
    case TStartKind::ExtractHere:
    case TStartKind::ExtractNew:
        return Extract(absolute(c.Archive), ExtractDestination(c.Kind, c.Archive, cwd));
    case TStartKind::ExtractTo: {
        // If ChooseFolder is not set, the folder is empty, which is treated the same as a cancel.
        const std::string folder = ChooseFolder ? ChooseFolder(absolute(c.Archive)) : "";
        if (folder.empty()) return {}; // cancelled: nothing to do, nothing failed
        return Extract(absolute(c.Archive), folder);
    }
    case TStartKind::AddList:
        // With no list file named, the default add list beside the program is used.
        return CompressList(c.ListFile.empty() ? DefaultAddListPath(programDir)
                                               : absolute(c.ListFile));
    case TStartKind::ContextAdd: {
        std::vector<std::string> paths;
        for (const std::string& f : c.Files)
            paths.push_back(absolute(f));
        // The named files go to AddInDialog as absolute paths. If there are none, AddInDialog
        // falls back to the default list file.
        return AddInDialog(paths, DefaultAddListPath(programDir));
    }
    case TStartKind::ToSfx: return ConvertSfx(absolute(c.Archive), true);
    case TStartKind::ToZip: return ConvertSfx(absolute(c.Archive), false);
    // Any start kind that is not a switch ends with exit code 2.
    default: return Failure("Not a switch.");
    }
}

TSwitchResult TSwitchRun::Extract(const std::string& archive, const std::string& destination) {
    // The probe is used only to find the archive's kind. MakeExtractor picks an extractor for that
    // kind, or returns null for a kind it cannot handle.
    if (!fs::is_regular_file(archive)) return Failure(archive + ": no such archive.");
    vro::TvroMain probe;
    probe.SetZipCmntBufSize(vro::kCatalogueCommentWindow);
    probe.SetArchiveFile(archive);
    std::unique_ptr<vro::TUnBase> x = vro::MakeExtractor(probe);
    if (!x) return Failure(archive + ": Brindle cannot extract archives of this kind.");
    std::error_code ec;
    // The destination and its parent folders are created before extracting. Failing to create them
    // ends the run with code 2.
    fs::create_directories(destination, ec);
    if (ec) return Failure(destination + ": " + ec.message());

    TSwitchResult result;
    x->SetExtractDir(destination);
    x->SetFileSpec({"*.*"});
    x->UseStoredDirs = true;
    x->OnError = [&](vro::TZipCommon&, const std::string& fn, const std::string& msgEx,
                     const std::string&,
                     int32_t) { result.Errors.push_back(EngineErrorLine(fn, msgEx)); };
    // The switch promises the whole archive in place: existing files are replaced.
    x->OnFileExists = [](vro::TZipCommon&, const std::string&, vro::TDateTime, bool& accept) {
        accept = true;
    };
    // No password is asked for and no retry is requested, so a switch run never waits on the user
    // for a password.
    x->OnGetPassword = [](vro::TZipCommon&, const std::string&, std::string&, bool& tryAgain) {
        tryAgain = false;
    };
    // A missing next volume cancels the extraction instead of prompting for it.
    x->OnNextVolume = [](vro::TZipCommon&, std::string&, const std::string&, bool exists,
                         bool& cancel) { cancel = !exists; };
    int failed = 0;
    // Each entry that ends without passing adds one to the count, so a single bad entry gives exit
    // code 1.
    x->OnEnd = [&](vro::TZipCommon&, const std::string&, bool pass) { failed += !pass; };
    FollowProgress(*x);
    const bool ran = x->Extract();
    // A user stop returns a default result, the same as a cancelled ExtractTo, even if some errors
    // were collected.
    if (WasStopped()) return {};
    // Exit code 2 means the extraction did not run. Exit code 1 means it ran but an entry failed
    // or an error was reported. Otherwise the result's default code stands.
    if (!ran)
        result.ExitCode = 2;
    else if (failed > 0 || !result.Errors.empty())
        result.ExitCode = 1;
    return result;
}

TSwitchResult TSwitchRun::CompressList(const std::string& listFile) {
    std::vector<std::string> paths;
    try {
        paths = ReadAddList(listFile);
    } catch (const std::runtime_error& e) {
        return Failure(e.what());
    }
    if (paths.empty()) return Failure("The file list " + listFile + " names no file.");
    // The first path's folder becomes the base. For example, "/d/a.txt", "/d/sub" and "/e/b.txt"
    // become the items "a.txt", "sub" and "/e/b.txt".
    const fs::path folder = fs::path(paths.front()).parent_path();
    // Files of the archive's own folder are stored by name (folders with their
    // contents below their name); others keep their whole path.
    std::vector<std::string> items;
    for (const std::string& p : paths)
        items.push_back(fs::path(p).parent_path() == folder ? fs::path(p).filename().string() : p);

    TSwitchResult result;
    vro::TZip zip;
    // The archive name is built from the first path only, whatever the other paths are.
    zip.SetArchiveFile(AddListArchiveName(paths.front()));
    zip.SetDefaultDir(folder.string());
    zip.SetFileSpec(items);
    // Recursion with relative stored names brings a folder item in together with its contents,
    // stored below its name.
    zip.RecurseDirs = true;
    zip.StoredDirNames = vro::sdRelative;
    zip.SetLevel(kContextCompressLevel);
    zip.OnError = [&](vro::TZipCommon&, const std::string& fn, const std::string& msgEx,
                      const std::string&,
                      int32_t) { result.Errors.push_back(EngineErrorLine(fn, msgEx)); };
    // An entry that already exists in the archive is always replaced, without asking.
    zip.OnReplaceFile = [](vro::TZipCommon&, const std::string&, const std::string&, vro::TDateTime,
                           vro::TDateTime, int64_t, int64_t, int32_t, int32_t,
                           bool& replace) { replace = true; };
    FollowProgress(zip);
    const bool ran = zip.Compress();
    if (WasStopped()) return {};
    // The exit code is 2 when compressing did not run, 1 when it ran with errors, and 0 otherwise.
    result.ExitCode = !ran ? 2 : result.Errors.empty() ? 0 : 1;
    return result;
}

TSwitchResult TSwitchRun::AddInDialog(const std::vector<std::string>& named,
                                      const std::string& listFile) {
    // The callback is checked first, so no list is read when the dialog cannot be shown.
    if (!ContextAdd) return Failure("The context-add dialog is not available.");
    std::vector<std::string> paths = named;
    // Named files take priority; the list file is read only when none were named.
    if (paths.empty()) {
        try {
            paths = ReadAddList(listFile);
        } catch (const std::runtime_error& e) {
            return Failure(e.what());
        }
    }
    if (paths.empty()) return Failure("No files to add.");
    // Every path must exist. The first missing one fails the whole run before the dialog opens.
    for (const std::string& p : paths)
        if (!fs::exists(p)) return Failure(p + ": no such file or folder.");
    return ContextAdd(paths);
}

void TSwitchRun::FollowProgress(vro::TZipCommon& component) {
    // Each progress report passes the archive-wide value to ShowProgress. Once a stop is
    // requested, it sets the component's cancel flag, but only if the flag is not already set.
    component.OnProgress = [this](vro::TZipCommon& c, uint8_t, uint8_t byArchive) {
        if (ShowProgress) ShowProgress(byArchive);
        if (WasStopped() && !c.Cancel()) c.SetCancel(true);
    };
}

// The service names the result after the archive's last extension, so
// "a.b.zip" and "a.c.zip" never both become "a.exe"; the file converted goes to
// the trash, where the user can take it back.
TSwitchResult TSwitchRun::ConvertSfx(const std::string& archive, bool toSfx) {
    if (!fs::is_regular_file(archive)) return Failure(archive + ": no such archive.");
    zipservice::TMarlin service;
    service.Unattended = true;
    service.SetZipFileName(archive);
    // The service runs unattended. A nonzero result becomes a failure that carries the service's
    // last message.
    if ((toSfx ? service.MakeSfx() : service.StripSfx()) != 0)
        return Failure(archive + ": " + service.LastMessage);
    return {};
}

} // namespace brindle
