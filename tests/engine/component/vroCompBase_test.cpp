// Guards the compression driver (through the ZIP writer): which files a run
// gathers and under which names, that updating and deleting keep every other
// entry byte for byte, that a move deletes sources only once they are safely in
// the new archive, and that a full disk or a cancel leaves the old archive exactly
// as it was with no temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "engine/extract/vroUnZip.h"
#include "engine/write/vroZipIT.h"
#include "support/ExtractLog.h"
#include "support/Listing.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"
#include "support/ZipBuilder.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// work/a.txt, work/b.log, work/sub/c.txt, work/sub/deep/d.txt
void MakeTree(const TempDir& dir) {
    // Two .txt files sit at depths 1 and 2, plus a.txt and a .log at the top, so masks, recursion
    // and exclusions each pick a different set.
    dir.Write("work/a.txt", "alpha");
    dir.Write("work/b.log", "bravo");
    dir.Write("work/sub/c.txt", "charlie");
    dir.Write("work/sub/deep/d.txt", "delta");
}

// A set makes the comparison independent of entry order.
std::set<std::string> NamesIn(const std::string& archive) {
    const std::vector<std::string> names = Names(ListArchive(archive));
    return {names.begin(), names.end()};
}

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The local header, name, extra field and data of an entry (locals come first,
// so the name's first occurrence is in its local header).
std::string LocalRecord(const std::string& zip, const std::string& name, size_t afterName) {
    // The ZIP local header has a fixed 30-byte part before the name, so the record starts 30 bytes
    // before the name's first occurrence. The name must occur, and must not appear earlier in the
    // archive. For "c.txt" with 6 data bytes, the record is 30 + 5 + 6 = 41 bytes.
    const size_t at = zip.find(name) - 30;
    return zip.substr(at, 30 + name.size() + afterName);
}

} // namespace

// Each row writes its own archive, named after the label, from the same tree. Stored names use
// backslashes. sdRelative keeps folders below the item's folder, sdRelativeStoreStart adds that
// folder's own name, sdNone keeps file names only, and sdAbsolute keeps the whole path without its
// root. Exclude patterns are matched against the stored relative name.
TEST(CompBase, GathersByMaskRecursionExcludeAndStoredDirNames) {
    TempDir dir;
    MakeTree(dir);
    const std::string work = dir / "work";
    // relative_path drops the leading root, giving the form sdAbsolute stores.
    const std::string abs = fs::path(work).relative_path().string();
    // Turns slashes into backslashes to match the stored names.
    auto back = [](std::string s) {
        std::replace(s.begin(), s.end(), '/', '\\');
        return s;
    };
    struct Row {
        const char* label;
        std::string item;
        bool recurse;
        TStoredDirNames mode;
        std::vector<std::string> exclude;
        std::set<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"MaskOnly", work + "/*.txt", false, sdRelative, {}, {"a.txt"}},
        {"Relative",
         work + "/*.txt",
         true,
         sdRelative,
         {},
         {"a.txt", "sub\\c.txt", "sub\\deep\\d.txt"}},
        {"StoreStart",
         work + "/*.txt",
         true,
         sdRelativeStoreStart,
         {},
         {"work\\a.txt", "work\\sub\\c.txt", "work\\sub\\deep\\d.txt"}},
        {"NoneFlattens", work + "/*.txt", true, sdNone, {}, {"a.txt", "c.txt", "d.txt"}},
        {"AbsoluteBelowRoot", work + "/*.txt", false, sdAbsolute, {}, {back(abs + "/a.txt")}},
        {"FolderItemKeepsItsName",
         work,
         true,
         sdRelative,
         {},
         {"work\\a.txt", "work\\b.log", "work\\sub\\c.txt", "work\\sub\\deep\\d.txt"}},
        {"Exclude",
         work + "/*",
         true,
         sdRelative,
         {"*.log", "sub\\deep\\*"},
         {"a.txt", "sub\\c.txt"}},
    };
    for (const Row& row : rows) {
        const std::string archive = dir / (std::string(row.label) + ".zip");
        // The lambda sets this row's recursion, name mode and exclusions on the writer for the
        // run.
        const WriterLog log = RunWriter<TZip>(archive, {row.item}, [&](TZip& z) {
            z.RecurseDirs = row.recurse;
            z.StoredDirNames = row.mode;
            z.SetExcludeSpec(row.exclude);
        });
        EXPECT_TRUE(log.ok) << row.label;
        EXPECT_EQ(NamesIn(archive), row.expected) << row.label;
    }
}

