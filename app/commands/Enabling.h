// Which archive commands are on for the archive that is open: the per-kind table
// the window applies to its menus, toolbar and context menus after every open and
// close. Plain data in, plain data out, so the table is tested without windows.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brindle {

struct TArchiveState {
    bool Open = false;
    std::string Kind;      // the open archive's kind (".zip", ".rar", ...)
    std::string Extension; // its own file-name extension, lower case
    bool ReadOnly = false;
    bool Spanned = false;
    bool VirusScanner = false; // the "Virus Scan Program" setting names a file
    bool InstallAvailable = false;
};

// Every command of the table with whether it is enabled.
std::vector<std::pair<int, bool>> CommandStates(const TArchiveState& state);

} // namespace brindle
