// The context-add dialog through its widgets: it proposes the archive named after
// the first file, the spanning sizes are editable only for "Custom", and OK hands
// over what was chosen.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "DialogDriver.h"
#include "app/dialogs/ContAddUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using namespace testing_support;

namespace {

// Picks an item as the user would: SetSelection alone sends no event, so a wxEVT_CHOICE carrying
// the index is processed on the box itself and the dialog's handlers run.
void Choose(wxWindow& d, const char* name, int item) {
    auto* box = Child<wxChoice>(d, name);
    box->SetSelection(item);
    wxCommandEvent e(wxEVT_CHOICE, box->GetId());
    e.SetInt(item);
    e.SetEventObject(box);
    box->ProcessWindowEvent(e);
}

} // namespace

// The first file names the proposed archive: only its last extension is replaced, so
// "report.final.txt" gives "report.final.zip" in the same folder.
TEST(ContAddForm, ProposesTheArchiveAndHandsOverTheChoices) {
    TempDir dir;
    const std::string first = dir.Write("work/report.final.txt", "r");
    TContAddForm form(nullptr, {first, dir.Write("work/b.txt", "b")});
    WhenShown<TContAddForm>([&](TContAddForm& d) {
        EXPECT_EQ(Child<wxStaticText>(d, "Label1")->GetLabel(), "Add 2 files to:");
        auto* target = Child<wxTextCtrl>(d, "Edit1");
        EXPECT_EQ(target->GetValue().utf8_string(), dir / "work/report.final.zip");
        EXPECT_FALSE(target->IsEnabled());
        EXPECT_EQ(Child<wxChoice>(d, "ComboBox2")->GetStringSelection(), "Maximum (slowest)");
        EXPECT_EQ(Child<wxChoice>(d, "ComboBox3")->GetStringSelection(), "No spanning...");
        EXPECT_FALSE(Child(d, "Edit971")->IsEnabled());
        SaveShot(d, "ContAddUnit");
        Choose(d, "ComboBox3", spCustom);
        EXPECT_TRUE(Child(d, "Edit971")->IsEnabled());
        // Only this size is typed; FreeOnFirstDisk is left untouched and comes back as 0.
        Type(d, "Edit971", "720000");
        Choose(d, "ComboBox1", aaUpdate);
        Choose(d, "ComboBox2", 2);
        Child<wxCheckBox>(d, "CheckBox2")->SetValue(false);
        Press(d, wxID_OK);
    });
    // The steps queued by WhenShown run inside this modal loop, so they must be queued before
    // ShowModal is called.
    ASSERT_EQ(form.ShowModal(), wxID_OK);
    const TAddChoices c = form.Choices();
    EXPECT_EQ(c.Action, aaUpdate);
    // Item 2 of the level box is compared through LevelOfCompressionIndex, the same mapping the
    // dialog uses, not against a fixed level.
    EXPECT_EQ(c.Level, LevelOfCompressionIndex(2));
    EXPECT_FALSE(c.HiddenFiles);
    EXPECT_EQ(c.Spanning, spCustom);
    EXPECT_EQ(c.MaxVolumeSize, 720000);
    EXPECT_EQ(c.FreeOnFirstDisk, 0);
    EXPECT_EQ(form.Target(), dir / "work/report.final.zip");
}

// With a single file the label gives its full path instead of a count, and ends with a space after
// "to:".
TEST(ContAddForm, OneFileIsNamedAndEscapeCancels) {
    TempDir dir;
    const std::string only = dir.Write("a.txt", "a");
    TContAddForm form(nullptr, {only});
    WhenShown<TContAddForm>([&](TContAddForm& d) {
        EXPECT_EQ(Child<wxStaticText>(d, "Label1")->GetLabel().utf8_string(),
                  "Add file \"" + only + "\" to: ");
        Press(d, wxID_CANCEL);
    });
    EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
}
