// Guards the ARJ extractor: every method decoding, garbled entries with the right
// and the wrong password, files split over volumes rebuilt whole, archives behind
// a stub, and damaged headers ending the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/extract/vroUnArj.h"
#include "engine/extract/vroZipCheck.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/arj/";

// Collects what the extractor's callbacks report during one run.
struct Outcome {
    bool ok = false;
    std::vector<std::pair<std::string, bool>> ends; // (file name part, CRC_PASS)
    std::vector<int32_t> errors;
    // An empty list counts as not passed, so a run that extracted nothing cannot look good.
    bool AllPassed() const {
        return !ends.empty() &&
               std::all_of(ends.begin(), ends.end(), [](const auto& e) { return e.second; });
    }
    bool Reported(int32_t code) const {
        return std::find(errors.begin(), errors.end(), code) != errors.end();
    }
};

// Extracts everything to dir/out and records each end report by bare file name, along with every
// error code. The configure hook runs last, after the defaults, so it can set passwords or volume
// handling before Extract starts.
Outcome ExtractArj(const TempDir& dir, const std::string& archive,
                   const std::function<void(TUnARJ&)>& configure = {}) {
    Outcome r;
    TUnARJ x;
    x.SetFileSpec({"*.*"});
    x.OnEnd = [&](TZipCommon&, const std::string& fn, bool pass) {
        r.ends.emplace_back(std::filesystem::path(fn).filename().string(), pass);
    };
    x.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                    int32_t code) { r.errors.push_back(code); };
    x.SetArchiveFile(archive);
    x.SetExtractDir(dir / "out");
    if (configure) configure(x);
    r.ok = x.Extract();
    return r;
}

// Copies a corpus file into the temporary directory, so later volumes sit beside the first volume
// and can be found there.
std::string Copy(const TempDir& dir, const std::string& name) {
    return dir.Write(name, ReadFileBytes(kCorpus + name));
}

void TakeNextVolumes(TUnARJ& x) {
    // Accepts the next volume only when its file exists. A missing volume cancels the request
    // instead of ending the run some other way.
    x.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
        cancel = !exists;
    };
}

} // namespace

// Each archive holds one method; the decoded file's size is checked. The method 4 row also shows
// that nested folders with spaces in their names are recreated.
TEST(UnArj, EveryMethodDecodes) {
    struct Row {
        const char* label;
        const char* archive;
        const char* file;
        int64_t size;
    } rows[] = {
        {"stored", "arj_m0.arj", "random.bin", 24576},
        {"method 1", "arj_m1.arj", "big_text.txt", 200000},
        {"method 2", "arj_full_m2.arj", "big_text.txt", 200000},
        {"method 3", "arj_m3.arj", "random.bin", 24576},
        {"method 4", "arj_full_m4.arj", "dir one/sub dir/nested file.txt", 900},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        const Outcome out = ExtractArj(dir, kCorpus + r.archive);
        EXPECT_TRUE(out.ok);
        EXPECT_TRUE(out.AllPassed());
        EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(dir / ("out/" + std::string(r.file))).size()),
                  r.size);
    }
}

TEST(UnArj, GarbledEntriesNeedTheirPassword) {
    const std::string archive = kCorpus + "arj_garbled_pw-secret.arj";
    {
        SCOPED_TRACE("right password: the key adds each header's modifier");
        TempDir dir;
        const Outcome out = ExtractArj(dir, archive, [](TUnARJ& x) { x.SetPasswords({"secret"}); });
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.ends.size(), 3u);
        EXPECT_TRUE(out.AllPassed());
    }
    {
        SCOPED_TRACE("wrong password: the first entry fails and ends the run");
        TempDir dir;
        const Outcome out = ExtractArj(dir, archive, [](TUnARJ& x) { x.SetPasswords({"wrong"}); });
        // The wrong key ends the run after the first entry: there is one failed end report and
        // E_INVALIDPASSWORD is reported.
        EXPECT_FALSE(out.ok);
        ASSERT_EQ(out.ends.size(), 1u);
        EXPECT_FALSE(out.ends[0].second);
        EXPECT_TRUE(out.Reported(E_INVALIDPASSWORD));
    }
    {
        SCOPED_TRACE("no password and no one to ask: the run stops");
        TempDir dir;
        const Outcome out = ExtractArj(dir, archive);
        EXPECT_EQ(out.ends.size(), 1u);
        EXPECT_FALSE(out.AllPassed());
    }
    {
        SCOPED_TRACE("a plain method-4 entry after a garbled one is not deciphered");
        TempDir dir;
        // Both files' sizes are checked, so the method 4 entry must not be run through the cipher
        // left over from the garbled entry.
        const Outcome out = ExtractArj(dir, BRINDLE_TEST_DATA "/lzh/arj_garbled_then_m4.arj",
                                       [](TUnARJ& x) { x.SetPasswords({"key42"}); });
        EXPECT_TRUE(out.AllPassed());
        EXPECT_EQ(ReadFileBytes(dir / "out/first.txt").size(), 2197u);
        EXPECT_EQ(ReadFileBytes(dir / "out/second.txt").size(), 1664u);
    }
}