// Dot-names are this system's hidden files: taken like any file (a converted
// archive must not lose them), left out with their folders only when the
// attribute filter drops hidden files.
TEST(CompBase, DotNamesAreHiddenFilesNotSkippedOnes) {
    TempDir dir;
    dir.Write("work/a.txt", "alpha");
    // .e.txt is a dot-named file and .cfg a dot-named folder; with default settings both are taken
    // in.
    dir.Write("work/.e.txt", "hidden by its name");
    dir.Write("work/.cfg/f.txt", "in a hidden folder");
    const std::string all = dir / "all.zip", visible = dir / "visible.zip";
    EXPECT_TRUE(RunWriter<TZip>(all, {dir / "work/*"}, [](TZip& z) { z.RecurseDirs = true; }).ok);
    EXPECT_EQ(NamesIn(all), (std::set<std::string>{"a.txt", ".e.txt", ".cfg\\f.txt"}));
    EXPECT_TRUE(RunWriter<TZip>(visible, {dir / "work/*"}, [](TZip& z) {
                    z.RecurseDirs = true;
                    // With hidden files turned off in FileAttribute, the dot file and everything
                    // in the dot folder are left out.
                    z.FileAttribute.SetHidden(false);
                }).ok);
    EXPECT_EQ(NamesIn(visible), (std::set<std::string>{"a.txt"}));
}

// Names flattened onto one another: the first file gathered keeps the name and
// the other is reported, not silently dropped; the same file named twice is no
// clash.
TEST(CompBase, AnotherFileUnderATakenNameIsReported) {
    TempDir dir;
    const std::string one = dir.Write("work/one/same.txt", "first");
    const std::string two = dir.Write("work/two/same.txt", "second");
    const std::string archive = dir / "flat.zip";
    const WriterLog log =
        RunWriter<TZip>(archive, {one, two, one}, [](TZip& z) { z.StoredDirNames = sdNone; });
    EXPECT_EQ(log.errors, std::vector<int32_t>{E_INVALIDFILENAME});
    EXPECT_EQ(ExtractedWith<TUnZIP>(dir, archive), (Files{{"same.txt", "first"}}));
}

TEST(CompBase, ItemsWithoutFolderUseDefaultDirAndSkipTheArchiveAndReadOnlyWhenAsked) {
    TempDir dir;
    MakeTree(dir);
    ::chmod((dir / "work/a.txt").c_str(), 0444);
    const std::string noReadOnly = dir / "ro.zip";
    EXPECT_TRUE(RunWriter<TZip>(noReadOnly, {dir / "work/*"}, [](TZip& z) {
                    z.FileAttribute.SetReadOnly(false);
                }).ok);
    EXPECT_EQ(NamesIn(noReadOnly), (std::set<std::string>{"b.log"}));

    // The archive sits among the sources: a mask that matches it must not take it in.
    const std::string archive = dir / "work/self.zip";
    // The item "*.*" has no folder, so it is resolved in DefaultDir, where the archive itself
    // lives. On the second run self.zip exists and matches the mask, and it must still be left
    // out.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(
            RunWriter<TZip>(archive, {"*.*"}, [&](TZip& z) { z.SetDefaultDir(dir / "work"); }).ok);
        EXPECT_EQ(NamesIn(archive), (std::set<std::string>{"a.txt", "b.log"}));
    }
}

