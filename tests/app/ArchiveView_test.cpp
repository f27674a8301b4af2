// Guards the archive view model: opening archives of every kind through the right
// engine, rows, totals and status texts, both display styles with folder rows and
// the parent row, the tree and navigation, the eight sort orders, cell texts,
// icons, the recent list, the open failure, and fills far past the old fixed
// capacity of 50,000 rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ArchiveView.h"
#include "app/ViewTexts.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using testing_support::TempDir;
using testing_support::ZipBuilder;
using testing_support::ZipEntrySpec;

namespace {

// Root of the test archives, taken from a build-time define.
const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/";

// Icons by kind as fixed numbers; each distinct extension gets its own and is
// asked for once.
class TFakeIcons : public TIconSource {
public:
    int32_t FolderIcon() override { return 0; }
    int32_t ProgramIcon() override { return 1; }
    int32_t ReadmeIcon() override { return 2; }
    int32_t InstallIcon() override { return 3; }
    // Returns 11, 12, ... in the order of requests, and records each extension so tests can count
    // how often one was asked for.
    int32_t FileTypeIcon(const std::string& ext) override {
        asked.push_back(ext);
        return 10 + static_cast<int32_t>(asked.size());
    }
    std::vector<std::string> asked;
};

// Each test gets fresh settings, fake icons, a view bound to both, and its own temporary folder.
class ViewTest : public testing::Test {
protected:
    TSettings settings;
    TFakeIcons icons;
    // Declared after settings and icons, so both exist when the view is constructed.
    TArchiveView view{settings, icons};
    TempDir dir;

    // Sets the display style before opening, and fills only on Opened; other results such as
    // AlreadyFilled skip the fill. A failed ASSERT here leaves only this helper.
    void Open(const std::string& path, bool explorer = false) {
        settings.ExplorerStyle = explorer ? 1 : 0;
        if (view.OpenArchive(path) == TOpenResult::Opened) {
            ASSERT_TRUE(view.FillFileList());
        }
    }
    std::string WriteZip(const ZipBuilder& b, const std::string& name = "Report.zip") {
        return dir.Write(name, b.Build());
    }
    // Collects column c of every current row through RowInfo.
    std::vector<std::string> Column(int c) {
        std::vector<std::string> out;
        for (size_t i = 0; i < view.ViewEntries.size(); ++i)
            out.push_back(view.RowInfo(i).Texts[c]);
        return out;
    }
};

// a.txt at the root, b.txt in docs, c.txt in docs\img.
ZipBuilder SmallTree() {
    // The "docs/" entry is an explicit folder, while "docs/img" exists only through c.txt's path.
    return ZipBuilder()
        .Add({.name = "a.txt", .data = "aaaa"})
        .Add({.name = "docs/", .externalAttr = 0x10})
        .Add({.name = "docs/b.txt", .data = "bb"})
        .Add({.name = "docs/img/c.txt", .data = "c"});
}

} // namespace

// Each case gives the file, the kind expected from it, and whether the ZIP service handles it.
TEST_F(ViewTest, OpensEveryKindThroughItsEngine) {
    struct Case {
        const char* file;
        const char* kind;
        bool zipService;
    } cases[] = {
        {"zip/infozip_stored.zip", ".zip", true},
        {"jar/jdk_jar_with_manifest.jar", ".jar", true},
        {"zip/libarchive_test_read_format_zip_sfx.exe", ".exe", true},
        {"tar/gnutar_ustar.tar", ".tar", false},
        {"tar/libarchive_test_compat_gzip_1.tgz", ".tar", false},
        {"lha/lhasa_lharc113_lh1.lzh", ".lzh", false},
        {"lha/lhasa_lharc113_sfx.com", ".lzh", false}, // detection overrides ".com"
        {"arj/pascalvault_store.ARJ", ".arj", false},
        {"cab/libmspack_simple.cab", ".cab", false},
        {"gzip/pascalvault_gz.txt.gz", ".gz", false},
        {"../modern/m_PPMd.7z", ".7z", false},
        {"../modern/tree.tar.zst", ".zst", false},
        {"../modern/tree.iso", ".iso", false},
        {"../modern/package.deb", ".ar", false},
    };
    // One view serves all cases, with CloseArchive between them, so reopening after a close is
    // exercised too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(kCorpus + c.file);
        EXPECT_EQ(view.ArchiveKind, c.kind);
        EXPECT_EQ(view.IsZipKind(), c.zipService);
        EXPECT_GT(view.ViewEntries.size(), 0u);
        // The default classic style lists files flat, so rows and the file count agree.
        EXPECT_EQ(view.FileCount, static_cast<int32_t>(view.ViewEntries.size()));
        // The caption carries the archive's file name in lower case.
        EXPECT_EQ(view.WindowCaption,
                  "Brindle 2000 - " + Lower(std::filesystem::path(c.file).filename().string()));
        EXPECT_EQ(view.StatusText, "No file(s) selected.");
        view.CloseArchive();
    }
}

