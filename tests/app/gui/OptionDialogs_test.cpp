// The configuration dialog and its companions driven through their widgets while
// they run modally: the controls show the settings, dependent controls follow
// their switches, OK stores and the main window takes the look on at once and
// saves it, Cancel stores nothing; the toolbar button choice, the tip of the day
// and the about box. Each dialog is also rendered to docs/dialogs.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <filesystem>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/MainIds.h"
#include "app/ShellIntegration.h"
#include "app/Startup.h"
#include "app/dialogs/AboutUnit.h"
#include "app/dialogs/AssociateUnit.h"
#include "app/dialogs/ConfigurationUnit.h"
#include "app/dialogs/OptionCommands.h"
#include "app/dialogs/SelButtUnit.h"
#include "app/dialogs/SelFolderUnit.h"
#include "app/dialogs/TipUnit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using namespace brindle;
using namespace testing_support;

namespace {

// Ticked, Chosen and Enabled read a control's state by name and send no event, so they only
// observe what the dialog's handlers have already done.
bool Ticked(wxWindow& d, const char* name) {
    return Child<wxCheckBox>(d, name)->GetValue();
}
int Chosen(wxWindow& d, const char* name) {
    return Child<wxRadioBox>(d, name)->GetSelection();
}
bool Enabled(wxWindow& d, const char* name) {
    return Child(d, name)->IsEnabled();
}
// The text of an edit or of a combo box's edit.
std::string Text(wxWindow& d, const char* name) {
    // wxTextCtrl and wxComboBox both derive from wxTextEntry, so one cast covers both kinds of
    // control; any other control gives an empty string instead of failing.
    auto* entry = dynamic_cast<wxTextEntry*>(Child(d, name));
    return entry ? entry->GetValue().utf8_string() : "";
}
// Ticks or unticks as a click would: the box's handlers run.
void Tick(wxWindow& d, const char* name, bool on) {
    auto* box = Child<wxCheckBox>(d, name);
    // wxCheckBox::SetValue raises no event by itself, so a wxEVT_CHECKBOX carrying the new state
    // is built and processed through the box. Handlers that enable dependent controls then run as
    // they would on a click, and Settle runs before the caller checks anything.
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(on);
    box->ProcessWindowEvent(e);
    Settle();
}
void Choose(wxWindow& d, const char* name, int item) {
    auto* radio = Child<wxRadioBox>(d, name);
    // Same as Tick, for a radio box: SetSelection alone raises no wxEVT_RADIOBOX, so the event
    // carries the chosen item in its int, as a click would.
    radio->SetSelection(item);
    wxCommandEvent e(wxEVT_RADIOBOX, radio->GetId());
    e.SetEventObject(radio);
    e.SetInt(item);
    radio->ProcessWindowEvent(e);
    Settle();
}

// The tip as shown, with the line breaks of its wrapping made spaces again.
std::string ShownTip(wxWindow& d) {
    wxString label = Child<wxStaticText>(d, "TipText")->GetLabel();
    // The static text wraps a long tip by inserting line breaks; turning them back into spaces
    // lets the result be compared with the unwrapped kTips entry.
    label.Replace("\n", " ");
    return label.utf8_string();
}

TSettings Sample() {
    // Values chosen so the first state can be checked. ExplorerStyle and LargeButtons are off, so
    // their dependent controls start disabled. Both folders end in a slash that the edits drop,
    // and the mask ticks only the first and the twelfth kind.
    TSettings s;
    s.ExplorerStyle = 0;
    s.LargeButtons = 0;
    s.ListStyle = 3;
    s.StartupBaseFolder = 2;
    s.StartupFolder = "/srv/archives/";
    s.AddFolder = 0;
    s.Temp = "/var/tmp/";
    s.CheckForZipAssociation = 1;
    s.AssociatedArchives = "100000000001";
    return s;
}

} // namespace

