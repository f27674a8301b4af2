// The finding dialogs and the converter driven through their widgets while they
// run modally: Find selects the matching rows of the open archive in the main
// list in addition to those already selected, refuses a size it cannot read, and
// Cancel selects nothing; the favourites open an archive and keep their file;
// the converter converts the open archive, and Cancel stops a long conversion
// without leaving an output; View shows the focused entry in the internal viewer
// in its code page and copies all of it. Each dialog is also rendered to docs/dialogs.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <random>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/dialogs/AViewUnit.h"
#include "app/dialogs/ConverterUnit.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/FavorOptUnit.h"
#include "app/dialogs/FavoriteUnit.h"
#include "app/dialogs/FindCommands.h"
#include "app/dialogs/FindUnit.h"
#include "app/dialogs/SearchUnit.h"
#include "app/dialogs/SelFolderUnit.h"
#include "app/dialogs/ViewCommands.h"
#include "app/dialogs/ViewUnit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace names = brindle::dialog_names;

namespace {

// SetValue raises no event, so the click event is sent by hand; the dialog's handler then enables
// the controls that go with that button, and Settle lets the pending events run.
void Choose(wxWindow& d, const char* radio) {
    auto* r = Child<wxRadioButton>(d, radio);
    r->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, r->GetId());
    click.SetEventObject(r);
    r->ProcessWindowEvent(click);
    Settle();
}

// Sends the column-click event a header click would; m_col is the column number the dialog's
// handler reads.
void ClickColumn(wxListCtrl& list, int column) {
    wxListEvent click(wxEVT_LIST_COL_CLICK, list.GetId());
    click.SetEventObject(&list);
    click.m_col = column;
    list.ProcessWindowEvent(click);
    Settle();
}

// Waits while a dialog works on its own (the search's worker) until it closes.
void WaitForClose(wxDialog& d) {
    // Polls at most 500 times with a 10 ms sleep, about five seconds, yielding so the worker's
    // events reach the dialog; it returns even if the dialog is still open, leaving the caller's
    // checks to fail.
    for (int i = 0; i < 500 && d.IsModal(); ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

// The main window with an archive open: its message pump lets a click reach a
// dialog while an engine run goes on.
class WindowTest : public WindowFixture {
protected:
    // Only shows the window; each test opens its own archive bytes through OpenArchive, always
    // written as find.zip in the fixture's folder.
    void SetUp() override { ShowWindow(); }
    void OpenArchive(const std::string& bytes) {
        archive_ = dir_.Write("find.zip", bytes);
        ASSERT_TRUE(form_->OpenArchiveFile(archive_));
        Settle();
    }
    std::string archive_;
};

class FindTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // a.txt and c.dat are 1024 bytes and b.txt is 10, so the mask and the size each rule out a
        // different row.
        OpenArchive(ZipBuilder()
                        .Add({.name = "a.txt", .data = std::string(1024, 'a')})
                        .Add({.name = "b.txt", .data = std::string(10, 'b')})
                        .Add({.name = "c.dat", .data = std::string(1024, 'c')})
                        .Build());
    }
    // Reads the Selected flags from the window's model, in view order, after the window has taken
    // them from the list.
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        for (const tfile& row : form_->Model().ViewEntries)
            if (row.Selected) names.push_back(row.Name);
        return names;
    }
};

using ConverterTest = WindowTest;

// Bytes that deflate cannot shrink, so that compressing them takes a while.
std::string Noise(size_t size, uint32_t seed) {
    // A fixed seed gives the same bytes on each run; each char keeps the low 8 bits of a 32-bit
    // draw.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// SetSelection raises no event, so the radio box event is sent with the type as its int; the
// dialog then adapts its other controls to that type.
void ChooseType(wxWindow& d, vro::TOutArcType type) {
    auto* group = Child<wxRadioBox>(d, names::kConvOutType);
    group->SetSelection(type);
    wxCommandEvent click(wxEVT_RADIOBOX, group->GetId());
    click.SetInt(type);
    click.SetEventObject(group);
    group->ProcessWindowEvent(click);
    Settle();
}

} // namespace

