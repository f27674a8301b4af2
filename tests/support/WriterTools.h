// What the writer tests share: writing a folder with a writer while recording
// what its host would see, content that does and does not pack, folder
// snapshots, reading back through our extractors and through peer tools (unzip,
// 7z, tar, gzip...) as independent readers, and damaged archives left alone.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/component/vroCompBase.h"
#include "engine/component/vroUnBase.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"

namespace testing_support {

// A folder's files: relative path -> content.
using Files = std::map<std::string, std::string>;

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

// Text that packs well without being one byte over and over: lines that cycle
// through 97 numbers, so matches come at many distances.
inline std::string RepeatingText(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i % 97) + " of a text that repeats itself\n";
    return s.substr(0, n);
}

// The files every writer has to carry through unchanged: empty, compressible,
// incompressible, deep below the root, and named outside ASCII.
inline Files MixedFiles() {
    return {{"empty.txt", ""},
            {"text.txt", RepeatingText(100000)},
            {"noise.bin", RandomBytes(70000)},
            {"a/b/c/deep.txt", "deep"},
            {"naïve/snow☃.txt", "unicode"}};
}

// Runs a fresh Writer on archive with these file specs, once configure has set
// it up.
template <class Writer>
WriterLog RunWriter(const std::string& archive, std::vector<std::string> specs,
                    const std::function<void(Writer&)>& configure = {}) {
    Writer writer;
    writer.SetArchiveFile(archive);
    writer.SetFileSpec(std::move(specs));
    if (configure) configure(writer);
    return RunCompress(writer);
}

template <class Writer>
WriterLog DeleteFrom(const std::string& archive, std::vector<std::string> masks) {
    return RunWriter<Writer>(archive, std::move(masks),
                             [](Writer& w) { w.Switch = vro::swDelete; });
}

// Writes the files below dir/src and archives that folder (recursively, names
// relative to src).
template <class Writer>
WriterLog ArchiveFiles(const TempDir& dir, const std::string& archive, const Files& files,
                       const std::function<void(Writer&)>& configure = {}) {
    for (const auto& [name, data] : files)
        dir.Write("src/" + name, data);
    return RunWriter<Writer>(archive, {dir / "src/*"}, [&](Writer& w) {
        w.RecurseDirs = true;
        if (configure) configure(w);
    });
}

// Every file below a folder: relative path -> content.
inline Files Snapshot(const std::filesystem::path& root) {
    Files files;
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

// What one of our extractors unpacks into a fresh dir/ours; every entry must
// come out whole, so a wrong CRC fails the test even where contents agree.
template <class Extractor>
Files ExtractedWith(const TempDir& dir, const std::string& archive,
                    const std::vector<std::string>& passwords = {}) {
    const std::filesystem::path out = dir.path() / "ours";
    std::filesystem::remove_all(out);
    Extractor x;
    const ExtractLog log = RunExtractor(x, archive, out.string(), false, passwords);
    EXPECT_TRUE(log.ok && log.errors.empty()) << testing::PrintToString(log.errors);
    for (const auto& [name, pass] : log.ends)
        EXPECT_TRUE(pass) << name;
    return Snapshot(out);
}

// What a peer's command line unpacks ({a} the archive, {o} a fresh folder).
inline Files ExtractedByPeer(const TempDir& dir, std::string command, const std::string& archive) {
    const std::filesystem::path out = dir.path() / "peer";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    command.replace(command.find("{o}"), 3, Quoted(out.string()));
    command.replace(command.find("{a}"), 3, Quoted(archive));
    EXPECT_TRUE(PeerAccepts(command)) << command;
    return Snapshot(out);
}

// An archive a writer is asked to update but cannot read, and the error it must report.
struct DamagedArchive {
    const char* label;
    std::string bytes;
    int32_t code;
};

// Adding to a damaged archive must fail without touching it: rewriting what
// could not be read would lose the entries past the damage.
template <class Writer>
void ExpectDamagedArchivesKept(const std::string& fileName,
                               const std::vector<DamagedArchive>& rows) {
    for (const DamagedArchive& row : rows) {
        TempDir dir;
        const std::string archive = dir.Write(fileName, row.bytes);
        const WriterLog log = ArchiveFiles<Writer>(dir, archive, {{"new.txt", "new"}});
        EXPECT_FALSE(log.ok) << row.label;
        EXPECT_TRUE(log.Has(row.code)) << row.label;
        EXPECT_EQ(ReadFileBytes(archive), row.bytes) << row.label;
        EXPECT_TRUE(LeftoverTemps(dir.path()).empty()) << row.label;
    }
}

} // namespace testing_support