TEST(ConfigurationForm, ShowsTheSettingsAndStoresTheControls) {
    const TSettings start = Sample();
    // The lambda drives this form during the ShowModal call further down, and the id it presses is
    // what ShowModal returns.
    TConfigurationForm form(nullptr, start);
    WhenShown<TConfigurationForm>([](TConfigurationForm& d) {
        SaveShot(d, "ConfigurationUnit");
        // ListStyle 3 shows as item 2, so the style is stored one above the item; choosing item 1
        // later stores 2.
        EXPECT_EQ(Chosen(d, "RadioGroup1"), 2);   // Details
        EXPECT_FALSE(Enabled(d, "CheckBox15"));   // folders bar: Explorer style only
        EXPECT_FALSE(Enabled(d, "CorelButton7")); // buttons: large buttons only
        // CheckForZipAssociation 1 shows Associate unticked, and ticking it later stores 0: the
        // box and the setting are inverse.
        EXPECT_FALSE(Ticked(d, "Associate"));     // stored inverted
        // AssociatedArchives maps character i to box A(i+1), so "100000000001" ticks A1 and A12
        // only.
        EXPECT_TRUE(Ticked(d, "A1"));
        EXPECT_FALSE(Ticked(d, "A2"));
        EXPECT_TRUE(Ticked(d, "A12"));
        EXPECT_EQ(Chosen(d, "RadioGroup2"), 2);
        // The stored folder's trailing slash is dropped for display; Store puts it back, since
        // StartupFolder and Temp come back unchanged below.
        EXPECT_EQ(Text(d, "Edit972"), "/srv/archives");
        EXPECT_EQ(Text(d, "Edit1"), "/var/tmp");

        // Each dependent control is enabled only after its switch's own event: RadioGroup5 item 1
        // enables CheckBox15, and CheckBox13 enables CorelButton7.
        Choose(d, "RadioGroup5", 1);
        EXPECT_TRUE(Enabled(d, "CheckBox15"));
        Tick(d, "CheckBox13", true);
        EXPECT_TRUE(Enabled(d, "CorelButton7"));
        // Store then turns that choice into AddFolder 2, and the typed path into "/home/me/in/"
        // with a slash added.
        Type(d, "Edit973", "/home/me/in");
        EXPECT_EQ(Chosen(d, "RadioGroup3"), 2); // typing chooses "Folde&r:"
        Tick(d, "Associate", true);
        Tick(d, "A2", true);
        Choose(d, "RadioGroup1", 1);
        Press(d, wxID_OK);
    });
    ASSERT_EQ(form.ShowModal(), wxID_OK);
    // Storing into a copy of start means any field the form does not set keeps its start value.
    TSettings stored = start;
    form.Store(stored);
    EXPECT_EQ(stored.ExplorerStyle, 1);
    EXPECT_EQ(stored.LargeButtons, 1);
    EXPECT_EQ(stored.AddFolder, 2);
    EXPECT_EQ(stored.AddFromFolder, "/home/me/in/");
    EXPECT_EQ(stored.StartupFolder, "/srv/archives/");
    EXPECT_EQ(stored.Temp, "/var/tmp/");
    EXPECT_EQ(stored.CheckForZipAssociation, 0);
    // Ticking A2 sets the second character, so "100000000001" becomes "110000000001".
    EXPECT_EQ(stored.AssociatedArchives, "110000000001");
    EXPECT_EQ(stored.ListStyle, 2);
}

// "Folder:" as start-up base folder survives the settings file and shows again.
TEST(ConfigurationForm, StartupFolderChoiceSurvivesSaving) {
    // Starts from a default TSettings. Typing into Edit972 alone must switch RadioGroup2 to item
    // 2, and that choice, not only the path, must come back from the file.
    TempDir dir;
    TSettingsStore store(dir / "settings.ini");
    TSettings s;
    {
        // The form has its own scope, so it is gone before the settings are saved and the second
        // form is built.
        TConfigurationForm form(nullptr, s);
        WhenShown<TConfigurationForm>([](TConfigurationForm& d) {
            Type(d, "Edit972", "/srv/start");
            Press(d, wxID_OK);
        });
        ASSERT_EQ(form.ShowModal(), wxID_OK);
        form.Store(s);
    }
    ASSERT_TRUE(store.Save(s));
    TSettings loaded;
    // Loading into a fresh TSettings makes the second dialog depend only on what the file kept.
    store.Load(loaded);
    TConfigurationForm again(nullptr, loaded);
    WhenShown<TConfigurationForm>([](TConfigurationForm& d) {
        EXPECT_EQ(Chosen(d, "RadioGroup2"), 2);
        EXPECT_EQ(Text(d, "Edit972"), "/srv/start");
        Press(d, wxID_CANCEL);
    });
    // The return value is not checked; the expectations inside the lambda are the test.
    again.ShowModal();
}