// Each archive is copied under a misleading name, so only its content can decide the kind.
TEST_F(ViewTest, TheContentDecidesTheKindWhateverTheExtension) {
    struct Case {
        const char* file;
        const char* savedAs; // the name the copy gets
        const char* kind;
    } cases[] = {
        {"rar/patool_t.rar", "lies.zip", ".rar"},
        {"bh/pascalvault_packed.bh", "packed.bh", ".bh"},
        {"ha/ha_asc.ha", "asc.ha", ".ha"},
        {"tar/libarchive_test_compat_gzip_1.tgz", "compat.tar.gz", ".tar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string copy = (dir.path() / c.savedAs).string();
        std::filesystem::copy_file(kCorpus + c.file, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        Open(copy);
        EXPECT_EQ(view.ArchiveKind, c.kind);
        // None of these kinds goes through the ZIP service.
        EXPECT_FALSE(view.IsZipKind());
        EXPECT_GT(view.ViewEntries.size(), 0u);
        view.CloseArchive();
    }
}

// A set opened from its first volume lists the files of every volume, as the
// command line does.
TEST_F(ViewTest, VolumeSetsFromTheirFirstVolumeListEveryEntry) {
    struct Case {
        const char* file;
        size_t files;
    } cases[] = {
        // Files stored with a Unix mode whose group may write (0664).
        {"rar/rarfile_rar3-vols.part1.rar", 2},
        {"rar/rarfile_rar5-vols.part1.rar", 2},
        {"rar/libarchive_test_read_format_rar_multivolume.part0001.rar", 4},
        {"rar/libarchive_test_read_format_rar5_multiarchive.part01.rar", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(kCorpus + c.file);
        EXPECT_EQ(view.ArchiveKind, ".rar");
        // The row count is the number of files in the whole set, not just the first volume.
        EXPECT_EQ(view.ViewEntries.size(), c.files);
        view.CloseArchive();
    }
}

TEST_F(ViewTest, CabinetsShowUnknownPackedSizes) {
    Open(kCorpus + "cab/libmspack_normal_2files_2folders.cab");
    for (const tfile& r : view.ViewEntries) {
        EXPECT_EQ(r.PackedText, "?");
        EXPECT_EQ(r.RatioText, "?");
    }
    EXPECT_EQ(view.PackedKbText, "?");
    EXPECT_NE(view.TotalsText.find(" kB [? kB]"), std::string::npos);
    const size_t rows = view.ViewEntries.size();
    // Order 5 sorts by packed size; the row count must survive a sort where every key is "?".
    settings.SortOrder = 5; // every packed text is "?": the sort must cope
    view.FillFileList();
    EXPECT_EQ(view.ViewEntries.size(), rows);
}

// The .tgz is unpacked to a temporary tar. The recent list keeps the original path, and closing
// deletes both the tar and its folder.
TEST_F(ViewTest, GZippedTarOpensAsTarAndItsTempFileGoesOnClose) {
    Open(kCorpus + "tar/libarchive_test_compat_gzip_1.tgz");
    ASSERT_FALSE(view.ViewTempFiles.empty());
    const std::string tar = view.ViewTempFiles.front();
    EXPECT_TRUE(std::filesystem::exists(tar));
    EXPECT_EQ(view.RecentFiles()[0], kCorpus + "tar/libarchive_test_compat_gzip_1.tgz");
    view.CloseArchive();
    EXPECT_FALSE(std::filesystem::exists(tar));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tar).parent_path()));
}

