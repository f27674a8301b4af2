// The delete, rename, comment and properties dialogs driven through their widgets
// while they run modally: what each offers on opening, what OK does to the archive
// or the file on disk, that Cancel changes nothing and that refusals are said and
// keep the dialog open. Each dialog is also rendered to docs/dialogs.
#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <filesystem>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/dialogs/CommentUnit.h"
#include "app/dialogs/DeleteUnit.h"
#include "app/dialogs/DialogCommands.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/FilePropUnit.h"
#include "app/dialogs/RenameFUnit.h"
#include "app/dialogs/RenameUnit.h"
#include "app/dialogs/ZipPropUnit.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace names = brindle::dialog_names;

namespace {

tfile Row(std::string name, bool selected = false) {
    tfile r;
    r.Name = std::move(name);
    r.Selected = selected;
    return r;
}

// Looks the radio button up by its window name, so a wrong name fails inside Child rather than
// here.
bool Checked(wxWindow& d, const char* name) {
    return Child<wxRadioButton>(d, name)->GetValue();
}
bool Enabled(wxWindow& d, const char* name) {
    return Child(d, name)->IsEnabled();
}
// Returns an edit box's value, or else the window's label, so one helper checks text boxes and
// static labels alike; both come back as UTF-8 to compare with std::string literals.
std::string Text(wxWindow& d, const char* name) {
    wxWindow* w = Child(d, name);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) return edit->GetValue().utf8_string();
    return w->GetLabel().utf8_string();
}

} // namespace

// The first row is the parent row "..\\"; only a.bak is marked selected.
TEST(DeleteForm, OffersSelectionAndMatchesPattern) {
    const std::vector<tfile> rows = {Row("..\\"), Row("a.bak", true), Row("b.BAK"), Row("c.txt")};
    // The index passed is 1, the a.bak row, so the test expects Selected files to be the choice on
    // opening.
    TDeleteForm form(nullptr, rows, 1);
    WhenShown<TDeleteForm>([](TDeleteForm& d) {
        EXPECT_TRUE(Checked(d, names::kSelectedFiles));
        SaveShot(d, "DeleteUnit");
        // Typing a pattern moves the choice to the pattern button; ".zip" matches no row, so OK
        // gives kNothingMatches and leaves the dialog open. ".bak" then takes a.bak and b.BAK, so
        // the match ignores case and skips "..\\" and c.txt.
        Type(d, names::kFileSpec, ".zip");
        EXPECT_TRUE(Checked(d, names::kCFiles));
        std::string said;
        // wxTEST_DIALOG answers the message box raised by the press and captures its text; without
        // it the box would wait for a user.
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, TDeleteForm::kNothingMatches);
        ASSERT_TRUE(d.IsModal()); // still open for another pattern
        Type(d, names::kFileSpec, ".bak");
        Press(d, wxID_OK);
    });
    // The steps given to WhenShown run once the dialog shows, and ShowModal returns only after one
    // of them closes it.
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    // Specs holds the matched names once OK is accepted.
    EXPECT_EQ(form.Specs(), (std::vector<std::string>{"a.bak", "b.BAK"}));
}

// Both rows are marked selected, but with index 0 on "..\\" Selected files is disabled and Entire
// archive is chosen; Cancel leaves Specs empty.
TEST(DeleteForm, ParentRowFocusedOffersEntireArchiveOnly) {
    const std::vector<tfile> rows = {Row("..\\", true), Row("a.bak", true)};
    TDeleteForm form(nullptr, rows, 0);
    WhenShown<TDeleteForm>([](TDeleteForm& d) {
        EXPECT_FALSE(Enabled(d, names::kSelectedFiles));
        EXPECT_TRUE(Checked(d, names::kDeleteEntire));
        Press(d, wxID_CANCEL);
    });
    EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(form.Specs().empty());
}

TEST(RenameFForm, ClashRefusedThenRenamed) {
    // rows stays non-const: on success the form writes the new name back into the caller's row.
    std::vector<tfile> rows = {Row("a.txt"), Row("B.txt")};
    // The Path prefix of row 0 appears in both Source and Dest of the rename call.
    rows[0].Path = "docs\\";
    std::vector<TEntryRename> calls;
    // The callback records each rename list it gets; returning 0 counts as success.
    TRenameFForm form(nullptr, rows, 0, [&](const std::vector<TEntryRename>& list) {
        calls.insert(calls.end(), list.begin(), list.end());
        return 0;
    });
    WhenShown<TRenameFForm>([](TRenameFForm& d) {
        EXPECT_EQ(Text(d, names::kFileName), "a.txt");
        SaveShot(d, "RenameFUnit");
        // "b.TXT" clashes with the existing "B.txt", so the clash test ignores case; the refusal
        // keeps the dialog open for another name.
        Type(d, names::kFileName, "b.TXT");
        std::string said;
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, "The file name b.TXT already exists.");
        Type(d, names::kFileName, "c.txt");
        Press(d, wxID_OK);
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Source, "docs\\a.txt");
    EXPECT_EQ(calls[0].Dest, "docs\\c.txt");
    EXPECT_EQ(rows[0].Name, "c.txt");
}