class OptionCommandsTest : public testing_support::WindowFixture {
protected:
    // Every test in this suite works on the shown main window.
    void SetUp() override { ShowWindow(); }
    // Reads the settings file that the window's store writes, so a test can tell what was saved
    // apart from settings_ in memory.
    TSettings Saved() {
        TSettings s;
        TSettingsStore(dir_ / "settings.ini").Load(s);
        return s;
    }
};

TEST_F(OptionCommandsTest, ConfigurationOkAppliesTheLookAndSavesIt) {
    WhenShown<TConfigurationForm>([](TConfigurationForm& d) {
        Choose(d, "RadioGroup4", 0); // toolbar on the left
        Tick(d, "CheckBox3", false); // no button captions
        Tick(d, "CheckBox8", false); // no status bar
        Choose(d, "RadioGroup1", 2); // Details ...
        Tick(d, "CheckBox2", true);  // ... with grid lines
        Tick(d, "CheckBox6", true);
        Press(d, wxID_OK);
    });
    // The command shows the dialog modally; after OK it must both change the live window and write
    // the file, and both are checked below.
    RunConfigurationCommand(*form_);
    Settle();
    // Toolbar placement and captions are window style bits, so they are read from the style flags,
    // not from the settings.
    const long bar = form_->GetToolBar()->GetWindowStyleFlag();
    EXPECT_TRUE(bar & wxTB_LEFT);
    EXPECT_FALSE(bar & wxTB_TEXT);
    EXPECT_FALSE(form_->GetStatusBar()->IsShown());
    EXPECT_FALSE(form_->GetMenuBar()->IsChecked(idViewStatusBar));
    // Grid lines appear as the wxLC_HRULES style on the file list.
    EXPECT_TRUE(form_->FileList().GetWindowStyleFlag() & wxLC_HRULES);
    const TSettings saved = Saved();
    EXPECT_EQ(saved.AlignToolbar, 0);
    EXPECT_EQ(saved.ShowToolbarText, 0);
    EXPECT_EQ(saved.ViewStatusLine, 0);
    EXPECT_EQ(saved.GridLines, 1);
    EXPECT_EQ(saved.AsWebPage, 1);
}

TEST_F(OptionCommandsTest, ConfigurationCancelStoresNothing) {
    // Copied before the command, so that after Cancel the settings can be compared field by field
    // with their earlier state.
    const TSettings before = settings_;
    WhenShown<TConfigurationForm>([](TConfigurationForm& d) {
        Choose(d, "RadioGroup4", 0);
        Tick(d, "CheckBox7", false);
        Press(d, wxID_CANCEL);
    });
    RunConfigurationCommand(*form_);
    EXPECT_EQ(settings_.AlignToolbar, before.AlignToolbar);
    EXPECT_EQ(settings_.ViewToolbar, before.ViewToolbar);
    // CheckBox7 was unticked in the dialog, yet the toolbar stays shown, because nothing is
    // applied on Cancel.
    EXPECT_TRUE(form_->GetToolBar()->IsShown());
}

