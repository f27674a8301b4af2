// Guards the ACE extractor over unace.so, our own ACE reader: real archives
// (ACE 1.0 LZ77 at several qualities, solid ACE 2.0 blocked data in its EXE,
// DELTA and SOUND modes, stored entries, a two-volume set, an enciphered entry)
// extract and test to the right bytes; passwords and volumes go through the host;
// damaged archives fail with an error and never pass.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/codecs/vroCrc.h"
#include "engine/extract/vroUnAce.h"
#include "support/ExtractChecks.h"

using namespace vro;
using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/ace/";

// The host of a command line: the password comes with the command, nobody to ask.
void AskNobody(TUnBase& x) {
    x.OnGetPassword = [](TZipCommon&, const std::string&, std::string&, bool& tryAgain) {
        tryAgain = false;
    };
}

uint16_t LE16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// Makes a two-volume set of a one-volume archive, split between two entries:
// both volumes open with the main header, marked as a volume set (flag 0x0800,
// its check recomputed) and numbered. Offsets are the archive's own layout.
std::pair<std::string, std::string> SplitBetweenEntries(const std::string& archive,
                                                        int headersInFirst) {
    size_t pos = 4 + LE16(archive, 2); // past the main header
    for (int i = 0; i < headersInFirst; ++i) {
        const size_t size = LE16(archive, pos + 2);
        uint32_t packed = 0;
        for (int k = 0; k < 4; ++k)
            packed |= uint32_t{static_cast<uint8_t>(archive[pos + 7 + k])} << (8 * k);
        pos += 4 + size + packed;
    }
    auto mainHeader = [&](uint8_t volume) {
        std::string h = archive.substr(0, 4 + LE16(archive, 2));
        h[6] = static_cast<char>(h[6] | 0x08); // flags 0x0800, high byte
        h[17] = static_cast<char>(volume);     // volume number
        const uint32_t check = Crc32Update(0xFFFFFFFF, h.data() + 4, h.size() - 4);
        h[0] = static_cast<char>(check);
        h[1] = static_cast<char>(check >> 8);
        return h;
    };
    return {mainHeader(0) + archive.substr(mainHeader(0).size(), pos - mainHeader(0).size()),
            mainHeader(1) + archive.substr(pos)};
}

} // namespace

TEST(UnAce, LibraryIsBuiltBesideThePrograms) {
    ASSERT_TRUE(TUnACE::LibraryLoaded()) << "unace.so missing from " BRINDLE_BIN_DIR;
}

TEST(UnAce, RealArchivesExtractByteIdentical) {
    struct Row {
        const char* archive;
        const char* password;
        size_t fileCount;
        std::vector<ExpectedFile> files; // a sample of them
    };
    const Row rows[] = {
        // ACE 1.0 LZ77 at normal, good and best quality.
        {"unace_onefile.ace", "", 1, {{"CHANGES.LOG", 38729, 0xb8a7cc4e}}},
        {"unace_trps.ace", "", 1, {{"CRT30KG.exe", 13312, 0xe6a1b63b}}},
        {"unace_ALCHT.ACE", "", 1, {{"slots.crd", 103688, 0x0ec051fd}}},
        // Solid, with folders, stored members and an empty file.
        {"unace_zdir.ace",
         "",
         20,
         {{"zman/man1/xx/emptyfile", 0, 0},
          {"zman/man1/xx/mmmmmm/fsckme.flg", 24, 0x6f59665b},
          {"zman/man8/resize2fs.8", 5490, 0x074805e2}}},
        {"unace_ZGFX2.ace", "", 223, {{"ZGFX2/extra/sub/InGame.pal", 2968, 0x42529309}}},
        {"sflock_ace_nested.ace", "", 1, {{"b00/ace.txt", 8, 0x135fbd38}}},
        // ACE 2.0 blocked over two volumes: EXE then DELTA in the executable, EXE
        // in the boot record, SOUND in the wave, a stored picture, and a file
        // split between the volumes.
        {"unace_multivol2.ace",
         "",
         37,
         {{"multivol2/ftpdmin.exe", 65536, 0x9eba7f9a},
          {"multivol2/grldr.mbr", 8192, 0x6715cb43},
          {"multivol2/notification.wav", 11008, 0xbe844649},
          {"multivol2/gtkam-folder-camera.png", 4087, 0x8fd4b18d},
          {"multivol2/sdl2.m4", 8060, 0x0ae512a6},
          {"multivol2/lib-link.m4", 33059, 0x14ac2287}}},
        {"unace_passwd2.ace", "1234", 1, {{"passwd2.m4", 15859, 0x1ece60ab}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        TempDir dir;
        TUnACE x;
        GrantVolumes(x);
        AskNobody(x);
        const ExtractLog log =
            RunExtractor(x, kCorpus + row.archive, dir / "out", false, {row.password});
        EXPECT_TRUE(log.ok);
        EXPECT_TRUE(log.errors.empty());
        EXPECT_EQ(FilesBelow(dir / "out").size(), row.fileCount);
        ExpectFiles(dir / "out", row.files);
        EXPECT_EQ(log.ends.size(), row.fileCount);
        for (const auto& [fn, pass] : log.ends)
            EXPECT_TRUE(pass) << fn;
    }
}

TEST(UnAce, TestingChecksEveryEntryAndWritesNothing) {
    TempDir dir;
    TUnACE x;
    GrantVolumes(x);
    const ExtractLog log = RunExtractor(x, kCorpus + "unace_multivol2.ace", dir / "out", true);
    EXPECT_TRUE(log.ok);
    EXPECT_EQ(log.ends.size(), 37u);
    for (const auto& [fn, pass] : log.ends)
        EXPECT_TRUE(pass) << fn;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(UnAce, IntegrityTesterTestsAceArchives) {
    const TesterRun run = RunTester(kCorpus + "unace_zdir.ace");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.status.size(), 20u);
    for (const auto& [fn, pass] : run.status)
        EXPECT_TRUE(pass) << fn;
}

// One name from the middle of a solid archive: the entries before it are decoded
// on the way (their window is needed) but not written.
TEST(UnAce, SinglePlainNameFromASolidArchive) {
    TempDir dir;
    TUnACE x;
    x.SetFileSpec({"mp0818.DSL"});
    x.SetArchiveFile(kCorpus + "unace_ZGFX2.ace");
    x.SetExtractDir(dir / "out");
    EXPECT_TRUE(x.Extract());
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"ZGFX2/Map/mp0818.DSL"});
    ExpectFiles(dir / "out", {{"ZGFX2/Map/mp0818.DSL", 61, 0xfc3282a9}});
}

