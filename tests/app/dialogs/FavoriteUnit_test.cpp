// The favourites behind their dialogs: "favorites.dat" written and read back as
// the dialogs leave it, the rows listed from the favourite folders (missing
// folders skipped, folders never rows) and their six sort orders, the header
// clicks that switch them, folders not added twice, and the disk
// search over a tree of archives of several kinds and other files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/dialogs/FavorOptUnit.h"
#include "app/dialogs/FavoriteUnit.h"
#include "app/dialogs/SearchUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::vector<TFavoriteRow>& rows) {
    std::vector<std::string> names;
    for (const TFavoriteRow& r : rows)
        names.push_back(r.Name);
    return names;
}

void SetTime(const std::string& path, int hoursAgo) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
}

} // namespace

TEST(Favorites, FileRoundTripKeepsFoldersSortAndMode) {
    TempDir dir;
    TFavorites f;
    f.SortState = 5;
    f.Mode = 2;
    ASSERT_TRUE(AddFavoriteFolder(f.Folders, dir / "a b"));
    ASSERT_TRUE(AddFavoriteFolder(f.Folders, "/"));
    SaveFavorites(dir / "favorites.dat", f);
    EXPECT_EQ(testing_support::ReadFileBytes(dir / "favorites.dat"),
              "2\r\n5\r\n2\r\n" + (dir / "a b") + "/\r\n/\r\n");
    const TFavorites back = LoadFavorites(dir / "favorites.dat");
    EXPECT_EQ(back.Folders, f.Folders);
    EXPECT_EQ(back.SortState, 5);
    EXPECT_EQ(back.Mode, 2);
}

TEST(Favorites, FolderAddedOnceAndUpToCapacity) {
    std::vector<std::string> folders;
    EXPECT_TRUE(AddFavoriteFolder(folders, "/data/Zips"));
    EXPECT_FALSE(AddFavoriteFolder(folders, "/data/Zips/"));
    // Another case is another folder on this file system.
    EXPECT_TRUE(AddFavoriteFolder(folders, "/data/zips"));
    EXPECT_EQ(folders, (std::vector<std::string>{"/data/Zips/", "/data/zips/"}));
    EXPECT_FALSE(AddFavoriteFolder(folders, "/other", 1));
    EXPECT_EQ(FolderShown("/data/Zips/"), "/data/Zips");
    EXPECT_EQ(FolderShown("/"), "/");
}

TEST(Favorites, ListsMatchingFilesInEveryExistingFolderSorted) {
    TempDir dir;
    const std::string b = dir.Write("one/b.zip", "x");
    const std::string a = dir.Write("two/a.ZIP", "x");
    const std::string c = dir.Write("two/C.zip", "x");
    dir.Write("two/note.txt", "x");
    fs::create_directories(dir / "two/folder.zip");
    SetTime(b, 1);
    SetTime(a, 3);
    SetTime(c, 2);
    const std::vector<std::string> folders = {dir / "one/", dir / "gone/", dir / "two/"};
    struct Case {
        int32_t mode;
        std::vector<std::string> names;
    } cases[] = {
        {1, {"C.zip", "a.ZIP", "b.zip"}}, // case-sensitive: upper case first
        {2, {"a.ZIP", "C.zip", "b.zip"}}, {3, {"b.zip", "C.zip", "a.ZIP"}},
        {4, {"b.zip", "a.ZIP", "C.zip"}}, {5, {"b.zip", "C.zip", "a.ZIP"}},
        {6, {"a.ZIP", "C.zip", "b.zip"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(ListFavoriteFiles(folders, "*.zip", c.mode)), c.names) << c.mode;
    EXPECT_EQ(ListFavoriteFiles(folders, "*.zip", 1).front().Folder, dir / "two");
    EXPECT_TRUE(ListFavoriteFiles(folders, "*.rar", 1).empty());
}

TEST(Favorites, HeaderClicksSwitchSortMode) {
    EXPECT_EQ(NextSortMode(1, 2), 2); // Modified once: date ascending
    EXPECT_EQ(NextSortMode(2, 2), 5); // twice: descending
    EXPECT_EQ(NextSortMode(5, 2), 2); // a third time: ascending again
    EXPECT_EQ(NextSortMode(4, 1), 1);
    EXPECT_STREQ(SortTypeText(5), "Files in Favorite Zip Folders sorted by date:");
    EXPECT_STREQ(SortTypeText(3), "Files in Favorite Zip Folders sorted by folder:");
}

TEST(ArchiveSearch, FindsFoldersOfZipAndRarFilesOnce) {
    TempDir dir;
    dir.Write("a/one.zip", "x");
    dir.Write("a/two.ZIP", "x"); // a second archive in the same folder
    dir.Write("a/b/c/deep.Rar", "x");
    dir.Write("d/plain.lzh", "x"); // other kinds do not count
    dir.Write("d/zip", "x");
    dir.Write("e/notes.txt", "x");
    fs::create_directories(dir / "f/fake.zip"); // a folder, not a file
    fs::create_directory_symlink(dir / "a", dir / "link");
    TArchiveSearch search;
    search.Start({dir / ""});
    search.Stop(); // waits for the end of a search this small, or cuts it short
    search.Start({dir / ""});
    while (!search.Progress().Done)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> folders = search.Folders();
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{dir / "a/", dir / "a/b/c/"}));
    EXPECT_EQ(search.Progress().FilesFound, 3);
    EXPECT_EQ(search.Progress().FoldersSearched, 8);
}
