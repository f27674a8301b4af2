// Runs build/bin/brindle-cli with arguments and captures its standard output
// (or its standard error).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testing_support {

struct CliResult {
    std::string out;
    int status;
};

// redirects says where the two other streams go; the pipe reads standard output.
inline CliResult RunCliRedirected(const std::string& args, const char* redirects) {
    const std::string command = BRINDLE_BIN_DIR "/brindle-cli " + args + redirects;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    const int status = pclose(pipe);
    return {out, WEXITSTATUS(status)};
}

inline CliResult RunCli(const std::string& args) {
    return RunCliRedirected(args, " 2>/dev/null");
}

// What the command wrote to standard error.
inline std::string RunCliStderr(const std::string& args) {
    return RunCliRedirected(args, " 2>&1 >/dev/null").out;
}

} // namespace testing_support
