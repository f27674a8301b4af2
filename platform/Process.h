// Running another program and waiting for it: the desktop's own tools (xdg-mime,
// update-desktop-database, xdg-open) are programs, not libraries.
#pragma once

#include <chrono>
#include <functional>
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

// Starts args[0] without waiting for it to finish (it lives on after ours ends),
// but gives it `grace` to fail: false when it could not start or ended with a
// non-zero status within that time. A launcher such as xdg-open that reports a
// missing handler at once is caught; one that stays to run what it opened
// counts as started.
bool StartProgram(const std::vector<std::string>& args,
                  std::chrono::milliseconds grace = std::chrono::seconds(2));

// StartProgram without holding the caller up for the grace: the program is
// started and judged on a thread of its own, which then calls `judged` (when
// given) with StartProgram's answer.
void StartProgramThen(const std::vector<std::string>& args,
                      std::function<void(bool started)> judged,
                      std::chrono::milliseconds grace = std::chrono::seconds(2));

} // namespace platform
