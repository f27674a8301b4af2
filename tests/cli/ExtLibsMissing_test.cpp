// Guards the "library not found" path of each extractor that loads a library at
// run time: brindle-cli copied to a folder without the library must report the
// library's message, fail, and write nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "support/TempDir.h"

using testing_support::TempDir;

namespace {

struct MissingLibraryCase {
    const char* label;
    const char* archive; // under tests/data
    const char* message;
};

// Runs command, returning its standard output and error together, and its status.
std::pair<std::string, int> Run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    return {out, WEXITSTATUS(pclose(pipe))};
}

class ExtLibsMissing : public testing::TestWithParam<MissingLibraryCase> {};

TEST_P(ExtLibsMissing, ReportsTheLibraryAndWritesNothing) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir / "bin");
    fs::copy_file(BRINDLE_BIN_DIR "/brindle-cli", dir / "bin/brindle-cli");
    fs::create_directory(dir / "out");
    const auto [out, status] = ::Run(dir / "bin/brindle-cli" + " extract -o " + dir / "out" + " " +
                                     BRINDLE_TEST_DATA "/" + GetParam().archive);
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
    EXPECT_NE(status, 0);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ExtLibsMissing,
    testing::Values(
        MissingLibraryCase{"Cab", "corpus/cab/libmspack_simple.cab", "Cabinet.dll not found"},
        MissingLibraryCase{"Ace", "corpus/ace/unace_onefile.ace", "Ace.dll not found"},
        MissingLibraryCase{"Rar", "corpus/rar/rarfile_rar5-subdirs.rar", "Unrar.dll not found"}),
    [](const testing::TestParamInfo<MissingLibraryCase>& i) { return i.param.label; });

// Writing a cabinet needs the library too: the run fails and no cabinet appears.
TEST(ExtLibsMissing, CabinetWriterReportsTheLibraryAndWritesNothing) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir / "bin");
    fs::copy_file(BRINDLE_BIN_DIR "/brindle-cli", dir / "bin/brindle-cli");
    dir.Write("a.txt", "some text");
    const auto [out, status] =
        ::Run(dir / "bin/brindle-cli" + " add " + dir / "new.cab" + " " + dir / "a.txt");
    EXPECT_NE(out.find("Cabinet.dll not found"), std::string::npos) << out;
    EXPECT_NE(status, 0);
    EXPECT_FALSE(fs::exists(dir / "new.cab"));
}

} // namespace
