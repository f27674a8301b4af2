// Guards TMarlin's work through zipdll.so and unzdll.so, loaded from bin/ the way
// the program loads them: what Add writes is read by unzip and 7z (levels,
// store suffixes, passwords), freshen/update/move/delete change only what they
// should, extraction raises every event with the answers honoured (overwrite,
// skipped, wrong then right password, a refused one skipping only its entry, CRC
// errors) and hands the caller's folder back, a stop answered mid-run leaves the
// old archive byte for byte, spanned sets and new self-extractors are written and
// read through the maintenance steps, and a missing or wrong library is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"
#include "zipservice/Marlin.h"
#include "zipservice/PasswordHook.h"
#include "zipservice/ZipCommandRecords.h"

using namespace zipservice;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// A tree of sources: two texts compress, the ".zip" one must be stored as it is.
struct Sources {
    TempDir dir;
    std::string root;
    Sources() : root(dir / "src") {
        dir.Write("src/a.txt", std::string(4000, 'a'));
        dir.Write("src/sub/b.txt", std::string(3000, 'b'));
        dir.Write("src/c.zip", std::string(2000, 'c'));
    }
};

void Prepare(TMarlin& m, const std::string& archive) {
    m.SetDLLDirectory(BRINDLE_BIN_DIR);
    m.SetZipFileName(archive);
}

// The events name files with "\" separators.
std::string NamePart(const std::string& path) {
    return path.substr(path.find_last_of('\\') + 1);
}

bool PeerAccepts(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string MethodsOf(const TMarlin& m) {
    std::string methods;
    for (const ZipDirEntry& e : m.DirEntries())
        methods += e.FileName + "=" + std::to_string(e.CompressionMethod) + ";";
    return methods;
}

void SetAge(const std::string& path, int hoursAgo) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
}

