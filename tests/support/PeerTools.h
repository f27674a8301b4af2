// Runs a peer archiver on a file as a control: "unzip -tq FILE", "7z t FILE".
// A test skips the check when the tool is not installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

inline bool ToolInstalled(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// True when the command (output discarded) exits with 0.
inline bool PeerAccepts(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What "TOOL ARGS" prints on its standard output (its errors discarded).
inline std::string PeerOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The peer's verdict on "TOOL ARGS", or true when the tool is not installed (the
// check is then skipped, not failed).
inline bool AcceptedByPeerIfInstalled(const std::string& tool, const std::string& args) {
    return !ToolInstalled(tool) || PeerAccepts(tool + " " + args);
}

} // namespace testing_support
