/*
 * Parses the self-extractor's command line into TSfxArgs, accepting only "-d DIR" and "-y" in any
 * order. Also turns the settings header's folder text into the folder to propose.
 */
#include "sfx/SfxArgs.h"

namespace sfx {

bool ParseSfxArgs(const std::vector<std::string>& args, TSfxArgs& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing "-d" with nothing after it falls to the else branch and fails the whole
        // parse. A repeated "-d" keeps the last folder.
        if (args[i] == "-d" && i + 1 < args.size())
            out.Folder = args[++i], out.FolderGiven = true;
        else if (args[i] == "-y")
            out.Yes = true;
        else
            return false;
    }
    return true;
}

std::string DefaultFolder(const std::string& setting, const std::string& tempFolder) {
    if (setting.empty()) return ".";
    std::string folder = setting;
    const size_t at = folder.find("%temp%");
    // Only the first "%temp%" is replaced, and the match is case-sensitive, so "%TEMP%\x" stays as
    // written.
    if (at != std::string::npos) folder.replace(at, 6, tempFolder);
    return folder;
}

} // namespace sfx
