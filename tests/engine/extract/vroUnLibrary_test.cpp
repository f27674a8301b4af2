// Guards what the RAR and ACE extractors share over their libraries: a host
// handler that throws from inside a library callback must not unwind through
// the library's frames, yet its exception must reach the caller once the
// library call has returned, and the extractor must run again afterwards. Two
// extractions on two threads at once must each receive their own data: the
// libraries' callbacks carry no context, so a shared slot would hand one run's
// bytes to the other.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "engine/extract/vroUnAce.h"
#include "engine/extract/vroUnRar.h"
#include "support/ExtractChecks.h"

using namespace vro;
using namespace testing_support;

namespace {

struct VolumeSet {
    const char* label;
    std::function<std::unique_ptr<TUnBase>()> make;
    std::string firstVolume;
    size_t entries; // the set's files, the last of them split between volumes
};

const VolumeSet kSets[] = {
    {"ACE", [] { return std::make_unique<TUnACE>(); },
     BRINDLE_TEST_DATA "/corpus/ace/unace_multivol2.ace", 37},
    {"RAR", [] { return std::make_unique<TUnRAR>(); },
     BRINDLE_TEST_DATA "/corpus/rar/rarfile_rar5-vols.part1.rar", 2},
};

} // namespace

TEST(UnLibrary, HostExceptionInAVolumeCallbackReachesTheCaller) {
    for (const VolumeSet& set : kSets) {
        SCOPED_TRACE(set.label);
        TempDir dir;
        const std::unique_ptr<TUnBase> x = set.make();
        x->OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool, bool&) {
            throw std::runtime_error("host failed");
        };
        EXPECT_THROW(RunExtractor(*x, set.firstVolume, dir / "out", true), std::runtime_error);

        // Nothing of the failed run lingers: the next one goes through the set.
        GrantVolumes(*x);
        const ExtractLog log = RunExtractor(*x, set.firstVolume, dir / "out", true);
        EXPECT_TRUE(log.ok);
        EXPECT_EQ(log.ends.size(), set.entries);
        EXPECT_TRUE(AllPassed(log));
    }
}

TEST(UnLibrary, TwoThreadsExtractAtOnceEachWithItsOwnData) {
    struct Pair {
        const char* label;
        std::function<std::unique_ptr<TUnBase>()> make;
        std::string first, second;
    };
    const Pair pairs[] = {
        {"ACE", [] { return std::make_unique<TUnACE>(); },
         BRINDLE_TEST_DATA "/corpus/ace/unace_multivol2.ace",
         BRINDLE_TEST_DATA "/corpus/ace/unace_onefile.ace"},
        {"RAR", [] { return std::make_unique<TUnRAR>(); },
         BRINDLE_TEST_DATA "/corpus/rar/libarchive_test_read_format_rar_multi_lzss_blocks.rar",
         BRINDLE_TEST_DATA "/corpus/rar/libarchive_test_read_format_rar_multivolume.part0001.rar"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.label);
        TempDir dir;
        const auto run = [&](const std::string& archive, const std::string& out) {
            const std::unique_ptr<TUnBase> x = pair.make();
            GrantVolumes(*x);
            return RunExtractor(*x, archive, dir / out, true);
        };
        ExtractLog first, second;
        std::thread other([&] { second = run(pair.second, "second"); });
        first = run(pair.first, "first");
        other.join();
        for (const ExtractLog* log : {&first, &second}) {
            EXPECT_TRUE(log->ok);
            EXPECT_TRUE(AllPassed(*log));
        }
    }
}