TEST_F(FindTest, ExactSizeJoinsTheSelection) {
    // Row 1 is b.txt, as the trailing comment says; the test takes the view order to be the order
    // of adding.
    form_->FileList().SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); // b.txt
    Settle();
    WhenShown<TFindForm>([](TFindForm& d) {
        EXPECT_EQ(Child<wxTextCtrl>(d, names::kFindType)->GetValue(), "*.*");
        EXPECT_FALSE(Child(d, names::kSelSize)->IsEnabled());
        EXPECT_FALSE(Child(d, names::kDateFrom)->IsEnabled());
        SaveShot(d, "FindUnit");
        Type(d, names::kFindType, "*.txt");
        Choose(d, names::kCSize);
        EXPECT_TRUE(Child(d, names::kSelSize)->IsEnabled());
        // An empty size is refused with kBadSize and the dialog stays open; "1,024" with a
        // thousands separator is then accepted.
        Type(d, names::kSelSize, "");
        std::string said;
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, TFindForm::kBadSize);
        ASSERT_TRUE(d.IsModal());
        Type(d, names::kSelSize, "1,024");
        Child<wxChoice>(d, names::kSizeMode)->SetSelection(2); // "Exact (=)"
        Press(d, wxID_OK);
    });
    RunFindCommand(*form_);
    Settle(); // the window reads the list's selection once its events are handled
    // With "*.txt" and exactly 1,024 bytes only a.txt matches; b.txt stays selected from before,
    // and c.dat fails the mask.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FindTest, CancelSelectsNothing) {
    WhenShown<TFindForm>([](TFindForm& d) { Press(d, wxID_CANCEL); });
    RunFindCommand(*form_);
    EXPECT_TRUE(SelectedNames().empty());
}

TEST_F(FindTest, FavoritesSortOpenAndFileWrittenBack) {
    // The favourites file is read from and written back to the folder this variable names.
    const ScopedEnv documents("XDG_DOCUMENTS_DIR", dir_ / "docs");
    dir_.Write("zips/other.zip", ZipBuilder().Add({.name = "x.txt", .data = "x"}).Build());
    dir_.Write("zips/note.txt", "x");
    // CRLF lines: three numeric lines, then two folders, zips/ holding one ZIP and a text file,
    // and gone/, which does not exist.
    dir_.Write("docs/favorites.dat",
               "2\r\n1\r\n1\r\n" + (dir_ / "zips/") + "\r\n" + (dir_ / "gone/") + "\r\n");
    WhenShown<TFavoriteForm>([this](TFavoriteForm& d) {
        auto* list = Child<wxListCtrl>(d, names::kFavFileList);
        // Only other.zip is listed: note.txt is not offered and the missing folder adds nothing.
        // OK stays disabled until a row is selected.
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
        EXPECT_EQ(Child(d, names::kFavFileName)->GetLabel(), TFavoriteForm::kNoFileSelected);
        // Two clicks on the same column leave the list sorted by date, as the label then states.
        ClickColumn(*list, 1);
        ClickColumn(*list, 1);
        EXPECT_EQ(Child(d, names::kSortType)->GetLabel(),
                  "Files in Favorite Zip Folders sorted by date:");
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Settle();
        EXPECT_EQ(Child(d, names::kFavFileName)->GetLabel(),
                  "&File name: " + (dir_ / "zips/other.zip"));
        SaveShot(d, "FavoriteUnit");
        Press(d, wxID_OK);
    });
    RunFavoritesCommand(*form_);
    EXPECT_EQ(form_->Model().ArchiveName, dir_ / "zips/other.zip");
    // After OK the chosen archive is open in the window and the sort state has been saved to the
    // file.
    EXPECT_EQ(LoadFavorites(dir_ / "docs/favorites.dat").SortState, 5);
}