TEST_F(OptionCommandsTest, SelectButtonsUntickingAllGivesTheDefaultMask) {
    // The command starts from large buttons with all fourteen buttons on.
    settings_.LargeButtons = 1;
    settings_.Buttons = "11111111111111";
    WhenShown<TSelButtForm>([](TSelButtForm& d) {
        SaveShot(d, "SelButtUnit");
        auto* list = Child<wxCheckListBox>(d, "CheckListBox1");
        EXPECT_EQ(list->GetCount(), 14u);
        // wxCheckListBox::Check raises no event; the ticks only count when OK is pressed.
        for (unsigned i = 0; i < list->GetCount(); ++i)
            list->Check(i, false);
        Press(d, wxID_OK);
    });
    RunSelectButtonsCommand(*form_);
    // With no button ticked, the command stores the default mask instead of all zeros, both in
    // settings_ and in the file.
    EXPECT_EQ(settings_.Buttons, "11100111100100");
    EXPECT_EQ(Saved().Buttons, "11100111100100");
    // The toolbar shows the mask's buttons: Favorites yes, Properties no.
    EXPECT_NE(form_->GetToolBar()->FindById(idFavorites), nullptr);
    // The rebuilt toolbar follows the stored mask: Favorites has a tool and Properties has none.
    EXPECT_EQ(form_->GetToolBar()->FindById(idProperties), nullptr);
}

TEST(SelButtForm, ResetAndCancel) {
    // A start mask with only the last button on makes the reset visible: ResetButton must bring in
    // the default mask, which Mask() reports while the dialog is still open.
    TSelButtForm form(nullptr, "00000000000001");
    WhenShown<TSelButtForm>([](TSelButtForm& d) {
        Press(d, "ResetButton");
        EXPECT_EQ(d.Mask(), "11100111100100");
        Press(d, wxID_CANCEL);
    });
    EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
}

TEST(TipForm, NextTipWrapsAndClosingMovesOn) {
    TSettings s;
    // CurrentTip counts from 1: 26 shows kTips[25], and moving forward from 26 wraps to 1, which
    // shows kTips[0].
    s.CurrentTip = 26;
    s.TipOfTheDay = 0;
    // The form works on s itself: CurrentTip is checked and changes while the dialog is still
    // open.
    TTipForm form(nullptr, s);
    WhenShown<TTipForm>([&s](TTipForm& d) {
        EXPECT_EQ(ShownTip(d), kTips[25]);
        Press(d, wxID_FORWARD);
        EXPECT_EQ(s.CurrentTip, 1);
        EXPECT_EQ(ShownTip(d), kTips[0]);
        SaveShot(d, "TipUnit");
        // SetSelection raises no event; the choice is read on closing and stored as TipOfTheDay 2.
        Child<wxChoice>(d, "ShowTipOptions")->SetSelection(2);
        Press(d, wxID_OK);
    });
    form.ShowModal();
    // Closing advances the tip once more, from 1 to 2.
    EXPECT_EQ(s.CurrentTip, 2); // the next start shows a new tip
    EXPECT_EQ(s.TipOfTheDay, 2);
}