// A name without an extension gains ".zip".
TEST(CompBase, DefaultExtRules) {
    TZip zip;
    zip.SetArchiveFile("/tmp/noext");
    EXPECT_EQ(zip.ArchiveFile(), "/tmp/noext.zip");
    zip.SetDefaultExt("ZIPX"); // cut to four characters and lower-cased
    EXPECT_EQ(zip.DefaultExt(), ".zip");
    zip.SetDefaultExt("jar"); // a name with the old default extension follows
    EXPECT_EQ(zip.ArchiveFile(), "/tmp/noext.jar");
    zip.SetArchiveFile("/tmp/other.bin");
    // A bare dot gives ".zip" again, even though the default was ".jar". A name with another
    // extension is left as it is.
    zip.SetDefaultExt(".");
    EXPECT_EQ(zip.DefaultExt(), ".zip");
    EXPECT_EQ(zip.ArchiveFile(), "/tmp/other.bin");
}

// An archive made elsewhere, with extra fields, entry comments and an archive
// comment, updated: the untouched entries' local records reappear byte for byte.
TEST(CompBase, ReplaceKeepAndAddLeaveOtherEntriesByteIdentical) {
    // The old archive is built with an extra field, an entry comment and an archive comment. Only
    // b.txt is both in src and in the archive, so OnReplaceFile is called once, with sizes 5 ("old
    // b") and 13 ("new b content") and replace preset to true; d.txt is simply added.
    TempDir dir;
    const std::string keep1 = "keep one, stored by another tool";
    const std::string extra = "UT" + Le16(5) + std::string("\x01\x11\x22\x33\x44");
    const std::string old =
        ZipBuilder()
            .Add({.name = "a.txt", .data = keep1, .extra = extra, .comment = "note"})
            .Add({.name = "b.txt", .data = "old b"})
            .Add({.name = "c.txt", .data = "keep c"})
            .Comment("archive comment")
            .Build();
    const std::string archive = dir.Write("u.zip", old);
    dir.Write("src/b.txt", "new b content");
    dir.Write("src/d.txt", "added d");

    int asked = 0;
    const WriterLog log = RunWriter<TZip>(archive, {dir / "src/*"}, [&](TZip& z) {
        z.OnReplaceFile = [&](TZipCommon&, const std::string& oldFn, const std::string&, TDateTime,
                              TDateTime, int64_t oldSize, int64_t newSize, int32_t, int32_t,
                              bool& replace) {
            ++asked;
            EXPECT_EQ(oldFn, "b.txt");
            EXPECT_EQ(oldSize, 5);
            EXPECT_EQ(newSize, 13);
            EXPECT_TRUE(replace);
        };
    });
    ASSERT_TRUE(log.ok);
    EXPECT_EQ(asked, 1);
    const std::string now = ReadFileBytes(archive);
    // Local header + name + extra + data of a.txt and of c.txt, as they were.
    EXPECT_TRUE(Contains(now, LocalRecord(old, "a.txt", extra.size() + keep1.size())));
    // The record must take in the 6 data bytes of "keep c" unchanged.
    EXPECT_TRUE(Contains(now, LocalRecord(old, "c.txt", 6)));
    EXPECT_TRUE(Contains(now, "note"));
    EXPECT_TRUE(now.ends_with("archive comment"));
    EXPECT_EQ(ExtractedWith<TUnZIP>(dir, archive), (Files{{"a.txt", keep1},
                                                          {"b.txt", "new b content"},
                                                          {"c.txt", "keep c"},
                                                          {"d.txt", "added d"}}));
    // Runs unzip's test mode on the result when unzip is installed.
    EXPECT_TRUE(PeerAcceptsIfPresent("unzip", "unzip -tqq " + Quoted(archive)));
}

// Adding an unchanged file again does not call OnReplaceFile and leaves the archive the same byte
// for byte. After the source changes, the handler is called once, and its refusal keeps the first
// content.
TEST(CompBase, UnchangedFilesAreNotOfferedAndDeclinedReplacementsKeepTheOldEntry) {
    TempDir dir;
    dir.Write("src/a.txt", "first");
    const std::string archive = dir / "r.zip";
    ASSERT_TRUE(RunWriter<TZip>(archive, {dir / "src/*"}).ok);
    const std::string before = ReadFileBytes(archive);

    int asked = 0;
    auto decline = [&](TZip& z) {
        z.OnReplaceFile = [&](TZipCommon&, const std::string&, const std::string&, TDateTime,
                              TDateTime, int64_t, int64_t, int32_t, int32_t,
                              bool& replace) { ++asked, replace = false; };
    };
    EXPECT_TRUE(RunWriter<TZip>(archive, {dir / "src/*"}, decline).ok);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFileBytes(archive), before);

    dir.Write("src/a.txt", "second, longer");
    EXPECT_TRUE(RunWriter<TZip>(archive, {dir / "src/*"}, decline).ok);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ExtractedWith<TUnZIP>(dir, archive), (Files{{"a.txt", "first"}}));
}