TEST(MarlinLibrary, AddWritesWhatPeersReadWithLevelsSuffixesAndPassword) {
    struct Case {
        const char* name;
        int level;
        const char* password;
        const char* methods;
    };
    const Case cases[] = {
        {"deflate, .zip stored", 9, "", "src\\c.zip=0;src\\a.txt=8;src\\sub\\b.txt=8;"},
        {"level 0 stores all", 0, "", "src\\c.zip=0;src\\a.txt=0;src\\sub\\b.txt=0;"},
        {"encrypted", 6, "s3cret", "src\\c.zip=0;src\\a.txt=8;src\\sub\\b.txt=8;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        const std::string archive = s.dir / "out.zip";
        TMarlin m;
        Prepare(m, archive);
        std::vector<ProgressType> progress;
        m.OnProgress = [&](TMarlin&, ProgressType t, const std::string&, int32_t) {
            if (t != pgBytesDone) progress.push_back(t);
        };
        m.AddCompLevel = c.level;
        m.AddOptions = {AddDirNames, AddRecurseDirs};
        if (*c.password) m.AddOptions.Include(AddEncrypt);
        m.SetPassword(c.password);
        m.FSpecArgs = {s.root};
        m.Add();
        EXPECT_EQ(m.ProcessedCount, 3);
        EXPECT_TRUE(m.FSpecArgs.empty());
        EXPECT_EQ(MethodsOf(m), c.methods); // listed again after the add
        EXPECT_EQ(progress, (std::vector<ProgressType>{pgFileCount, pgTotalSize, pgFileStart,
                                                       pgFileStart, pgFileStart, pgBatchEnd}));
        for (const ZipDirEntry& e : m.DirEntries())
            EXPECT_EQ(e.Encrypted, *c.password != 0) << e.FileName;
        const std::string pw = c.password;
        EXPECT_TRUE(PeerAccepts("unzip -qq -t -P '" + pw + "' " + archive + " >/dev/null"));
        EXPECT_TRUE(PeerAccepts("7z t -p'" + pw + "' " + archive + " >/dev/null"));
    }
}

// The add options beyond levels and passwords, each seen in what the new archive
// holds: folder entries, DOS names, the archive bit (which files here do not
// have: every file is taken and none is changed), a temporary archive built in
// TempDir (on another file system where there is one) and the comment of a new
// archive.
TEST(MarlinLibrary, AddOptionsShapeTheArchive) {
    struct Case {
        const char* name;
        AddOpts extra;
        std::vector<std::string> names;                        // sorted
        std::function<void(TMarlin&, Sources&)> before, after; // either may be empty
    };
    const std::vector<std::string> plain{"src\\a.txt", "src\\c.zip", "src\\sub\\b.txt"};
    std::string tempDir = "/dev/shm/brindle-XXXXXX";
    if (!::mkdtemp(tempDir.data())) tempDir.clear(); // the scratch folder then serves
    std::vector<std::string> seenInTemp;
    const Case cases[] = {
        {"separate folder entries",
         {AddSeparateDirs},
         {"src\\", "src\\a.txt", "src\\c.zip", "src\\sub\\", "src\\sub\\b.txt"}},
        {"DOS 8.3 names",
         {AddForceDOS},
         {"SRC\\A.TXT", "SRC\\C.ZIP", "SRC\\SUB\\B.TXT", "SRC\\SUB\\LONG_NAM.TEX"},
         [](TMarlin&, Sources& s) { s.dir.Write("src/sub/long name.text", "x"); }},
        {"archive bit",
         {AddArchiveOnly, AddResetArchive},
         plain,
         {},
         [](TMarlin&, Sources& s) {
             EXPECT_EQ(ReadFileBytes(s.root + "/c.zip"), std::string(2000, 'c'));
         }},
        {"temporary archive in TempDir",
         {},
         plain,
         [&](TMarlin& m, Sources& s) {
             if (tempDir.empty()) tempDir = s.dir / "scratch", fs::create_directories(tempDir);
             m.TempDir = tempDir;
             m.OnProgress = [&](TMarlin&, ProgressType t, const std::string&, int32_t) {
                 if (t != pgFileStart) return;
                 for (const auto& f : fs::directory_iterator(tempDir))
                     seenInTemp.push_back(f.path().filename().string());
             };
         },
         [&](TMarlin&, Sources&) {
             EXPECT_FALSE(seenInTemp.empty());
             EXPECT_TRUE(fs::is_empty(tempDir));
         }},
        {"comment of a new archive",
         {},
         plain,
         [](TMarlin& m, Sources&) { m.SetArchiveComment("made by the add"); },
         [](TMarlin& m, Sources&) { EXPECT_EQ(m.ArchiveComment(), "made by the add"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sources s;
        const std::string archive = s.dir / "out.zip";
        TMarlin m;
        Prepare(m, archive);
        if (c.before) c.before(m, s);
        m.AddOptions = c.extra;
        m.AddOptions.Include(AddDirNames);
        m.AddOptions.Include(AddRecurseDirs);
        m.FSpecArgs = {s.root};
        m.Add();
        EXPECT_EQ(m.ProcessedCount, static_cast<int32_t>(c.names.size())) << m.LastMessage;
        std::vector<std::string> names;
        for (const ZipDirEntry& e : m.DirEntries())
            names.push_back(e.FileName);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        EXPECT_TRUE(PeerAccepts("unzip -qq -t " + archive + " >/dev/null"));
        EXPECT_TRUE(PeerAccepts("7z t " + archive + " >/dev/null"));
        if (c.after) c.after(m, s);
    }
    if (tempDir.starts_with("/dev/shm/")) fs::remove_all(tempDir);
}

TEST(MarlinLibrary, FreshenUpdateMoveAndDeleteChangeOnlyWhatTheyShould) {
    Sources s;
    const std::string archive = s.dir / "out.zip";
    TMarlin m;
    Prepare(m, archive);
    const std::string a = s.root + "/a.txt", c = s.root + "/c.zip";
    SetAge(a, 48);
    m.AddOptions = {AddDirNames};
    m.FSpecArgs = {a};
    m.Add();
    ASSERT_EQ(m.EntryCount(), 1);

    // Freshen: the newer a.txt replaces its entry; c.zip has none, so stays out.
    s.dir.Write("src/a.txt", "fresh");
    m.AddOptions = {AddDirNames, AddFreshen};
    m.FSpecArgs = {a, c};
    m.Add();
    EXPECT_EQ(m.ProcessedCount, 1);
    ASSERT_EQ(m.EntryCount(), 1);
    EXPECT_EQ(m.DirEntries()[0].UncompressedSize, 5u);

    // Update with move: c.zip is new and goes in; its source is deleted.
    SetAge(a, 48); // older than its entry now: not replaced
    m.AddOptions = {AddDirNames, AddUpdate, AddMove};
    m.FSpecArgs = {a, c};
    m.Add();
    EXPECT_EQ(m.ProcessedCount, 1);
    EXPECT_EQ(m.EntryCount(), 2);
    EXPECT_FALSE(fs::exists(c));

    m.FSpecArgs = {"*.txt"};
    m.Delete();
    EXPECT_EQ(m.ProcessedCount, 1);
    ASSERT_EQ(m.EntryCount(), 1);
    EXPECT_EQ(m.DirEntries()[0].FileName, "c.zip");
    EXPECT_TRUE(PeerAccepts("unzip -qq -t " + archive + " >/dev/null"));
}

// An archive of three files made by the peer tool, and a place to extract it.
struct Extraction {
    TempDir dir;
    std::string archive, out;
    TMarlin m;
    explicit Extraction(const std::string& zipOptions = "") {
        dir.Write("in/one.txt", "first file");
        dir.Write("in/two.txt", "second file");
        dir.Write("in/deep/three.txt", "third file");
        archive = dir / "x.zip";
        out = dir / "out";
        fs::create_directories(out);
        std::system(
            ("cd " + (dir / "in") + " && zip -qr " + zipOptions + " " + archive + " .").c_str());
        Prepare(m, archive);
        m.ExtrBaseDir = out;
        m.ExtrOptions = {ExtrDirNames};
    }
};

// Extraction works inside ExtrBaseDir but hands the caller its own folder back,
// whether the run ends normally or stopped.
TEST(MarlinLibrary, ExtractLeavesTheCallersFolderAsItWas) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "complete");
        Extraction x;
        const fs::path before = fs::current_path();
        x.m.OnProgress = [&](TMarlin& self, ProgressType t, const std::string&, int32_t) {
            if (stop && t == pgFileStart) self.CancelRequested = true;
        };
        x.m.Extract();
        EXPECT_EQ(fs::current_path(), before);
        EXPECT_EQ(x.m.ProcessedCount, stop ? 0 : 3);
        EXPECT_EQ(fs::exists(x.out + "/one.txt"), !stop);
    }
}

TEST(MarlinLibrary, ExtractAsksBeforeOverwritingAndHonoursEachAnswer) {
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "overwrite" : "keep");
        Extraction x;
        x.dir.Write("out/one.txt", "old");
        SetAge(x.out + "/one.txt", 24 * 365 * 5);
        std::vector<std::string> asked, skipped;
        bool older = false;
        x.m.OnExtractOverwrite = [&](TMarlin&, const std::string& f, bool isOlder, bool& doIt) {
            asked.push_back(NamePart(f));
            older = isOlder;
            EXPECT_FALSE(doIt); // preset from the library's default: keep
            doIt = answer;
        };
        x.m.OnExtractSkipped = [&](TMarlin&, const std::string& f, UnZipSkipTypes, int32_t) {
            skipped.push_back(NamePart(f));
        };
        x.m.Extract();
        EXPECT_EQ(asked, std::vector<std::string>{"one.txt"});
        EXPECT_TRUE(older);
        EXPECT_EQ(skipped, answer ? std::vector<std::string>{} : asked);
        EXPECT_EQ(x.m.ProcessedCount, answer ? 3 : 2);
        EXPECT_EQ(ReadFileBytes(x.out + "/one.txt"), answer ? "first file" : "old");
        EXPECT_EQ(ReadFileBytes(x.out + "/deep/three.txt"), "third file");
    }
}

