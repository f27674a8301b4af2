// Running another program and waiting for it: the desktop's own tools (xdg-mime,
// update-desktop-database, xdg-open) are programs, not libraries.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TProcessResult {
    bool Started = false; // false when the program could not be found or run
    int ExitCode = -1;    // the exit status; -1 when it ended by a signal
    std::string Output;   // what it wrote to its standard output
};

// Runs args[0] (looked up on PATH) with the arguments as they are, no shell
// between, and waits for it. Standard error goes where ours goes.
TProcessResult RunProgram(const std::vector<std::string>& args);

// Starts args[0] and does not wait (the program lives on after ours ends).
bool StartProgram(const std::vector<std::string>& args);

} // namespace platform