TEST(CompBase, DeleteDropsOnlyMatchesAndShiftsTheRest) {
    TempDir dir;
    const std::string old = ZipBuilder()
                                .Add({.name = "one.txt", .data = "1111"})
                                .Add({.name = "dir/two.txt", .data = "22"})
                                .Add({.name = "three.txt", .data = "333"})
                                .Build();
    const std::string archive = dir.Write("d.zip", old);
    // A pattern that matches no entry fails with E_NOTHINGTODO and leaves the archive untouched.
    const WriterLog none = DeleteFrom<TZip>(archive, {"nothing*"});
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.Has(E_NOTHINGTODO));
    EXPECT_EQ(ReadFileBytes(archive), old);

    // The pattern "dir\\two.txt" removes the entry the builder stored as "dir/two.txt".
    ASSERT_TRUE(DeleteFrom<TZip>(archive, {"dir\\two.txt"}).ok);
    EXPECT_EQ(Names(ListArchive(archive)), (std::vector<std::string>{"one.txt", "three.txt"}));
    // three.txt moves up by exactly the bytes two.txt took.
    const std::string now = ReadFileBytes(archive);
    const std::string three = LocalRecord(old, "three.txt", 3);
    // three.txt's record moves up by the size of two.txt's local record: 30 header bytes, 11 name
    // bytes for "dir/two.txt" and 2 data bytes, 43 in all. The 41 bytes of one.txt's record at the
    // start stay as they were.
    EXPECT_EQ(now.find(three), old.find(three) - (30 + 11 + 2));
    EXPECT_EQ(now.substr(0, 30 + 7 + 4), old.substr(0, 30 + 7 + 4));

    // A missing archive likewise has nothing to delete.
    EXPECT_TRUE(DeleteFrom<TZip>(dir / "absent.zip", {"*"}).Has(E_NOTHINGTODO));
}

TEST(CompBase, MoveDeletesSourcesOnlyWhenTheyAreInTheNewArchive) {
    TempDir dir;
    dir.Write("src/a.txt", "a");
    dir.Write("src/b.txt", "b");
    const std::string archive = dir / "m.zip";
    // b.txt is declined by the host: it is not in the archive and must survive.
    const WriterLog log = RunWriter<TZip>(archive, {dir / "src/*"}, [](TZip& z) {
        z.Switch = swMove;
        z.OnBegin = [](TZipCommon&, const std::string& fn, int32_t, bool& go) {
            go = fn != "b.txt";
        };
    });
    EXPECT_TRUE(log.ok);
    EXPECT_FALSE(fs::exists(dir / "src/a.txt"));
    EXPECT_TRUE(fs::exists(dir / "src/b.txt"));
    EXPECT_EQ(NamesIn(archive), (std::set<std::string>{"a.txt"}));
}

// The file-size limit makes every write past it fail as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
        // the process. Only the soft limit changes; the hard limit is kept from saved_.
        old_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit and the previous SIGXFSZ handler, so later runs write without the
    // cap.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, old_);
    }

private:
    // The limits in force before the object was made, restored by the destructor.
    rlimit saved_{};
    // The SIGXFSZ handler that signal returned, put back by the destructor.
    sighandler_t old_;
};

