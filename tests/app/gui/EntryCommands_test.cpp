// Delete and entry Rename from the main window's commands, through their real
// dialogs, on a ZIP on disk: what each leaves in the archive as read back by the
// ZIP service, and Cancel changing nothing.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>

#include <algorithm>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/MainIds.h"
#include "app/dialogs/DeleteUnit.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/RenameFUnit.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace names = brindle::dialog_names;

namespace {

class EntryCommandsTest : public WindowFixture {
protected:
    void SetUp() override {
        archive_ = dir_.Write("entries.zip", ZipBuilder()
                                                 .Add({.name = "readme.txt", .data = "hello"})
                                                 .Add({.name = "old.bak", .data = "backup"})
                                                 .Add({.name = "src\\main.c", .data = "int x;"})
                                                 .Add({.name = "src\\util.c", .data = "int y;"})
                                                 .Build());
        ShowWindow();
        ASSERT_TRUE(form_->OpenArchiveFile(archive_));
        Settle();
    }
    // Selects and focuses the row of that name in the list, as a click does; the
    // window reads its selection from there.
    void Choose(const std::string& name) {
        const auto& rows = form_->Model().ViewEntries;
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const tfile& r) { return r.Name == name; });
        ASSERT_NE(it, rows.end()) << name;
        const long row = long(it - rows.begin());
        const long state = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
        form_->FileList().SetItemState(row, state, state);
        Settle();
    }
    // The stored names, sorted, as a fresh read of the archive gives them.
    std::vector<std::string> Stored() const {
        zipservice::TMarlin reread;
        reread.SetZipFileName(archive_);
        std::vector<std::string> names;
        for (const auto& e : reread.DirEntries())
            names.push_back(e.FileName);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string archive_;
};

using Names = std::vector<std::string>;

TEST_F(EntryCommandsTest, DeleteByPatternThenSelection) {
    WhenShown<TDeleteForm>([](TDeleteForm& d) {
        Type(d, names::kFileSpec, ".bak");
        EXPECT_TRUE(Child<wxRadioButton>(d, names::kCFiles)->GetValue());
        Press(d, wxID_OK);
    });
    Command(idDelete);
    EXPECT_EQ(Stored(), (Names{"readme.txt", "src\\main.c", "src\\util.c"}));

    Choose("readme.txt");
    WhenShown<TDeleteForm>([](TDeleteForm& d) {
        EXPECT_TRUE(Child(d, names::kSelectedFiles)->IsEnabled());
        Child<wxRadioButton>(d, names::kSelectedFiles)->SetValue(true);
        Press(d, wxID_OK);
    });
    Command(idDelete);
    EXPECT_EQ(Stored(), (Names{"src\\main.c", "src\\util.c"}));
}

TEST_F(EntryCommandsTest, DeleteCancelledKeepsEverything) {
    Choose("readme.txt");
    WhenShown<TDeleteForm>([](TDeleteForm& d) { Press(d, wxID_CANCEL); });
    Command(idDelete);
    EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(EntryCommandsTest, RenameFile) {
    Choose("readme.txt");
    WhenShown<TRenameFForm>([](TRenameFForm& d) {
        Type(d, names::kFileName, "read.me");
        Press(d, wxID_OK);
    });
    Command(idRename);
    EXPECT_EQ(Stored(), (Names{"old.bak", "read.me", "src\\main.c", "src\\util.c"}));
}

} // namespace