TEST(MarlinLibrary, ExtractFreshenAndOverwriteFlagsNeedNoQuestion) {
    Extraction x;
    x.dir.Write("out/one.txt", "old");
    SetAge(x.out + "/one.txt", 24 * 365 * 5);
    x.m.OnExtractOverwrite = [](TMarlin&, const std::string&, bool, bool&) { FAIL(); };
    x.m.ExtrOptions = {ExtrDirNames, ExtrFreshen};
    x.m.Extract();
    EXPECT_EQ(x.m.ProcessedCount, 1); // only the file that was there
    EXPECT_EQ(ReadFileBytes(x.out + "/one.txt"), "first file");
    EXPECT_FALSE(fs::exists(x.out + "/two.txt"));

    x.m.ExtrOptions = {ExtrOverWrite}; // folders dropped, existing files replaced
    x.m.FSpecArgs = {"*.txt"};
    x.m.Extract();
    EXPECT_EQ(x.m.ProcessedCount, 3);
    EXPECT_EQ(ReadFileBytes(x.out + "/three.txt"), "third file");
}

TEST(MarlinLibrary, WrongThenRightPasswordAndUnattendedWithout) {
    Extraction x("-P right");
    std::vector<uint32_t> counts;
    x.m.SetPasswordReqCount(20);
    EXPECT_EQ(x.m.PasswordReqCount(), 15u);
    x.m.SetPasswordReqCount(2);
    x.m.OnPasswordError = [&](TMarlin&, std::string& pw, const std::string& f, uint32_t& n) {
        counts.push_back(n);
        pw = counts.size() == 1 ? "wrong" : "right";
        EXPECT_FALSE(f.empty());
    };
    x.m.Extract();
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 1})); // asked once more after "wrong"
    EXPECT_EQ(x.m.ProcessedCount, 3);                 // the right one opened them all
    EXPECT_EQ(ReadFileBytes(x.out + "/two.txt"), "second file");

    TMarlin quiet;
    Prepare(quiet, x.archive);
    quiet.Unattended = true;
    quiet.ExtrBaseDir = x.dir / "quiet";
    fs::create_directories(quiet.ExtrBaseDir);
    quiet.Extract();
    EXPECT_EQ(quiet.ProcessedCount, 0);
    EXPECT_EQ(quiet.PasswordReqCount(), 1u); // restored after the run
    EXPECT_TRUE(fs::is_empty(quiet.ExtrBaseDir));
}