// The explicit "docs/" entry gives no row. Paths use backslashes with a trailing separator, and
// the root path is empty. Seven bytes in all show as 0 kB.
TEST_F(ViewTest, ClassicStyleListsEveryFileFlat) {
    Open(WriteZip(SmallTree()));
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(Column(colPath), (std::vector<std::string>{"", "docs\\", "docs\\img\\"}));
    EXPECT_EQ(view.TotalsText, "Total 3 files, 0 kB [0 kB]");
    EXPECT_TRUE(view.FolderTree().empty());
}

// At the root, folder rows come first. "2 dirs" counts docs and docs\img, and the folder caption
// is the archive's name without extension, in lower case.
TEST_F(ViewTest, ExplorerStyleShowsOneFolderAtATime) {
    Open(WriteZip(SmallTree()), true);
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"docs", "a.txt"}));
    EXPECT_EQ(view.ViewEntries[0].SizeText, "SUB-DIR");
    EXPECT_EQ(view.TotalsText, "Total 3 files; 2 dirs, 0 kB [0 kB]");
    EXPECT_EQ(view.FolderCaption, "report");
    EXPECT_FALSE(view.CanGoUp());

    // Entering a folder adds the ".." parent row at index 0, ahead of sub-folders and files.
    ASSERT_TRUE(view.OpenRow(0));
    EXPECT_EQ(view.CurrentFolder, "docs\\");
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"..", "img", "b.txt"}));
    EXPECT_EQ(view.ViewEntries[0].SizeText, "UP---DIR");
    EXPECT_EQ(view.FolderCaption, "report\\docs");

    ASSERT_TRUE(view.OpenRow(1));
    EXPECT_EQ(view.CurrentFolder, "docs\\img\\");
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"..", "c.txt"}));
    view.GoUp();
    EXPECT_EQ(view.CurrentFolder, "docs\\");
    // From docs, the parent row leads back to the root, written "\\".
    ASSERT_TRUE(view.OpenRow(0)); // the parent row
    EXPECT_EQ(view.CurrentFolder, "\\");
    // At the root, row 1 is a.txt.
    EXPECT_FALSE(view.OpenRow(1)); // a file row is not navigation

    // The style can change in a sub-folder and the folder stays.
    view.OpenRow(0);
    // Classic style shows all three files; switching back returns to the folder that was open.
    view.SetExplorerStyle(false);
    EXPECT_EQ(view.ViewEntries.size(), 3u);
    view.SetExplorerStyle(true);
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"..", "img", "b.txt"}));
}

// "Src" and "src" merge into one folder case-insensitively, so the tree holds the root plus four
// folders.
TEST_F(ViewTest, FolderTreeAndTreeNavigation) {
    Open(WriteZip(ZipBuilder()
                      .Add({.name = "Src/Lib/x.c", .data = "x"})
                      .Add({.name = "src/app/y.c", .data = "y"})
                      .Add({.name = "doc/z.txt", .data = "z"})),
         true);
    const auto& tree = view.FolderTree();
    ASSERT_EQ(tree.size(), 5u); // root, src, lib, app, doc
    EXPECT_EQ(tree[0].Caption, "report.zip");
    ASSERT_EQ(tree[0].Children.size(), 2u);
    // Children are indices into the tree vector.
    const TFolderNode& src = tree[tree[0].Children[0]];
    EXPECT_EQ(src.Caption, "Src"); // one folder whatever the case; shown as first stored
    ASSERT_EQ(src.Children.size(), 2u);
    EXPECT_EQ(tree[src.Children[1]].Caption, "app");

    // The current folder is built from the stored captions, hence "Src\\app\\".
    view.SelectTreeNode(src.Children[1]);
    EXPECT_EQ(view.CurrentFolder, "Src\\app\\");
    EXPECT_EQ(view.CurrentFolderNode(), src.Children[1]);
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"..", "y.c"}));
    // Node 0 is the root.
    view.SelectTreeNode(0);
    EXPECT_EQ(view.CurrentFolder, "\\");
    EXPECT_EQ(view.CurrentFolderNode(), 0);
}

