// CheckOut from the window's command, in a throw-away HOME and XDG tree: Cancel
// does nothing; OK extracts the archive into the proposed folder, writes the
// launchers the choice allows into the group's menu folder and shows it; closing
// the archive then removes both when the user agrees.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/MainIds.h"
#include "app/dialogs/CheckOutUnit.h"
#include "support/ScopedEnv.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CheckOutTest : public WindowFixture {
protected:
    CheckOutTest()
        : home_("HOME", dir_ / "home"), data_("XDG_DATA_HOME", dir_ / "data"),
          path_("PATH", dir_ / "bin:" + std::string(std::getenv("PATH"))) {
        // The desktop's opener, replaced by one that notes what it was given.
        dir_.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > '" + (dir_ / "opened") + "'\n");
        fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
        fs::create_directories(dir_ / "home");
    }

    ScopedEnv home_, data_, path_;
};

TEST_F(CheckOutTest, ExtractsMakesLaunchersAndRemovesThemOnClose) {
    const std::string archive =
        dir_.Write("backup.old.zip", ZipBuilder()
                                         .Add({.name = "readme.txt", .data = "read me"})
                                         .Add({.name = "data/values.bin", .data = "1234"})
                                         .Add({.name = "notes.doc", .data = "notes"})
                                         .Add({.name = "tools/run.exe", .data = "MZ"})
                                         .Build());
    ShowWindow();
    ASSERT_TRUE(form_->OpenArchiveFile(archive));
    const std::string folder = dir_ / "home/backup.old";
    const std::string group = dir_ / "data/applications/brindle-checkout-backup.old";

    WhenShown<TCheckOut>([](TCheckOut& d) { Press(d, wxID_CANCEL); });
    Command(idCheckout);
    EXPECT_FALSE(fs::exists(folder));

    WhenShown<TCheckOut>([&](TCheckOut& d) {
        EXPECT_EQ(Child<wxTextCtrl>(d, "FolderName")->GetValue().utf8_string(), folder);
        EXPECT_EQ(Child<wxTextCtrl>(d, "GroupName")->GetValue(), "backup.old");
        EXPECT_EQ(Child<wxTextCtrl>(d, "MaxIcons")->GetValue(), "50");
        EXPECT_TRUE(Child<wxCheckBox>(d, "DocOnly")->GetValue());
        SaveShot(d, "CheckOutUnit");
        Type(d, "MaxIcons", "2");
        Press(d, wxID_OK);
    });
    Command(idCheckout);
    EXPECT_EQ(Slurp(folder + "/tools/run.exe"), "MZ");
    EXPECT_EQ(Slurp(folder + "/data/values.bin"), "1234");
    // In name order, programs and documents only, at most two.
    std::vector<std::string> launchers;
    for (const auto& e : fs::directory_iterator(group))
        launchers.push_back(e.path().filename().string());
    std::sort(launchers.begin(), launchers.end());
    EXPECT_EQ(launchers, (std::vector<std::string>{"notes.doc.desktop", "readme.txt.desktop"}));
    EXPECT_NE(Slurp(group + "/readme.txt.desktop").find("Exec=xdg-open " + folder + "/readme.txt"),
              std::string::npos);
    EXPECT_EQ(Slurp(dir_ / "opened"), group + "\n");

    // A second checkout into the same, now full, folder is refused.
    WhenShown<TCheckOut>([](TCheckOut& d) {
        std::string said;
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_NE(said.find("is not empty"), std::string::npos) << said;
        Press(d, wxID_CANCEL);
    });
    Command(idCheckout);

    wxTEST_DIALOG(form_->CloseArchiveCommand(),
                  wxExpectModal<wxMessageDialog>(wxID_YES).Describe("remove the checkout"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(group));
    EXPECT_TRUE(fs::exists(dir_ / "home"));
}

} // namespace
