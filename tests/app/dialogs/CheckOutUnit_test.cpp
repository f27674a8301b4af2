// The checkout's plain rules: the proposal for a name with two dots, the folder
// that must be new or empty, and how the program-and-document switch and the
// icon count limit the launchers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialogs/CheckOutUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Only the last extension is dropped: "/tmp/backup.old.zip" gives "backup.old", placed under
// CheckoutBaseFolder. The proposal's defaults are 50 icons and documents only.
TEST(CheckOutRules, ProposalTakesTheNameWithoutItsLastExtension) {
    TSettings settings;
    settings.CheckoutBaseFolder = "/srv/out";
    const TCheckOutChoice c = ProposeCheckOut(settings, "/tmp/backup.old.zip");
    EXPECT_EQ(c.Folder, "/srv/out/backup.old");
    EXPECT_EQ(c.GroupName, "backup.old");
    EXPECT_EQ(c.MaxIcons, 50);
    EXPECT_TRUE(c.DocOnly);
}

// An empty string means accepted: a folder that does not exist yet and one that exists but is
// empty both pass. A folder holding a file is refused, and so is an empty group name even when the
// folder is new.
TEST(CheckOutRules, FolderMustBeNewOrEmpty) {
    TempDir dir;
    TCheckOutChoice c;
    c.GroupName = "g";
    c.Folder = dir / "new";
    EXPECT_EQ(CheckOutRefusal(c), "");
    fs::create_directories(c.Folder);
    EXPECT_EQ(CheckOutRefusal(c), "");
    dir.Write("new/kept.txt", "mine");
    EXPECT_NE(CheckOutRefusal(c), "");
    c.Folder = dir / "other";
    c.GroupName = "";
    EXPECT_NE(CheckOutRefusal(c), "");
}

// Each case gets a fresh tree of three files, one of them in a subfolder. A limit of 0 yields
// nothing when DocOnly is set, but all 3 when it is not, so the two switches together decide what
// zero means.
TEST(CheckOutRules, LaunchersFollowDocOnlyAndMaximum) {
    struct Case {
        const char* name;
        bool docOnly;
        int32_t maxIcons;
        int32_t made;
    };
    const Case cases[] = {
        {"documents, no icons", true, 0, 0},
        {"documents, enough icons", true, 50, 2},
        {"every file, no limit", false, 0, 3},
        {"every file, one icon", false, 1, 1},
    };
    for (const Case& k : cases) {
        TempDir dir;
        dir.Write("out/a.txt", "a");
        dir.Write("out/b.bin", "b");
        dir.Write("out/sub/c.exe", "c");
        TCheckOutChoice c;
        c.Folder = dir / "out";
        c.DocOnly = k.docOnly;
        c.MaxIcons = k.maxIcons;
        EXPECT_EQ(MakeLaunchers(c, dir / "group"), k.made) << k.name;
    }
}

// Separators and the newline in "../../evil\nname" each become "_" behind the "brindle-checkout-"
// prefix, so the name cannot climb out of its parent folder; only the last path part is checked.
TEST(CheckOutRules, GroupNameStaysInsideTheApplicationsFolder) {
    const std::string group = ProgramGroupFolder("../../evil\nname");
    EXPECT_EQ(fs::path(group).filename().string(), "brindle-checkout-.._.._evil_name");
}