TEST(UnArj, FileSplitOverVolumesIsRebuilt) {
    TempDir dir;
    const std::string first = Copy(dir, "arj_multivolume_m1.arj");
    Copy(dir, "arj_multivolume_m1.a01");
    // Only the first volume is named. The .a01 file is reached through OnNextVolume, and the file
    // split across the two volumes is checked at its full 200,000 bytes.
    const Outcome out = ExtractArj(dir, first, TakeNextVolumes);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.AllPassed());
    EXPECT_EQ(out.ends.size(), 3u);
    EXPECT_EQ(ReadFileBytes(dir / "out/big_text.txt").size(), 200000u);

    // Testing follows the same volumes.
    TZipCheck check;
    check.SetFileSpec({"*.*"});
    check.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists,
                            bool& cancel) { cancel = !exists; };
    // TZipCheck reports through OnStatus rather than OnEnd. All three entries, including the split
    // one, must pass.
    std::vector<bool> tested;
    check.OnStatus = [&](TZipCommon&, const std::string&, bool pass) { tested.push_back(pass); };
    check.SetArchiveFile(first);
    EXPECT_TRUE(check.TestArchive());
    EXPECT_EQ(tested, std::vector<bool>(3, true));

    // Without the next volume the split file fails.
    TempDir alone;
    // Only the first volume is copied, so the request for the next one is cancelled and the split
    // file cannot pass.
    const Outcome cut = ExtractArj(alone, Copy(alone, "arj_multivolume_m1.arj"), TakeNextVolumes);
    EXPECT_FALSE(cut.AllPassed());
}

// A later volume tested on its own: the piece continuing a file from the
// volume before carries its own CRC and is checked; extracting leaves it out.
TEST(UnArj, ContinuedPieceMetAloneIsTested) {
    const std::string second = ReadFileBytes(kCorpus + "arj_multivolume_m1.a01");
    const auto testAlone = [](const std::string& bytes) {
        TempDir dir;
        TZipCheck check;
        check.SetFileSpec({"*.*"});
        std::vector<std::pair<std::string, bool>> tested;
        check.OnStatus = [&](TZipCommon&, const std::string& fn, bool pass) {
            tested.emplace_back(std::filesystem::path(fn).filename().string(), pass);
        };
        check.SetArchiveFile(dir.Write("v.a01", bytes));
        check.TestArchive();
        return tested;
    };
    const auto sound = testAlone(second);
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.front(), std::make_pair(std::string("big_text.txt"), true));
    std::string flipped = second;
    // XOR with 0x55 changes the byte, so the CRC of the continued piece no longer matches.
    flipped[flipped.size() * 3 / 10] ^= 0x55; // inside the continued piece's data
    EXPECT_FALSE(testAlone(flipped).front().second);

    TempDir dir;
    // Extracting the later volume alone writes no big_text.txt. AllPassed needs at least one end
    // report, so the other entries in the volume must still extract and pass.
    const Outcome extracted = ExtractArj(dir, dir.Write("v.a01", second));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/big_text.txt"));
    EXPECT_TRUE(extracted.AllPassed());
}

TEST(UnArj, ArchiveBehindAStubIsFound) {
    TempDir dir;
    // In the DOS header, eCp counts 512-byte pages and eCblp gives the bytes used in the last
    // page. Here that is (2 − 1) × 512 + 100 = 612, matching the size the image is cut to.
    std::string image =
        testing_support::BuildPeWithStrings({}, {.minSize = 612, .eCblp = 100, .eCp = 2});
    image.resize(612);
    const std::string exe = dir.Write("sfx.exe", image + ReadFileBytes(kCorpus + "arj_m1.arj"));
    const Outcome out = ExtractArj(dir, exe);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.AllPassed());
    EXPECT_EQ(ReadFileBytes(dir / "out/random.bin").size(), 24576u);
}

TEST(UnArj, DamagedHeadersEndTheRun) {
    std::string bytes = ReadFileBytes(kCorpus + "arj_m1.arj");
    // The first local header follows the main header; its name lies 34 bytes in.
    const size_t mainSize = static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8;
    // The local header starts after the id and size (4 bytes), the main header, its 4-byte CRC and
    // a 2-byte extended-header size. For example, a mainSize of 40 puts it at 50.
    const size_t local = 4 + mainSize + 4 + 2;
    struct Row {
        const char* label;
        size_t at;
        int32_t error;
    } rows[] = {
        {"header CRC", local + 34, E_HEADERCRC},
        {"header id", local, E_BADHEADER},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TempDir dir;
        std::string damaged = bytes;
        // Byte 34 of the local header lies in the name, so changing it breaks only the header CRC.
        // Changing the first byte breaks the id itself.
        damaged[r.at] = static_cast<char>(damaged[r.at] ^ 0x5A);
        const Outcome out = ExtractArj(dir, dir.Write("a.arj", damaged));
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.Reported(r.error));
        // Both faults stop the run before any entry is reported.
        EXPECT_TRUE(out.ends.empty());
    }
}