// A password refused for one entry skips that entry only: the entries after it
// are still extracted.
TEST(MarlinLibrary, RefusedPasswordSkipsOnlyItsEntry) {
    for (const std::string answer : {"", "wrong"}) {
        SCOPED_TRACE(answer.empty() ? "declined" : "wrong password");
        TempDir dir;
        dir.Write("in/locked.txt", "secret");
        dir.Write("in/open.txt", "plain");
        const std::string archive = dir / "x.zip";
        std::system(("cd " + (dir / "in") + " && zip -q -P right " + archive +
                     " locked.txt && zip -q " + archive + " open.txt")
                        .c_str());
        TMarlin m;
        Prepare(m, archive);
        m.ExtrBaseDir = dir / "out";
        fs::create_directories(m.ExtrBaseDir);
        m.OnPasswordError = [&](TMarlin&, std::string& pw, const std::string&, uint32_t&) {
            pw = answer;
        };
        std::vector<std::pair<std::string, UnZipSkipTypes>> skipped;
        m.OnExtractSkipped = [&](TMarlin&, const std::string& f, UnZipSkipTypes why, int32_t) {
            skipped.emplace_back(NamePart(f), why);
        };
        m.Extract();
        EXPECT_EQ(m.ProcessedCount, 1);
        EXPECT_EQ(skipped, (std::vector<std::pair<std::string, UnZipSkipTypes>>{
                               {"locked.txt", stNoPassword}}));
        EXPECT_FALSE(fs::exists(dir / "out/locked.txt"));
        EXPECT_EQ(ReadFileBytes(dir / "out/open.txt"), "plain");
    }
}

// Flips a byte of one.txt's stored data: the CRC no longer matches.
void DamageStoredEntry(const std::string& archive) {
    std::string bytes = ReadFileBytes(archive);
    const size_t at = bytes.find("first file");
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x20;
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(MarlinLibrary, CrcErrorIsReportedAndTheHandlerDecidesWhetherTheFileStays) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "removed");
        Extraction x("-0");
        DamageStoredEntry(x.archive);
        std::string file;
        uint32_t found = 0, expected = 0;
        x.m.OnCRC32Error = [&](TMarlin&, const std::string& f, uint32_t fc, uint32_t ec, bool& d) {
            file = NamePart(f);
            found = fc;
            expected = ec;
            EXPECT_TRUE(d);
            d = keep;
        };
        x.m.Extract();
        EXPECT_EQ(file, "one.txt");
        EXPECT_NE(found, expected);
        EXPECT_EQ(expected, 0x00EFFE3Au) << std::hex << expected; // crc32("first file")
        EXPECT_EQ(fs::exists(x.out + "/one.txt"), keep);
        EXPECT_EQ(x.m.ProcessedCount, 2);

        x.m.ExtrOptions = {ExtrTest};
        x.m.Extract();
        EXPECT_EQ(x.m.ProcessedCount, 2); // testing counts only the sound entries
    }
}