TEST(RenameFForm, UnchangedSkipsAndFailureKeepsName) {
    std::vector<tfile> rows = {Row("a.txt")};
    int calls = 0;
    // The comma operator counts the call, then returns the non-zero code 7.
    const auto failing = [&](const std::vector<TEntryRename>&) { return ++calls, 7; };
    {
        // The inner scope ends this form before the second one is built on the same rows.
        TRenameFForm same(nullptr, rows, 0, failing);
        // Pressing OK with the name unchanged must not call the callback at all.
        WhenShown<TRenameFForm>([](TRenameFForm& d) { Press(d, wxID_OK); });
        EXPECT_EQ(same.ShowModal(), wxID_OK);
        EXPECT_EQ(calls, 0);
    }
    TRenameFForm form(nullptr, rows, 0, failing);
    WhenShown<TRenameFForm>([](TRenameFForm& d) {
        Type(d, names::kFileName, "z.txt");
        std::string said;
        // The code 7 from the callback shows up in the message, and the row keeps its old name.
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, "Error 7 occured in rename zip specification(s)");
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rows[0].Name, "a.txt");
}

// The commands over the real main window and an archive on disk.
class ArchiveCommandTest : public WindowFixture {
protected:
    void SetUp() override {
        // The name has two dots, so the rename dialog below has a base "set" and an extension
        // ".b.zip" to split.
        archive_ = dir_.Write("set.b.zip", ZipBuilder()
                                               .Add({.name = "readme.txt", .data = "hello"})
                                               .Add({.name = "src\\main.c", .data = "int x;"})
                                               .Comment("old comment")
                                               .Build());
        ShowWindow();
        ASSERT_TRUE(form_->OpenArchiveFile(archive_));
        Settle();
    }
    std::string archive_;
};

TEST_F(ArchiveCommandTest, CommentEditedAndWrittenBack) {
    WhenShown<TCommentForm>([](TCommentForm& d) {
        EXPECT_EQ(Text(d, names::kCommentText), "old comment");
        EXPECT_TRUE(Enabled(d, names::kClearButt));
        SaveShot(d, "CommentUnit");
        // The Clear button empties the box before typing, so the new text is not appended to the
        // old comment.
        Press(d, names::kClearButt);
        Type(d, names::kCommentText, "new comment");
        Press(d, wxID_OK);
    });
    RunCommentCommand(*form_);
    // A fresh read from disk shows the comment was written to the file and both entries kept.
    zipservice::TMarlin reread;
    reread.SetZipFileName(archive_);
    EXPECT_EQ(reread.ArchiveComment(), "new comment");
    EXPECT_EQ(reread.EntryCount(), 2);
}

TEST_F(ArchiveCommandTest, RenameArchiveMovesFileAndReopens) {
    WhenShown<TRenameForm>([](TRenameForm& d) {
        EXPECT_EQ(Text(d, names::kOldBase), "set");
        EXPECT_EQ(Text(d, names::kNewExtension), ".b.zip");
        SaveShot(d, "RenameUnit");
        Type(d, names::kNewBase, "renamed");
        Press(d, wxID_OK);
    });
    RunRenameArchiveCommand(*form_);
    // The new base keeps the old two-part extension.
    const std::string renamed = dir_ / "renamed.b.zip";
    EXPECT_TRUE(std::filesystem::exists(renamed));
    EXPECT_FALSE(std::filesystem::exists(archive_));
    // The window must now point at the moved file, and the recent list must have it first and no
    // longer hold the old path second.
    EXPECT_EQ(form_->Model().ArchiveName, renamed);
    EXPECT_EQ(form_->Model().RecentFiles()[0], renamed);
    EXPECT_NE(form_->Model().RecentFiles()[1], archive_);
}

TEST_F(ArchiveCommandTest, RenameArchiveRefusesTakenNameAndCancelKeepsFile) {
    // The file holds the 5 bytes of "other"; its unchanged size shows the refusal did not
    // overwrite it.
    const std::string taken = dir_.Write("taken.b.zip", "other");
    WhenShown<TRenameForm>([](TRenameForm& d) {
        Type(d, names::kNewBase, "taken");
        std::string said;
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        // The refusal is checked only for the word "already"; Cancel then closes the dialog with
        // the archive left where it was.
        EXPECT_NE(said.find("already"), std::string::npos) << said;
        Press(d, wxID_CANCEL);
    });
    RunRenameArchiveCommand(*form_);
    EXPECT_TRUE(std::filesystem::exists(archive_));
    EXPECT_EQ(std::filesystem::file_size(taken), 5u);
    EXPECT_EQ(form_->Model().ArchiveName, archive_);
}

TEST_F(ArchiveCommandTest, PropertiesOfArchiveAndEntry) {
    WhenShown<TZipPropForm>([&](TZipPropForm& d) {
        EXPECT_EQ(Text(d, names::kArcTypeText), "ZIP");
        EXPECT_EQ(Text(d, names::kNameText), "set.b.zip");
        EXPECT_EQ(Text(d, names::kFilesText), "2");
        // The size shown is the byte size of the ZIP on disk.
        EXPECT_EQ(Text(d, names::kSizeText), std::to_string(std::filesystem::file_size(archive_)));
        SaveShot(d, "ZipPropUnit");
        Press(d, wxID_OK);
    });
    RunZipPropCommand(*form_);

    const auto& rows = form_->Model().ViewEntries;
    const auto readme = std::find_if(rows.begin(), rows.end(),
                                     [](const tfile& r) { return r.Name == "readme.txt"; });
    ASSERT_NE(readme, rows.end());
    // Only the focused state is set; the file properties command works from the focused row, not
    // the selection.
    form_->FileList().SetItemState(readme - rows.begin(), wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_FOCUSED);
    WhenShown<TFilePropForm>([](TFilePropForm& d) {
        EXPECT_EQ(Text(d, names::kFilePropValues[0]), "readme.txt");
        // Entry "readme.txt" holds the five bytes of "hello".
        EXPECT_EQ(Text(d, names::kFilePropValues[2]), "5 bytes");
        SaveShot(d, "FilePropUnit");
        Press(d, wxID_OK);
    });
    RunFilePropCommand(*form_);
}