TEST(UnAce, PasswordsComeFromTheHost) {
    struct Row {
        const char* label;
        bool askHost;
        std::string answer;
        int wantAsked;
        bool wantExtracted;
    };
    const Row rows[] = {
        {"no host to ask", false, "", 0, false},
        {"right password", true, "1234", 1, true},
        {"wrong password", true, "4321", 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        TUnACE x;
        int asked = 0;
        if (row.askHost) AnswerPasswords(x, row.answer, asked);
        const ExtractLog log = RunExtractor(x, kCorpus + "unace_passwd2.ace", dir / "out");
        EXPECT_EQ(asked, row.wantAsked);
        EXPECT_EQ(log.ok, row.wantExtracted);
        EXPECT_EQ(log.Has(E_INVALIDPASSWORD), !row.wantExtracted);
        if (row.wantExtracted) {
            ExpectFiles(dir / "out", {{"passwd2.m4", 15859, 0x1ece60ab}});
            EXPECT_EQ(x.Password, row.answer); // kept for the next run
        } else {
            EXPECT_TRUE(FilesBelow(dir / "out").empty());
            EXPECT_TRUE(x.Password.empty());
        }
    }
}

TEST(UnAce, RefusedVolumeStopsWithoutFalseSuccess) {
    TempDir dir;
    TUnACE x;
    int asked = 0;
    RefuseVolumes(x, asked);
    const ExtractLog log = RunExtractor(x, kCorpus + "unace_multivol2.ace", dir / "out");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(log.ok);
    EXPECT_TRUE(log.Has(E_USERABORT));
    ASSERT_FALSE(log.ends.empty());
    EXPECT_FALSE(log.ends.back().second); // the split file
    EXPECT_FALSE(fs::exists(dir / "out/multivol2/sdl2.m4"));
}

// A volume may end between two entries; the entries of the next volume are still
// extracted, and the solid window carries over.
TEST(UnAce, VolumeSetSplitBetweenEntriesGoesOn) {
    TempDir dir;
    const auto [first, second] = SplitBetweenEntries(ReadFileBytes(kCorpus + "unace_zdir.ace"), 12);
    dir.Write("set.ace", first);
    dir.Write("set.c00", second);
    TUnACE x;
    GrantVolumes(x);
    const ExtractLog log = RunExtractor(x, dir / "set.ace", dir / "out");
    EXPECT_TRUE(log.ok);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(FilesBelow(dir / "out").size(), 20u);
    ExpectFiles(dir / "out", {{"zman/man8/resize2fs.8", 5490, 0x074805e2}});
}

// Cut short or overwritten, an archive gives an error, never a crash or a pass.
TEST(UnAce, DamagedArchivesFailWithAnError) {
    const std::string lz77 = ReadFileBytes(kCorpus + "unace_onefile.ace");
    const std::string blocked = ReadFileBytes(kCorpus + "unace_multivol2.ace");
    struct Row {
        const char* label;
        std::string bytes;
    };
    const Row rows[] = {
        {"cut in the main header", lz77.substr(0, 20)},
        {"cut in the file header", lz77.substr(0, 60)},
        {"cut in the data", lz77.substr(0, lz77.size() / 2)},
        {"file header overwritten", Flipped(lz77, 50, 4)},
        {"LZ77 data overwritten", Flipped(lz77, lz77.size() / 2, 64)},
        {"blocked data overwritten", Flipped(blocked, 20000, 64)},
        {"header then noise", lz77.substr(0, 100) + std::string(4000, '\xA5')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        TUnACE x;
        const ExtractLog log = RunExtractor(x, dir.Write("bad.ace", row.bytes), dir / "out", true);
        EXPECT_FALSE(AllPassed(log) && log.errors.empty());
    }
}