TEST(MarlinLibrary, StopAnsweredMidRunLeavesTheOldArchiveIntact) {
    Sources s;
    s.dir.Write("src/big.bin", std::string(3 << 20, 'x'));
    const std::string archive = s.dir / "out.zip";
    TMarlin m;
    Prepare(m, archive);
    m.FSpecArgs = {s.root + "/a.txt"};
    m.Add();
    const std::string before = ReadFileBytes(archive);
    int bytesCallbacks = 0;
    m.OnProgress = [&](TMarlin& self, ProgressType t, const std::string&, int32_t) {
        if (t == pgBytesDone && ++bytesCallbacks == 1) self.CancelRequested = true;
    };
    m.AddOptions = {AddRecurseDirs};
    m.FSpecArgs = {s.root};
    m.Add();
    EXPECT_EQ(m.ProcessedCount, 0);
    EXPECT_EQ(bytesCallbacks, 1); // no more work after the stop
    EXPECT_FALSE(m.CancelRequested);
    EXPECT_EQ(ReadFileBytes(archive), before);
    for (const auto& f : fs::directory_iterator(s.dir.path()))
        EXPECT_TRUE(f.path().filename() == "out.zip" || f.path().filename() == "src")
            << f.path(); // no temporary file left behind
}

// AES through the service both ways: an add with AddEncryptAes writes AES
// entries (method 99) that 7z and the service's own extraction open with the
// password; an archive 7-Zip enciphered with AES-256 extracts the same way.
TEST(MarlinLibrary, AesAddAndExtract) {
    Sources s;
    const std::string archive = s.dir / "aes.zip";
    TMarlin add;
    Prepare(add, archive);
    add.AddOptions = {AddDirNames, AddRecurseDirs, AddEncrypt, AddEncryptAes};
    add.SetPassword("s3cret");
    add.FSpecArgs = {s.root};
    add.Add();
    EXPECT_EQ(add.ProcessedCount, 3);
    EXPECT_EQ(MethodsOf(add), "src\\c.zip=99;src\\a.txt=99;src\\sub\\b.txt=99;");
    if (std::system("command -v 7z >/dev/null") == 0) {
        EXPECT_TRUE(PeerAccepts("7z t -ps3cret " + archive + " >/dev/null"));
    }

    struct Case {
        std::string archive, password, file, content;
    };
    const Case cases[] = {
        {archive, "s3cret", "src/sub/b.txt", std::string(3000, 'b')},
        {BRINDLE_TEST_DATA "/zip_aes/aes256.zip", "SECRET", "tiny.txt", "hi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        TempDir out;
        TMarlin x;
        Prepare(x, c.archive);
        x.ExtrBaseDir = out.path().string();
        x.ExtrOptions = {ExtrDirNames};
        x.SetPassword(c.password);
        x.FSpecArgs = {"*.*"};
        x.Extract();
        EXPECT_EQ(ReadFileBytes(out / c.file), c.content);
    }
}

TEST(MarlinLibrary, AddPasswordDialogsMustAgree) {
    Sources s;
    std::vector<std::string> typed;
    SetPasswordDialogHook(
        [&](const std::string& title, const std::string& prompt, std::string& entry) {
            EXPECT_EQ(title, "Password");
            entry = typed.at(prompt == "Enter Password " ? 0 : 1);
            return true;
        });
    struct Case {
        std::vector<std::string> entries;
        int32_t processed, lastErr;
    };
    for (const Case& c : {Case{{"one", "two"}, 0, 10104}, Case{{"same", "same"}, 1, 0}}) {
        typed = c.entries;
        TMarlin m;
        Prepare(m, s.dir / (c.entries[0] + ".zip"));
        m.AddOptions = {AddEncrypt};
        m.FSpecArgs = {s.root + "/a.txt"};
        m.Add();
        EXPECT_EQ(m.ProcessedCount, c.processed);
        if (c.lastErr) {
            EXPECT_NE(m.LastMessage.find("No password given"), std::string::npos);
            EXPECT_FALSE(fs::exists(m.ZipFileName()));
        } else {
            EXPECT_TRUE(
                PeerAccepts("unzip -qq -t -P same " + (s.dir / "same.zip") + " >/dev/null"));
        }
    }
    SetPasswordDialogHook({});
}

TEST(MarlinLibrary, MissingOrForeignLibraryIsReported) {
    TempDir dir;
    dir.Write("zipdll.so", "not a library");
    fs::copy_file(std::string(BRINDLE_BIN_DIR) + "/zipdll.so", dir / "unzdll.so");
    const std::string archive =
        dir.Write("x.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    struct Case {
        const char* name;
        bool extract;
        int32_t id;
    };
    for (const Case& c :
         {Case{"not loadable", false, 10604}, Case{"no entry point", true, 10702}}) {
        SCOPED_TRACE(c.name);
        TMarlin m;
        m.SetDLLDirectory(dir.path().string() + "/");
        m.SetZipFileName(archive);
        m.FSpecArgs = {archive};
        c.extract ? m.Extract() : m.Add();
        EXPECT_EQ(m.LastErrCode, c.id) << m.LastMessage;
        EXPECT_EQ(m.ProcessedCount, 0);
        EXPECT_FALSE(m.AddBusy() || m.ExtractBusy());
    }
    TMarlin found;
    found.SetDLLDirectory(dir.path().string());
    EXPECT_EQ(found.ZipDllVersion(), 0);
    found.SetDLLDirectory(BRINDLE_BIN_DIR);
    EXPECT_EQ(found.ZipDllVersion(), 160);
    EXPECT_EQ(found.UnzDllVersion(), 160);
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(folder))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A spanned add builds the archive in TempDir, writes it onto the volumes and
// leaves no temporary copy; extracting the set joins it first and extracts the
// whole.
TEST(MarlinLibrary, SpannedAddAndExtractRoundTrip) {
    Sources s;
    fs::create_directories(s.dir / "span");
    fs::create_directories(s.dir / "tmp");
    TMarlin writer;
    Prepare(writer, s.dir / "span/s.zip");
    writer.TempDir = s.dir / "tmp";
    writer.MaxVolumeSize = 1000;
    writer.MinFreeVolumeSize = 0;
    writer.AddOptions = {AddDirNames, AddRecurseDirs, AddDiskSpan};
    writer.FSpecArgs = {s.root};
    writer.Add();
    EXPECT_EQ(writer.ProcessedCount, 3) << writer.LastMessage;
    EXPECT_TRUE(fs::is_empty(s.dir / "tmp"));
    const std::vector<std::string> volumes = FolderNames(s.dir / "span");
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(volumes.front(), "s001.zip");

    TMarlin reader;
    Prepare(reader, s.dir / ("span/" + volumes.back()));
    ASSERT_NE(reader.LastDiskNumber(), 0);
    reader.TempDir = s.dir / "tmp";
    reader.ExtrBaseDir = s.dir / "out";
    fs::create_directories(reader.ExtrBaseDir);
    reader.ExtrOptions = {ExtrDirNames};
    reader.Extract();
    EXPECT_EQ(reader.ProcessedCount, 3) << reader.LastMessage;
    EXPECT_EQ(ReadFileBytes(s.dir / "out/src/sub/b.txt"), std::string(3000, 'b'));
    EXPECT_EQ(ReadFileBytes(s.dir / "out/src/c.zip"), std::string(2000, 'c'));
    EXPECT_TRUE(fs::is_empty(s.dir / "tmp"));
}

// Adding to a ".exe" name that does not exist yet makes a self-extractor holding
// the files: a runnable file whose archive starts after the stub.
TEST(MarlinLibrary, AddToNewExeNameMakesASelfExtractor) {
    Sources s;
    const std::string program = s.dir / "new.exe";
    TMarlin m;
    Prepare(m, program);
    m.AddOptions = {AddDirNames, AddRecurseDirs};
    m.FSpecArgs = {s.root};
    m.Add();
    EXPECT_EQ(m.ProcessedCount, 3) << m.LastMessage;
    EXPECT_EQ(m.ZipFileName(), program);
    EXPECT_EQ(m.EntryCount(), 3);
    EXPECT_GT(m.ArchiveStart(), 0);
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(FolderNames(s.dir.path()), (std::vector<std::string>{"new.exe", "src"}));
    EXPECT_TRUE(PeerAccepts("unzip -qq -t " + program + " >/dev/null 2>&1"));
}

TEST(MarlinLibrary, RefusalsChangeNothing) {
    TempDir dir;
    struct Case {
        AddOpts options;
        const char* archive;
        int32_t id;
    };
    const Case cases[] = {
        {{AddDiskSpan, AddUpdate}, "a.zip", 10303},
        {{AddDiskSpanErase}, "a.EXE", 11041},
    };
    for (const Case& c : cases) {
        TMarlin m;
        Prepare(m, dir / c.archive);
        m.AddOptions = c.options;
        m.FSpecArgs = {dir.Write("f.txt", "x")};
        m.Add();
        EXPECT_EQ(m.LastErrCode, c.id) << m.LastMessage;
        EXPECT_FALSE(fs::exists(dir / c.archive));
    }
    EXPECT_EQ(StoreSuffixList(AddStoreExts::Range(assGIF, assLHA)),
              ".gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha");
}

} // namespace
