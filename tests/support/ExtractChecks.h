// What the extractor tests check an extracted folder and a run's log against:
// files by size and CRC (zlib's, not the engine's own), the regular files below
// a folder, whether every entry passed, the host answers a run is given, and
// the damage done to archives that must then fail.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/component/vroUnBase.h"
#include "engine/extract/vroZipCheck.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"

namespace testing_support {

struct ExpectedFile {
    const char* path;
    size_t size;
    uint32_t crc;
};

inline uint32_t FileCrc(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Every regular file below dir (links not followed), as sorted "a/b" paths.
inline std::vector<std::string> FilesBelow(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink())
            files.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// Each file exists below dir with its size and CRC.
inline void ExpectFiles(const std::string& dir, const std::vector<ExpectedFile>& files) {
    for (const ExpectedFile& f : files) {
        const std::string path = dir + "/" + f.path;
        ASSERT_TRUE(std::filesystem::exists(path)) << f.path;
        EXPECT_EQ(std::filesystem::file_size(path), f.size) << f.path;
        EXPECT_EQ(FileCrc(path), f.crc) << f.path;
    }
}

// At least one entry ended, and every one passed its check.
inline bool AllPassed(const ExtractLog& log) {
    return !log.ends.empty() &&
           std::all_of(log.ends.begin(), log.ends.end(), [](const auto& e) { return e.second; });
}

// Volumes are taken under the names offered, as a host whose user agrees.
inline void GrantVolumes(vro::TUnBase& x) {
    x.OnNextVolume = [](vro::TZipCommon&, std::string&, const std::string&, bool exists,
                        bool& cancel) { cancel = !exists; };
}

// A host that refuses every next volume, counting the requests in asked.
inline void RefuseVolumes(vro::TUnBase& x, int& asked) {
    x.OnNextVolume = [&asked](vro::TZipCommon&, std::string&, const std::string&, bool,
                              bool& cancel) {
        ++asked;
        cancel = true;
    };
}

// A host that answers every password question with answer, counting the
// questions in asked.
inline void AnswerPasswords(vro::TUnBase& x, const std::string& answer, int& asked) {
    x.OnGetPassword = [&asked, answer](vro::TZipCommon&, const std::string&, std::string& password,
                                       bool& tryAgain) {
        ++asked;
        password = answer;
        tryAgain = true;
    };
}

// The integrity tester over every entry of archive: its result and the status
// reported per entry.
struct TesterRun {
    bool ok = false;
    std::vector<std::pair<std::string, bool>> status;
};

inline TesterRun RunTester(const std::string& archive) {
    TesterRun run;
    vro::TZipCheck check;
    check.SetFileSpec({"*.*"});
    check.OnStatus = [&](vro::TZipCommon&, const std::string& fn, bool pass) {
        run.status.emplace_back(fn, pass);
    };
    check.SetArchiveFile(archive);
    run.ok = check.TestArchive();
    return run;
}

// bytes with count of them from `at` on inverted (fewer where the end comes first).
inline std::string Flipped(std::string bytes, size_t at, size_t count) {
    for (size_t i = at; i < at + count && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    return bytes;
}

} // namespace testing_support