TEST(CompBase, FullDiskCancelOrThrowingHostLeavesTheOldArchiveAndSourcesIntact) {
    TempDir dir;
    dir.Write("src/small.txt", "small");
    const std::string archive = dir / "f.zip";
    ASSERT_TRUE(RunWriter<TZip>(archive, {dir / "src/*"}).ok);
    const std::string before = ReadFileBytes(archive);
    // big.bin is 300000 random bytes, which cannot fit under the 100000-byte limit below, so the
    // move fails with exactly one E_WRITE.
    dir.Write("src/big.bin", RandomBytes(300000));
    dir.Write("src/more.txt", "more");

    {
        // The limit lives only in this block, so the checks and runs after it write without the
        // cap.
        FileSizeLimit limit(100000);
        const WriterLog log =
            RunWriter<TZip>(archive, {dir / "src/*"}, [](TZip& z) { z.Switch = swMove; });
        EXPECT_FALSE(log.ok);
        EXPECT_EQ(log.errors, std::vector<int32_t>{E_WRITE});
    }
    // The old archive keeps every byte, and no temporary file is left behind.
    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
    EXPECT_EQ(Snapshot(dir / "src").size(), 3u); // a failed move deletes nothing

    // Setting cancel from OnBegin at more.txt stops the run without reporting any error, and again
    // leaves the old archive intact and no temporary file.
    const WriterLog cancelled = RunWriter<TZip>(archive, {dir / "src/*"}, [](TZip& z) {
        z.OnBegin = [](TZipCommon& s, const std::string& fn, int32_t, bool&) {
            if (fn == "more.txt") s.SetCancel(true);
        };
    });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.errors.empty()); // a cancel is no error to report
    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());

    // A host's own exception leaves the run through a closed run.
    EXPECT_THROW(RunWriter<TZip>(archive, {dir / "src/*"},
                                 [](TZip& z) {
                                     // The host's exception propagates out of RunWriter, yet the
                                     // archive and the folder end up as after the cancel.
                                     z.OnBegin = [](TZipCommon&, const std::string& fn, int32_t,
                                                    bool&) {
                                         if (fn == "more.txt") throw std::runtime_error("host");
                                     };
                                 }),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(archive), before);
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
}

TEST(CompBase, SelfExtractorStubIsKept) {
    TempDir dir;
    // The archive is a 3002-byte stub ("MZ" and 3000 filler bytes) followed by a ZIP. Adding an
    // entry keeps the stub at the start, and both the old and the new entry extract.
    const std::string stub = "MZ" + std::string(3000, '\x90');
    const std::string archive =
        dir.Write("s.exe", stub + ZipBuilder().Add({.name = "in.txt", .data = "inside"}).Build());
    dir.Write("src/new.txt", "new");
    ASSERT_TRUE(RunWriter<TZip>(archive, {dir / "src/new.txt"}).ok);
    EXPECT_TRUE(ReadFileBytes(archive).starts_with(stub));
    EXPECT_EQ(ExtractedWith<TUnZIP>(dir, archive),
              (Files{{"in.txt", "inside"}, {"new.txt", "new"}}));
    EXPECT_TRUE(PeerAcceptsIfPresent("unzip", "unzip -tqq " + Quoted(archive)));
}

TEST(CompBase, ReadOnlyArchiveIsWrittenOnlyWithTheHostsConsent) {
    TempDir dir;
    dir.Write("src/a.txt", "a");
    const std::string archive = dir / "ro.zip";
    ASSERT_TRUE(RunWriter<TZip>(archive, {dir / "src/a.txt"}).ok);
    ::chmod(archive.c_str(), 0444);
    const std::string before = ReadFileBytes(archive);
    dir.Write("src/b.txt", "b");

    EXPECT_TRUE(RunWriter<TZip>(archive, {dir / "src/b.txt"}).Has(E_WRITE)); // nobody to ask
    // A handler that leaves write at its preset false makes the run fail and leaves the archive
    // unchanged.
    const WriterLog refused = RunWriter<TZip>(archive, {dir / "src/b.txt"}, [](TZip& z) {
        z.OnNonWriteableArchive = [](TZipCommon&, const std::string&, bool& write) {
            EXPECT_FALSE(write);
        };
    });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(ReadFileBytes(archive), before);

    // A handler that sets write to true lets b.txt be added beside a.txt.
    EXPECT_TRUE(RunWriter<TZip>(archive, {dir / "src/b.txt"}, [](TZip& z) {
                    z.OnNonWriteableArchive = [](TZipCommon&, const std::string&, bool& write) {
                        write = true;
                    };
                }).ok);
    EXPECT_EQ(NamesIn(archive), (std::set<std::string>{"a.txt", "b.txt"}));
}