TEST_F(ViewTest, EverySortOrder) {
    // Names, sizes, packed sizes (so ratios) and dates chosen so each order differs.
    auto entry = [](const char* name, int size, int packed, uint32_t date) {
        return ZipEntrySpec{.name = name,
                            .data = std::string(packed, 'x'),
                            .dosDateTime = date,
                            .unpackedSize = size};
    };
    const std::string path = WriteZip(ZipBuilder()
                                          .Add(entry("b/m.doc", 1000, 890, 0x52CF0000)) // 11%
                                          .Add(entry("a/z.txt", 100, 90, 0x53CF0000))   // 10%
                                          .Add(entry("c/a.bin", 10000, 1, 0x51CF0000))  // 100%
                                          .Add(entry("a/k.c", 50, 50, 0x54CF0000)));    // 00%
    using V = std::vector<std::string>;
    // Orders are numbered 1 to 8, and order 8 keeps the order of addition.
    const V expected[] = {
        {"a.bin", "k.c", "m.doc", "z.txt"}, // 1 name
        {"k.c", "z.txt", "m.doc", "a.bin"}, // 2 path, then name
        {"a.bin", "k.c", "m.doc", "z.txt"}, // 3 type
        {"a.bin", "m.doc", "z.txt", "k.c"}, // 4 size, largest first
        {"m.doc", "z.txt", "k.c", "a.bin"}, // 5 packed, largest first
        {"a.bin", "m.doc", "z.txt", "k.c"}, // 6 ratio, largest saving first (100% > 11%)
        {"k.c", "z.txt", "m.doc", "a.bin"}, // 7 date, newest first
        {"m.doc", "z.txt", "a.bin", "k.c"}, // 8 reading order
    };
    Open(path);
    for (int order = 1; order <= 8; ++order) {
        SCOPED_TRACE(order);
        // SetSortOrder returns false for the order already in force, so it is called only on a
        // change.
        if (order != view.SortOrder()) {
            EXPECT_TRUE(view.SetSortOrder(order));
        }
        EXPECT_EQ(Column(colName), expected[order - 1]);
    }
    EXPECT_FALSE(view.SetSortOrder(8)); // already in force: nothing happens

    // A header's second click turns its order round; another header starts afresh.
    view.ToggleSortOrder(4);
    EXPECT_EQ(Column(colName), expected[3]);
    view.ToggleSortOrder(4);
    EXPECT_TRUE(view.SortReversed());
    EXPECT_EQ(Column(colName), (V{"k.c", "z.txt", "m.doc", "a.bin"}));
    view.ToggleSortOrder(1);
    EXPECT_FALSE(view.SortReversed());
    // A new header starts unreversed, and its second click reverses names to z, m, k, a.
    view.ToggleSortOrder(1);
    EXPECT_EQ(Column(colName), (V{"z.txt", "m.doc", "k.c", "a.bin"}));
}

// Folder rows stay first and sorted by name even under the size order.
TEST_F(ViewTest, ExplorerSortKeepsFolderRowsFirstByName) {
    Open(WriteZip(ZipBuilder()
                      .Add({.name = "zz.txt", .data = "1234567"})
                      .Add({.name = "b/x", .data = "x"})
                      .Add({.name = "a/y", .data = "y"})),
         true);
    view.SetSortOrder(4);
    EXPECT_EQ(Column(colName), (std::vector<std::string>{"a", "b", "zz.txt"}));
    EXPECT_EQ(view.FirstFileIndex, 3);
}

TEST_F(ViewTest, CellTexts) {
    // big.bin claims 1,234,567 bytes for 1000 stored, a saving near 99.9%, which shows as "100%".
    // Flag bit 0 adds "+" to the name, and a zero date gives no text.
    Open(WriteZip(
        ZipBuilder()
            .Add({.name = "big.bin", .data = std::string(1000, 'x'), .unpackedSize = 1234567})
            .Add({.name = "secret.txt", .data = "x", .flags = 1})
            .Add({.name = "nodate.txt", .data = "x", .dosDateTime = 0})));
    // Order 8 keeps rows in the order added, so indices 0 to 2 follow the builder.
    settings.SortOrder = 8;
    view.FillFileList();
    const TRowInfo big = view.RowInfo(0);
    EXPECT_EQ(big.Texts[colSize], "1,234,567");
    EXPECT_EQ(big.Texts[colPacked], "1,000");
    EXPECT_EQ(big.Texts[colRatio], "100%");
    // The expected text comes from DosDateTimeText, so the test fixes no date format.
    EXPECT_EQ(big.Texts[colModified], DosDateTimeText(0x52CF6479));
    EXPECT_EQ(view.RowInfo(1).Texts[colName], "secret.txt+");
    EXPECT_EQ(view.RowInfo(2).Texts[colModified], "");
    // An index past the end gives empty texts.
    EXPECT_EQ(view.RowInfo(99).Texts[colName], ""); // past the end: nothing
}

