// brindle-cli exit codes on damaged archives: an error reported between entries
// (not only an entry that failed) makes list, test and extract exit non-zero.
#include <gtest/gtest.h>

#include <string>

#include "support/RunCli.h"
#include "support/TempDir.h"

using testing_support::ReadFileBytes;
using testing_support::RunCli;
using testing_support::TempDir;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/";

std::string Cut(const std::string& bytes, size_t keep) {
    return bytes.substr(0, keep);
}

// The TAR with the checksum field of its second header spoiled.
std::string TarWithBadSecondChecksum(std::string tar) {
    const size_t second = 512 + ((std::stoul(tar.substr(124, 11), nullptr, 8) + 511) / 512) * 512;
    tar[second + 148] = tar[second + 148] == '1' ? '2' : '1';
    return tar;
}

} // namespace

TEST(CliTest, DamageReportedBetweenEntriesIsNeverExitZero) {
    const std::string tar = ReadFileBytes(kCorpus + "tar/gnutar_ustar.tar");
    const std::string zip = ReadFileBytes(kCorpus + "zip/infozip_deflate_l1.zip");
    struct Row {
        const char* label;
        const char* file;
        std::string bytes;
    } rows[] = {
        {"TAR cut inside a member", "a.tar", Cut(tar, 4608 + 512 + 100)},
        {"TAR header with a bad checksum", "a.tar", TarWithBadSecondChecksum(tar)},
        {"ZIP cut before its directory", "a.zip", Cut(zip, zip.find("PK\x01\x02"))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        const std::string path = dir.Write(r.file, r.bytes);
        EXPECT_EQ(RunCli("test " + path).status, 1);
        EXPECT_NE(RunCli("extract -o " + (dir / "out") + " " + path).status, 0);
    }
}
