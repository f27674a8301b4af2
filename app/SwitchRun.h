// The work of the command-line switches the file-manager actions call: extract
// here, into a new folder or into a chosen one, and compress a list of files into
// a new ZIP archive. Runs without the main window; what needs a dialog (the
// folder to extract to, the context-add dialog) comes in through the hooks, so
// tests and the program supply their own. The self-extractor conversions run
// through the ZIP service.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "engine/component/vroBase.h"

namespace brindle {

struct TSwitchResult {
    int ExitCode = 0;                // 0 done, 1 some entry or file failed, 2 nothing done
    std::vector<std::string> Errors; // one readable line each
};

class TSwitchRun {
public:
    // "-et": the folder the user picked, empty when cancelled.
    std::function<std::string(const std::string& archive)> ChooseFolder;
    // "-a": the context-add dialog, modally, for these absolute paths.
    std::function<TSwitchResult(const std::vector<std::string>& paths)> ContextAdd;
    // The progress of an extraction or of "-aZ" in percent, and whether the user
    // stopped it there; a stopped run ends as cancelled, not as failed.
    std::function<void(int percent)> ShowProgress;
    std::function<bool()> Stopped;

    // cwd: where relative paths start; programDir: where "brndce.dat" may lie.
    TSwitchResult Run(const TStartCommand& command, const std::string& cwd,
                      const std::string& programDir);

private:
    TSwitchResult Extract(const std::string& archive, const std::string& destination);
    TSwitchResult CompressList(const std::string& listFile);
    // "-a": the files of the command line, else those of the default list file.
    TSwitchResult AddInDialog(const std::vector<std::string>& paths, const std::string& listFile);
    // NAME.zip into the self-extractor NAME.exe, or back.
    TSwitchResult ConvertSfx(const std::string& archive, bool toSfx);
    // Reports a component's progress and stops it when the user asked to.
    void FollowProgress(vro::TZipCommon& component);
    bool WasStopped() const { return Stopped && Stopped(); }
};

} // namespace brindle