// Extensions are compared in any case, so ".txt" is one request per fill. The second fill, after
// the sort order is set, makes the count two.
TEST_F(ViewTest, IconsByKindAndOneRequestPerExtension) {
    Open(WriteZip(ZipBuilder()
                      .Add({.name = "setup.exe", .data = "x"})
                      .Add({.name = "tool.EXE", .data = "x"})
                      .Add({.name = "README.txt", .data = "x"})
                      .Add({.name = "file_id.diz", .data = "x"})
                      .Add({.name = "a.txt", .data = "x"})
                      .Add({.name = "b.TXT", .data = "x"})
                      .Add({.name = "d/c.png", .data = "x"})),
         true);
    settings.SortOrder = 8;
    view.FillFileList();
    // Rows are keyed by Name; a folder row's name ends in a backslash.
    std::map<std::string, int32_t> icon;
    for (const tfile& r : view.ViewEntries)
        icon[r.Name] = r.ImageIndex;
    EXPECT_EQ(icon["d\\"], 0);
    EXPECT_EQ(icon["setup.exe"], 3);
    EXPECT_EQ(icon["tool.EXE"], 1); // kinds are told by extension in any case
    EXPECT_EQ(icon["README.txt"], 2);
    EXPECT_EQ(icon["file_id.diz"], 2);
    EXPECT_EQ(icon["a.txt"], icon["b.TXT"]); // a read-me does not lend its icon
    EXPECT_NE(icon["a.txt"], 2);
    EXPECT_EQ(std::count(icons.asked.begin(), icons.asked.end(), ".txt"), 2); // one per fill
    // InstallAvailable holds for this list, which contains setup.exe.
    EXPECT_TRUE(view.InstallAvailable);
}

// Row 1 is "a", at 1536 bytes, or 1.5 kB, which rounds to 2. All rows together hold 1050112 bytes,
// or 1025.5 kB, which rounds to 1026 under round-half-to-even.
TEST_F(ViewTest, SelectionStatus) {
    Open(WriteZip(ZipBuilder()
                      .Add({.name = "a", .data = "", .unpackedSize = 1536})
                      .Add({.name = "b", .data = "", .unpackedSize = 1024 * 1024})
                      .Add({.name = "d/c", .data = "x"})),
         true);
    EXPECT_EQ(view.StatusText, "No file(s) selected.");
    view.SetSelection({1});
    EXPECT_EQ(view.StatusText, "Selected 1 file, 2 kB"); // 1.5 rounds to even
    view.SelectAll();
    EXPECT_EQ(view.StatusText, "Selected 3 files, 1,026 kB"); // the folder row counts, not its size
    view.InvertSelection();
    EXPECT_EQ(view.StatusText, "No file(s) selected.");
    // Inside d, row 0 is the parent row, and selecting it alone counts as no selection.
    view.OpenRow(0);
    view.SetSelection({0});
    EXPECT_EQ(view.StatusText, "No file(s) selected."); // only the parent row
}

// The newest opened path is first. Reopening an older one returns AlreadyFilled and moves it to
// the front, while reopening the current first one returns Opened.
TEST_F(ViewTest, RecentListOrderAndReopen) {
    std::vector<std::string> paths;
    for (const char* n : {"one.zip", "two.zip", "three.zip"})
        paths.push_back(WriteZip(ZipBuilder().Add({.name = "x", .data = "x"}), n));
    for (const std::string& p : paths)
        Open(p);
    EXPECT_EQ(view.RecentFiles()[0], paths[2]);
    EXPECT_EQ(view.RecentFiles()[2], paths[0]);
    // Reopening an older item moves it to the front and fills at once.
    EXPECT_EQ(view.OpenArchive(paths[0]), TOpenResult::AlreadyFilled);
    EXPECT_EQ(view.RecentFiles()[0], paths[0]);
    EXPECT_EQ(view.RecentFiles()[1], paths[2]);
    EXPECT_EQ(view.ViewEntries.size(), 1u);
    EXPECT_EQ(view.OpenArchive(paths[0]), TOpenResult::Opened); // already first
    // Removing a path closes the gap; unused slots read as empty strings, and slot 4 exists.
    view.RemoveRecent(paths[2]);
    EXPECT_EQ(view.RecentFiles()[1], paths[1]);
    EXPECT_EQ(view.RecentFiles()[4], "");
}

