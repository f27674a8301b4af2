// What the writer tests share: running a writer while recording what its host
// would see, content that deflate cannot shrink, folder snapshots, and peer tools
// (unzip, 7z, tar, gzip...) as independent readers of what we wrote.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/vroCompBase.h"
#include "support/TempDir.h"

namespace testing_support {

struct WriterLog {
    bool ok = false;
    std::vector<int32_t> errors;
    std::vector<std::string> ends;

    bool Has(int32_t code) const {
        for (int32_t e : errors)
            if (e == code) return true;
        return false;
    }
};

// Runs Compress() on a writer that is set up already.
inline WriterLog RunCompress(vro::TCompBase& w) {
    WriterLog log;
    w.OnError = [&](vro::TZipCommon&, const std::string&, const std::string&, const std::string&,
                    int32_t code) { log.errors.push_back(code); };
    if (!w.OnEnd)
        w.OnEnd = [&](vro::TZipCommon&, const std::string& fn, bool) { log.ends.push_back(fn); };
    log.ok = w.Compress();
    return log;
}

// Bytes no compressor can shrink, the same for the same seed.
inline std::string RandomBytes(size_t n, uint32_t seed = 1) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Every file below a folder: relative path -> content.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), root).string()] =
                ReadFileBytes(e.path().string());
    return files;
}

// Names in a folder that a run would have left behind as temporary files.
inline std::vector<std::string> LeftoverTemps(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".vro")) names.push_back(e.path().string());
    return names;
}

inline bool ToolOnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a peer tool's command line quietly; true when it exits 0.
inline bool PeerAccepts(const std::string& commandLine) {
    return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0;
}

// The same where the tool may be missing (a dev box): true without it.
inline bool PeerAcceptsIfPresent(const std::string& tool, const std::string& commandLine) {
    return !ToolOnPath(tool) || PeerAccepts(commandLine);
}

inline std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

} // namespace testing_support