TEST(AboutForm, ShowsTheVersion) {
    TAboutForm form(nullptr);
    WhenShown<TAboutForm>([](TAboutForm& d) {
        SaveShot(d, "AboutUnit");
        auto* version = Child<wxStaticText>(d, "VersionLabel");
        // The label must equal kVersionText exactly, with nothing added around it.
        EXPECT_EQ(version->GetLabel().utf8_string(), kVersionText);
        Press(d, wxID_OK);
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
}

// The start-up association check in a throw-away desktop tree: the question is
// asked while the kinds open elsewhere, "&Yes" makes Brindle their default, and
// the check box turns the question off.
TEST(AssociateForm, YesAssociatesAndNeverDisplayTurnsTheQuestionOff) {
    // The association check runs xdg-mime; without it the test is skipped rather than failed.
    if (std::system("command -v xdg-mime >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdg-utils is not installed";
    // HOME and every XDG folder point into the temporary tree, so the associations written here
    // land there and not in the user's own settings.
    TempDir home;
    ScopedEnv h("HOME", home.path().string());
    ScopedEnv data("XDG_DATA_HOME", home / "data");
    ScopedEnv config("XDG_CONFIG_HOME", home / "config");
    ScopedEnv dirs("XDG_CONFIG_DIRS", home / "etc");
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "");
    // The shell integration keeps its own files under the temporary tree as well.
    TShellIntegration shell(home / "brindle");
    TSettings s;
    s.AssociatedArchives = "100000000000";
    // Precondition: in the fresh tree nothing is associated yet.
    ASSERT_FALSE(shell.IsAssociated(s.AssociatedArchives));

    // A first switch on the command line: no question, nothing changes.
    EXPECT_TRUE(CheckAssociation(nullptr, s, shell, {"-a", "file"}));
    // A parameter list starting with a switch makes CheckAssociation return true without asking
    // and without touching the associations.
    EXPECT_FALSE(shell.IsAssociated(s.AssociatedArchives));

    // With no parameters the question is shown. Yes with CNeverDisplay ticked both associates the
    // kinds and sets CheckForZipAssociation to 1, so the question does not come back.
    WhenShown<TAssociateForm>([](TAssociateForm& d) {
        SaveShot(d, "AssociateUnit");
        Tick(d, "CNeverDisplay", true);
        Press(d, wxID_YES);
    });
    EXPECT_TRUE(CheckAssociation(nullptr, s, shell, {}));
    EXPECT_EQ(s.AssociateWithZip, 1);
    EXPECT_EQ(s.CheckForZipAssociation, 1);
    EXPECT_TRUE(shell.IsAssociated(s.AssociatedArchives));
    // Yes also writes the file that TemplatePath names.
    EXPECT_TRUE(std::filesystem::exists(TShellIntegration::TemplatePath()));
}

TEST(AssociateForm, NoLeavesTheKindsAlone) {
    // AssociateWithZip starts at 1 so that No can be seen clearing it. CNeverDisplay stays
    // unticked, so CheckForZipAssociation stays 0 and the question would be asked again.
    TSettings s;
    s.AssociateWithZip = 1;
    TAssociateForm form(nullptr, s);
    WhenShown<TAssociateForm>([](TAssociateForm& d) { Press(d, wxID_NO); });
    EXPECT_EQ(form.ShowModal(), wxID_NO);
    EXPECT_EQ(s.AssociateWithZip, 0);
    EXPECT_EQ(s.CheckForZipAssociation, 0);
}

TEST(SelDirForm, CancelGivesMinusOneAndOkMakesTheFolder) {
    TempDir dir;
    TSettings s;
    // SelDir holds recent destinations, newest first; a form given no archive proposes the first
    // entry.
    s.SelDir[0] = "/srv/older";
    {
        // When an archive is given, the proposed destination comes from its path instead of from
        // SelDir.
        TSelDirForm form(nullptr, s, dir / "Data.Set.zip");
        WhenShown<TSelDirForm>([&dir](TSelDirForm& d) {
            // The archive's folder and its name up to the first dot, case kept.
            EXPECT_EQ(Text(d, "Destination"), dir / "Data");
            Press(d, wxID_CANCEL);
        });
        form.ShowModal();
        // Cancel reports the text "-1" as the Result, not an empty string.
        EXPECT_EQ(form.Result(), "-1");
    }
    TSelDirForm form(nullptr, s, "");
    form.SetTitle("Pick");
    form.SetLabelText("&Where to:");
    const std::string made = dir / "a/b/C";
    WhenShown<TSelDirForm>([&made](TSelDirForm& d) {
        EXPECT_EQ(Text(d, "Destination"), "/srv/older");
        SaveShot(d, "SelFolderUnit");
        // SetValue on a combo box raises a text event; Settle lets the NewFolder handler run
        // before its state is read.
        Child<wxComboBox>(d, "Destination")->SetValue(made);
        Settle();
        EXPECT_FALSE(Enabled(d, "NewFolder")); // not there yet
        Press(d, wxID_OK);
    });
    // OK creates the whole path, parents included. It also pushes the path to the front of SelDir,
    // moving the older entry to index 1.
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    EXPECT_EQ(form.Result(), made);
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_EQ(s.SelDir[0], made);
    EXPECT_EQ(s.SelDir[1], "/srv/older");
}