// Opening succeeds on any file, but a failed fill removes the path from the recent list again.
TEST_F(ViewTest, UnlistableZipFailsTheFillAndLeavesTheRecentList) {
    const std::string path = dir.Write("broken.zip", "not a zip archive in any way at all");
    EXPECT_EQ(view.OpenArchive(path), TOpenResult::Opened);
    EXPECT_EQ(view.RecentFiles()[0], path);
    EXPECT_FALSE(view.FillFileList());
    EXPECT_EQ(view.RecentFiles()[0], "");
    // An empty but valid archive is no failure.
    Open(WriteZip(ZipBuilder(), "empty.zip"));
    EXPECT_TRUE(view.ViewEntries.empty());
    EXPECT_EQ(view.TotalsText, "Total 0 files, 0 kB [0 kB]");
}

TEST_F(ViewTest, CloseResetsTheModel) {
    Open(WriteZip(SmallTree()), true);
    view.CloseArchive();
    EXPECT_FALSE(view.IsOpen());
    EXPECT_TRUE(view.ViewEntries.empty());
    EXPECT_TRUE(view.FolderTree().empty());
    EXPECT_EQ(view.WindowCaption, "Brindle 2000");
    EXPECT_EQ(view.FolderCaption, "Brindle 2000 v4.5");
    EXPECT_EQ(view.StatusText, TArchiveView::kNoArchiveStatus);
}

// The old fixed arrays held 50,000 rows and 10,000 folders and overran silently.
TEST_F(ViewTest, FillsPastTheOldCapacities) {
    // i % 10005 spreads 50010 files over 10005 folders named f0 to f10004.
    ZipBuilder b;
    for (int i = 0; i < 50010; ++i)
        b.Add({.name = "f" + std::to_string(i % 10005) + "/n" + std::to_string(i), .data = ""});
    Open(WriteZip(b, "many.zip"));
    EXPECT_EQ(view.ViewEntries.size(), 50010u);
    view.SetExplorerStyle(true);
    // The tree holds every folder plus the root, and the root view shows one row per folder.
    EXPECT_EQ(view.ArchiveFolders.size(), 10005u);
    EXPECT_EQ(view.FolderTree().size(), 10006u);
    EXPECT_EQ(view.ViewEntries.size(), 10005u); // one folder row each
}

// The ratio is the saving, rounded to whole percent and padded to two digits, with no negatives.
// Examples: 100/95 gives "05%", 3/1 gives 66.7, shown as "67%", and 1000/4 gives 99.6, shown as
// "100%".
TEST(ViewTexts, RatiosAndGrouping) {
    struct RatioCase {
        int64_t unpacked, packed;
        const char* text;
    } ratios[] = {
        {0, 2, "00%"},    {100, 150, "00%"}, {1000, 4, "100%"}, {100, 95, "05%"},
        {100, 89, "11%"}, {100, 100, "00%"}, {3, 1, "67%"},
    };
    for (const RatioCase& c : ratios)
        EXPECT_EQ(RatioText(c.unpacked, c.packed), c.text) << c.unpacked << "/" << c.packed;
    // Commas go in every three digits, counted from the right.
    const std::pair<const char*, const char*> groups[] = {{"", ""},
                                                          {"123", "123"},
                                                          {"1234", "1,234"},
                                                          {"1234567", "1,234,567"},
                                                          {"123456", "123,456"}};
    for (const auto& [in, out] : groups)
        EXPECT_EQ(FormatThousands(in), out);
    // Halves round to even: 1536 bytes, or 1.5 kB, gives 2, and 2560 bytes, or 2.5 kB, also gives
    // 2.
    EXPECT_EQ(KiloBytes(1536), 2);
    EXPECT_EQ(KiloBytes(2560), 2); // halves go to even
    // A zero stamp, or a field outside its range, yields no text at all.
    EXPECT_EQ(DosDateTimeText(0), "");
    EXPECT_EQ(DosDateTimeText(0x00010000), ""); // month 0
    EXPECT_EQ(DosDateTimeText(0x00200000), ""); // day 0
}
