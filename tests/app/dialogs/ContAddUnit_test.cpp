// The context-add plan and run: paths from several folders each go in relative to
// their own folder, folders before files, a cancelled run adds nothing more, and
// what the ZIP service then writes holds exactly the chosen files.
#include "app/dialogs/ContAddUnit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TempDir.h"

using namespace brindle;
using namespace zipservice;
using testing_support::TempDir;

namespace {

// Opens the archive with a fresh TMarlin and returns its entry names sorted, so the tests compare
// names without depending on the order in which entries were written.
std::vector<std::string> EntryNames(const std::string& archive) {
    TMarlin zip;
    zip.SetZipFileName(archive);
    std::vector<std::string> names;
    for (const ZipDirEntry& e : zip.DirEntries())
        names.push_back(e.FileName);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// One path is quoted in full, several are only counted; the two texts are compared exactly,
// including the space after the colon in the single-path form.
TEST(ContAdd, LabelCountsThePaths) {
    EXPECT_EQ(ContAddLabel({"/d/a.txt"}), "Add file \"/d/a.txt\" to: ");
    EXPECT_EQ(ContAddLabel({"/d/a", "/d/b", "/e/c"}), "Add 3 files to:");
}

// The folder "one/sub/" is listed last but planned first, with itself as the base and recursion
// on; each file then gets its own run. The password in options turns on AddEncrypt for every run.
// TotalAddSize counts the folder "one" as 2 bytes (a.txt and sub/s.txt) plus 1 byte for b.txt,
// giving 3.
TEST(ContAdd, PlanTakesEachPathFromItsOwnFolderFoldersFirst) {
    TempDir dir;
    dir.Write("one/a.txt", "a");
    dir.Write("one/sub/s.txt", "s");
    dir.Write("two/b.txt", "b");
    TAddChoices options;
    options.Password = "pw";
    const std::vector<TAddRun> runs =
        PlanContextAdd({dir / "one/a.txt", dir / "two/b.txt", dir / "one/sub/"}, options);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].BaseFolder, dir / "one/sub/");
    EXPECT_TRUE(runs[0].Options.Contains(AddRecurseDirs));
    EXPECT_EQ(runs[1].Specs, (std::vector<std::string>{dir / "one/a.txt"}));
    EXPECT_EQ(runs[2].Specs, (std::vector<std::string>{dir / "two/b.txt"}));
    for (const TAddRun& run : runs)
        EXPECT_TRUE(run.Options.Contains(AddEncrypt));
    EXPECT_EQ(TotalAddSize({dir / "one", dir / "two/b.txt"}), 3);
}

// Each name is stored relative to the folder of its own path: "x.txt" from "other" sits beside
// "notes.txt", and the folder "pics" keeps its name as "pics\\p.dat" with a backslash separator. A
// cancel callback returning false lets every run go ahead, and an empty result counts as success.
TEST(ContAdd, RunWritesTheArchiveAndStopsWhenCancelled) {
    TempDir dir;
    dir.Write("work/notes.txt", "notes");
    dir.Write("work/pics/p.dat", "pixels");
    dir.Write("other/x.txt", "x");
    const std::vector<std::string> paths{dir / "work/notes.txt", dir / "work/pics",
                                         dir / "other/x.txt"};
    TAddChoices options;
    options.SaveExtraDirInfo = true;
    TMarlin zip;
    zip.Unattended = true;
    zip.SetZipFileName(dir / "work/notes.zip");
    EXPECT_TRUE(RunContextAdd(zip, PlanContextAdd(paths, options), [] { return false; }).empty());
    EXPECT_EQ(EntryNames(dir / "work/notes.zip"),
              (std::vector<std::string>{"notes.txt", "pics\\p.dat", "x.txt"}));

    // With a cancel callback that always answers true, no archive file is created at all.
    TMarlin cancelled;
    cancelled.Unattended = true;
    cancelled.SetZipFileName(dir / "none.zip");
    RunContextAdd(cancelled, PlanContextAdd(paths, options), [] { return true; });
    EXPECT_FALSE(std::filesystem::exists(dir / "none.zip"));
}
