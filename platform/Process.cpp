// Child processes through posix_spawnp, so arguments reach the program exactly as
// given (no shell quoting) and the child inherits nothing but the three streams.
#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::vector<char*> ArgumentVector(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TProcessResult RunProgram(const std::vector<std::string>& args) {
    TProcessResult result;
    if (args.empty()) return result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> argv = ArgumentVector(args);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (error == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            result.Output.append(buffer, static_cast<size_t>(n));
        }
    }
    close(pipeEnds[0]);
    if (error != 0) return result;
    result.Started = true;
    result.ExitCode = WaitFor(pid);
    // A program that cannot be executed after the spawn exits 127, as a shell's would.
    result.Started = result.ExitCode != 127;
    return result;
}

bool StartProgram(const std::vector<std::string>& args, std::chrono::milliseconds grace) {
    if (args.empty()) return false;
    std::vector<char*> argv = ArgumentVector(args);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the started program outlives ours and our terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    do {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    // Still running: reaped whenever it ends, so it leaves no zombie behind.
    std::thread([pid] { WaitFor(pid); }).detach();
    return true;
}

void StartProgramThen(const std::vector<std::string>& args,
                      std::function<void(bool started)> judged, std::chrono::milliseconds grace) {
    std::thread([args, judged = std::move(judged), grace] {
        const bool started = StartProgram(args, grace);
        if (judged) judged(started);
    }).detach();
}

} // namespace platform
