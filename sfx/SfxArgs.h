// The self-extractor stubs' command line and default folder, shared by the Linux
// and the Windows stub.
//
//   ARCHIVE.exe                 shows caption and message, asks for the folder
//   ARCHIVE.exe -d DIR -y       extracts into DIR, overwriting without asking
#pragma once

#include <string>
#include <vector>

namespace sfx {

struct TSfxArgs {
    std::string Folder;
    bool FolderGiven = false;
    bool Yes = false; // unattended: no questions, overwrite
};

// false on anything but "-d DIR" and "-y".
bool ParseSfxArgs(const std::vector<std::string>& args, TSfxArgs& out);

// The folder the settings header proposes: "%temp%" stands for the temporary
// folder, blank for the current folder.
std::string DefaultFolder(const std::string& setting, const std::string& tempFolder);

} // namespace sfx
