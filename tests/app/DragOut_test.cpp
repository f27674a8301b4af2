// Guards what a drag out offers: only selected file rows are taken, and of their
// extracted copies only plain names' regular files, each once.
#include "app/DragOut.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Path is the row's folder inside the archive, written with backslashes, and is empty for the top
// level.
tfile Row(const std::string& name, bool selected, const std::string& path = "") {
    tfile row;
    row.Name = name;
    row.Path = path;
    row.Selected = selected;
    return row;
}

} // namespace

// "..\\" and "docs\\" are folder rows and are skipped even when selected. The result holds indices
// into rows, here 2 and 4, which includes a selected file inside a subfolder.
TEST(DragOut, OnlySelectedFileRowsAreDragged) {
    const std::vector<tfile> rows{Row("..\\", true), Row("docs\\", true), Row("a.txt", true),
                                  Row("b.txt", false), Row("c.txt", true, "docs\\")};
    EXPECT_EQ(DraggedRows(rows), (std::vector<size_t>{2, 4}));
    EXPECT_TRUE(DraggedRows({Row("docs\\", true)}).empty()); // a lone folder row
}

// Every index is passed, yet only "a.txt" is offered. The second "a.txt" is a repeated name, "sub"
// is a folder, "link.txt" is a symlink, "missing.txt" does not exist, and ".." and "../secret.txt"
// are not plain names, so all of these are left out.
TEST(DragOut, OffersPlainNamesRegularFilesOnce) {
    TempDir dir;
    // The folder ends in "/" because the expected result is the folder string plus the name.
    const std::string folder = dir / "drag" + "/";
    dir.Write("drag/a.txt", "a");
    dir.Write("secret.txt", "not ours");
    fs::create_directories(dir / "drag/sub");
    fs::create_symlink(dir / "secret.txt", dir / "drag/link.txt");
    const std::vector<tfile> rows{Row("a.txt", true),        Row("a.txt", true, "other\\"),
                                  Row("..", true),           Row("sub", true),
                                  Row("link.txt", true),     Row("missing.txt", true),
                                  Row("../secret.txt", true)};
    const std::vector<size_t> all{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(DraggedFiles(rows, all, folder), (std::vector<std::string>{folder + "a.txt"}));
}