TEST(FavorOptForm, OkStoresModeAndFoldersCancelKeepsThem) {
    TempDir dir;
    dir.Write("chosen/a.zip", "x");
    TSettings settings;
    TFavorites favorites;
    favorites.Folders = {"/a/", "/b/"};
    // The form edits favorites in place, and only on OK.
    TFavorOptForm form(nullptr, favorites, settings);
    WhenShown<TFavorOptForm>([&dir](TFavorOptForm& d) {
        EXPECT_TRUE(Child<wxRadioButton>(d, names::kAddModes[0])->GetValue());
        auto* dirs = Child<wxListBox>(d, names::kDirList);
        // Folders are listed without their trailing slash.
        EXPECT_EQ(dirs->GetString(0), "/a");
        SaveShot(d, "FavorOptUnit");
        dirs->SetSelection(0);
        Press(d, names::kRemoveFolderButt);
        // The same folder chosen twice is listed once.
        for (int i = 0; i < 2; ++i) {
            // Registered before pressing Add, because the folder chooser opens modally from inside
            // this step and would block otherwise.
            WhenShown<TSelDirForm>([&dir](TSelDirForm& chooser) {
                EXPECT_EQ(chooser.GetTitle(), "Select Folder");
                EXPECT_EQ(chooser.FindWindow(wxID_OK)->GetLabel(), "&Select Folder");
                Child<wxComboBox>(chooser, "Destination")->SetValue(dir / "chosen");
                Press(chooser, wxID_OK);
            });
            Press(d, names::kAddFolderButt);
        }
        // Removing "/a" and adding the same folder twice leaves two rows.
        EXPECT_EQ(dirs->GetCount(), 2u);
        Child<wxRadioButton>(d, names::kAddModes[2])->SetValue(true);
        Press(d, wxID_OK);
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    // Folders come back with a trailing slash, the kept one first, the added one after.
    EXPECT_EQ(favorites.Folders, (std::vector<std::string>{"/b/", dir / "chosen/"}));
    EXPECT_EQ(favorites.Mode, 2);

    // A second form on the same favourites: removing a folder and then Cancel must leave the list
    // as stored.
    TFavorOptForm again(nullptr, favorites, settings);
    WhenShown<TFavorOptForm>([](TFavorOptForm& d) {
        Child<wxListBox>(d, names::kDirList)->SetSelection(0);
        Press(d, names::kRemoveFolderButt);
        Press(d, wxID_CANCEL);
    });
    again.ShowModal();
    EXPECT_EQ(favorites.Folders, (std::vector<std::string>{"/b/", dir / "chosen/"}));
}

TEST(SearchForm, SearchesTheChosenFolderAndReplacesTheFolders) {
    TempDir dir;
    dir.Write("home/x/a.zip", "x");
    dir.Write("home/x/b.rar", "x");
    dir.Write("home/y/c.txt", "x");
    // HOME is redirected so the folder list offers the test's own home folder.
    const ScopedEnv home("HOME", dir / "home");
    TFavorites favorites;
    favorites.Folders = {"/old/"};
    TSearchForm form(nullptr, favorites, dir / "home");
    WhenShown<TSearchForm>([](TSearchForm& d) {
        EXPECT_TRUE(Child<wxRadioButton>(d, names::kSearchAll)->GetValue());
        SaveShot(d, "SearchUnit");
        Child<wxRadioButton>(d, names::kSearchDisk)->SetValue(true);
        Child<wxChoice>(d, names::kDriveList)->SetSelection(1); // the home folder
        Press(d, names::kSearchStart);
        // The search runs on a worker and closes the dialog itself when done, so the step waits
        // instead of pressing a button.
        WaitForClose(d);
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    // Only home/x/ holds a.zip and b.rar; home/y/ has just a text file. The result replaces
    // "/old/" rather than adding to it.
    EXPECT_EQ(favorites.Folders, (std::vector<std::string>{dir / "home/x/"}));
}

// The whole file system takes long to search: the window answers meanwhile, and
// Stop ends the search at once and keeps the folders the user had.
TEST(SearchForm, StopEndsTheSearchAndKeepsTheFolders) {
    TFavorites favorites;
    favorites.Folders = {"/old/"};
    // An empty start folder makes this search run long, so it is still going when the step checks
    // it.
    TSearchForm form(nullptr, favorites, "");
    WhenShown<TSearchForm>([](TSearchForm& d) {
        // While searching, the start button reads "&Stop" and Cancel is disabled, so the same
        // button is pressed again to stop.
        Press(d, names::kSearchStart);
        EXPECT_EQ(Child(d, names::kSearchStart)->GetLabel(), "&Stop");
        EXPECT_FALSE(d.FindWindow(wxID_CANCEL)->IsEnabled());
        // Thirty 10 ms yields give the worker's progress time to reach the folder label.
        for (int i = 0; i < 30; ++i) { // the worker's progress reaches the labels
            wxYield();
            wxMilliSleep(10);
        }
        EXPECT_TRUE(Child(d, names::kSearchFolder)->GetLabel().StartsWith("Searching /"));
        EXPECT_TRUE(d.IsModal());
        Press(d, names::kSearchStart);
    });
    // A stopped search ends with wxID_CANCEL, and the folders stay as they were.
    EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(favorites.Folders, (std::vector<std::string>{"/old/"}));
}

TEST_F(ConverterTest, ConvertsTheOpenArchiveAndFollowsTheChosenType) {
    OpenArchive(ZipBuilder().Add({.name = "d/a.txt", .data = "ay"}).Build());
    const std::string tar = dir_ / "find.TAR";
    WhenShown<TARCConvForm>([this, &tar](TARCConvForm& d) {
        // The input is the open archive and the proposed output is the same base name with the ZIP
        // extension beside it.
        EXPECT_EQ(Child<wxTextCtrl>(d, names::kConvInput)->GetValue(), archive_);
        EXPECT_EQ(Child<wxTextCtrl>(d, names::kConvOutput)->GetValue(), dir_ / "find.ZIP");
        EXPECT_FALSE(Child(d, names::kConvFileProgress)->IsShown());
        for (unsigned i = 0; i < kConverterTypeCount; ++i)
            EXPECT_TRUE(Child<wxRadioBox>(d, names::kConvOutType)->IsItemEnabled(i)) << i;
        // The pointer in the middle of the screen would light up the button under it.
        wxUIActionSimulator().MouseMove(0, 0);
        Settle();
        SaveShot(d, "ConverterUnit");
        // Adding to an archive is chosen first, to show that picking CAB both disables the method
        // group and resets it to a new archive.
        Child<wxRadioBox>(d, names::kConvMethod)->SetSelection(vro::amAddToArc);
        ChooseType(d, vro::tyCab);
        EXPECT_FALSE(Child(d, names::kConvIntegrity)->IsEnabled());
        EXPECT_FALSE(Child(d, names::kConvMethod)->IsEnabled());
        EXPECT_EQ(Child<wxRadioBox>(d, names::kConvMethod)->GetSelection(), vro::amCreateNew);
        // TAR enables the integrity check again and changes the output's extension to match the
        // type.
        ChooseType(d, vro::tyTar);
        EXPECT_TRUE(Child(d, names::kConvIntegrity)->IsEnabled());
        EXPECT_EQ(Child<wxTextCtrl>(d, names::kConvOutput)->GetValue(), tar);
        // An empty input disables OK; the archive path is typed back before converting.
        Type(d, names::kConvInput, "");
        EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
        Type(d, names::kConvInput, archive_);
        std::string said;
        // A finished conversion reports kConverted and closes the dialog.
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, TARCConvForm::kConverted);
        EXPECT_FALSE(d.IsModal());
    });
    RunConverterCommand(*form_);
    EXPECT_TRUE(std::filesystem::is_regular_file(tar));
}

TEST_F(ConverterTest, CancelStopsALongConversionAndKeepsTheDialog) {
    ZipBuilder big;
    // Eight entries of 512 KiB of noise, 4 MiB that deflate cannot shrink, so the run lasts long
    // enough for the queued click.
    for (uint32_t i = 0; i < 8; ++i)
        big.Add({.name = "noise" + std::to_string(i), .data = Noise(512 * 1024, i)});
    OpenArchive(big.Build());
    WhenShown<TARCConvForm>([](TARCConvForm& d) {
        // The click arrives while the run lets window messages through.
        wxTheApp->CallAfter([&d] {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(d.FindWindow(wxID_CANCEL));
            d.FindWindow(wxID_CANCEL)->ProcessWindowEvent(click);
        });
        // Press returns when the run ends, by which time the queued Cancel has stopped it without
        // closing the dialog.
        Press(d, wxID_OK);
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(Child(d, names::kConvStatus)->GetLabel(), TARCConvForm::kCanceled);
        EXPECT_FALSE(Child(d, names::kConvFileProgress)->IsShown());
        EXPECT_GT(Child<wxListBox>(d, names::kConvLog)->GetCount(), 0u);
        // The second Cancel, with no run going, closes the dialog; no output ZIP is left behind.
        Press(d, wxID_CANCEL);
        EXPECT_FALSE(d.IsModal());
    });
    RunConverterCommand(*form_);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "find.ZIP"));
}

TEST_F(WindowTest, ViewShowsTheFocusedEntryInTheInternalViewer) {
    // The bytes of note.txt are expected to reach the viewer as the UTF-8 text checked below.
    OpenArchive(ZipBuilder()
                    .Add({.name = "sub/", .data = ""})
                    .Add({.name = "note.txt",
                          .data = "Gr\x81\xE1"
                                  "e"})
                    .Build());
    std::string said;
    // Nothing is focused yet, so View reports a message instead of opening its dialog.
    wxTEST_DIALOG(RunViewCommand(*form_), ExpectMessage(&said));
    EXPECT_EQ(said, "No file selected for viewing.");

    const auto& rows = form_->Model().ViewEntries;
    const auto note =
        std::find_if(rows.begin(), rows.end(), [](const tfile& r) { return r.Name == "note.txt"; });
    ASSERT_NE(note, rows.end());
    const long row = long(note - rows.begin());
    form_->FileList().SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                                   wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    Settle();
    WhenShown<TViewForm>([this](TViewForm& d) {
        EXPECT_TRUE(Child<wxRadioButton>(d, names::kViewModes[vmViewer])->GetValue());
        Child<wxRadioButton>(d, names::kViewModes[vmAssociated])->SetValue(true);
        // Typing a viewer path switches the mode to the viewer and writes the path into settings_
        // at once, before OK.
        Type(d, names::kViewerPath, "/usr/bin/less"); // typing chooses the viewer
        EXPECT_TRUE(Child<wxRadioButton>(d, names::kViewModes[vmViewer])->GetValue());
        EXPECT_EQ(settings_.Viewer, "/usr/bin/less");
        Child<wxRadioButton>(d, names::kViewModes[vmInternal])->SetValue(true);
        SaveShot(d, "ViewUnit");
        Press(d, wxID_OK);
    });
    RunViewCommand(*form_);
    // The chosen mode is stored for next time.
    EXPECT_EQ(settings_.LastViewMode, vmInternal);
    // The internal viewer is modeless, so OpenDialog looks it up after the command returns.
    auto* viewer = OpenDialog<TAsciview>();
    ASSERT_NE(viewer, nullptr);
    Settle();
    EXPECT_EQ(viewer->GetTitle(), "View: note.txt");
    EXPECT_EQ(Child<wxTextCtrl>(*viewer, names::kViewPort)->GetValue().utf8_string(), "Grüße");
    // Viewing extracted the entry to one temporary file, which the model keeps track of.
    ASSERT_EQ(form_->Model().ViewTempFiles.size(), 1u);
    Press(*viewer, wxID_OK);
    EXPECT_EQ(OpenDialog<TAsciview>(), nullptr);
}

TEST(Asciview, CopiesTheWholeTextWhenNothingIsSelected) {
    TempDir dir;
    const std::string file = dir.Write("readme.txt", "first line\r\nsecond line\r\n");
    // Made with new and shown without ShowModal, like the modeless viewer the View command opens.
    auto* viewer = new TAsciview(nullptr, "readme.txt", file);
    viewer->Show();
    Settle();
    // Moves the pointer away so no button under it is lit in the screenshot.
    wxUIActionSimulator().MouseMove(0, 0);
    SaveShot(*viewer, "AViewUnit");
    // With no text selected, Copy puts the whole text, CRLFs included, on the clipboard.
    Press(*viewer, names::kCopyButt);
    wxTextDataObject copied;
    {
        // The locker holds the clipboard open only for this block, so it is closed again before
        // the text is compared.
        wxClipboardLocker open;
        ASSERT_TRUE(!!open);
        ASSERT_TRUE(wxTheClipboard->GetData(copied));
    }
    EXPECT_EQ(copied.GetText(), "first line\r\nsecond line\r\n");
    viewer->Close();
    Settle();
}
