// The finding dialogs driven through their widgets while they run modally: Find
// selects the matching rows of the open archive in the main list in addition to
// those already selected, refuses a size it cannot read, and Cancel selects
// nothing. Each dialog is also rendered to docs/dialogs.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "DialogDriver.h"
#include "app/BrndUnit.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/FavorOptUnit.h"
#include "app/dialogs/FavoriteUnit.h"
#include "app/dialogs/FindCommands.h"
#include "app/dialogs/FindUnit.h"
#include "app/dialogs/SearchUnit.h"
#include "app/dialogs/SelFolderUnit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace names = brindle::dialog_names;

namespace {

void Choose(wxWindow& d, const char* radio) {
    auto* r = Child<wxRadioButton>(d, radio);
    r->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, r->GetId());
    click.SetEventObject(r);
    r->ProcessWindowEvent(click);
    Settle();
}

void ClickColumn(wxListCtrl& list, int column) {
    wxListEvent click(wxEVT_LIST_COL_CLICK, list.GetId());
    click.SetEventObject(&list);
    click.m_col = column;
    list.ProcessWindowEvent(click);
    Settle();
}

// Waits while a dialog works on its own (the search's worker) until it closes.
void WaitForClose(wxDialog& d) {
    for (int i = 0; i < 500 && d.IsModal(); ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

class FindTest : public testing::Test {
protected:
    void SetUp() override {
        archive_ =
            dir_.Write("find.zip", ZipBuilder()
                                       .Add({.name = "a.txt", .data = std::string(1024, 'a')})
                                       .Add({.name = "b.txt", .data = std::string(10, 'b')})
                                       .Add({.name = "c.dat", .data = std::string(1024, 'c')})
                                       .Build());
        form_ = new TMainForm(store_, settings_);
        form_->Show();
        ASSERT_TRUE(form_->OpenArchiveFile(archive_));
        Settle();
    }
    void TearDown() override {
        form_->Close(true);
        Settle();
    }
    std::vector<std::string> SelectedNames() {
        std::vector<std::string> names;
        for (const tfile& row : form_->Model().ViewEntries)
            if (row.Selected) names.push_back(row.Name);
        return names;
    }
    TempDir dir_;
    TSettingsStore store_{dir_ / "settings.ini"};
    TSettings settings_;
    TMainForm* form_ = nullptr;
    std::string archive_;
};

} // namespace

TEST_F(FindTest, ExactSizeJoinsTheSelection) {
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
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FindTest, CancelSelectsNothing) {
    WhenShown<TFindForm>([](TFindForm& d) { Press(d, wxID_CANCEL); });
    RunFindCommand(*form_);
    EXPECT_TRUE(SelectedNames().empty());
}

TEST_F(FindTest, FavoritesSortOpenAndFileWrittenBack) {
    const ScopedEnv documents("XDG_DOCUMENTS_DIR", dir_ / "docs");
    dir_.Write("zips/other.zip", ZipBuilder().Add({.name = "x.txt", .data = "x"}).Build());
    dir_.Write("zips/note.txt", "x");
    dir_.Write("docs/favorites.dat",
               "2\r\n1\r\n1\r\n" + (dir_ / "zips/") + "\r\n" + (dir_ / "gone/") + "\r\n");
    WhenShown<TFavoriteForm>([this](TFavoriteForm& d) {
        auto* list = Child<wxListCtrl>(d, names::kFavFileList);
        ASSERT_EQ(list->GetItemCount(), 1);
        EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
        EXPECT_EQ(Child(d, names::kFavFileName)->GetLabel(), TFavoriteForm::kNoFileSelected);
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
    EXPECT_EQ(LoadFavorites(dir_ / "docs/favorites.dat").SortState, 5);
}

TEST(FavorOptForm, OkStoresModeAndFoldersCancelKeepsThem) {
    TempDir dir;
    dir.Write("chosen/a.zip", "x");
    TSettings settings;
    TFavorites favorites;
    favorites.Folders = {"/a/", "/b/"};
    TFavorOptForm form(nullptr, favorites, settings);
    WhenShown<TFavorOptForm>([&dir](TFavorOptForm& d) {
        EXPECT_TRUE(Child<wxRadioButton>(d, names::kAddModes[0])->GetValue());
        auto* dirs = Child<wxListBox>(d, names::kDirList);
        EXPECT_EQ(dirs->GetString(0), "/a");
        SaveShot(d, "FavorOptUnit");
        dirs->SetSelection(0);
        Press(d, names::kRemoveFolderButt);
        // The same folder chosen twice is listed once.
        for (int i = 0; i < 2; ++i) {
            WhenShown<TSelDirForm>([&dir](TSelDirForm& chooser) {
                EXPECT_EQ(chooser.GetTitle(), "Select Folder");
                EXPECT_EQ(chooser.FindWindow(wxID_OK)->GetLabel(), "&Select Folder");
                Child<wxComboBox>(chooser, "Destination")->SetValue(dir / "chosen");
                Press(chooser, wxID_OK);
            });
            Press(d, names::kAddFolderButt);
        }
        EXPECT_EQ(dirs->GetCount(), 2u);
        Child<wxRadioButton>(d, names::kAddModes[2])->SetValue(true);
        Press(d, wxID_OK);
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    EXPECT_EQ(favorites.Folders, (std::vector<std::string>{"/b/", dir / "chosen/"}));
    EXPECT_EQ(favorites.Mode, 2);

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
        WaitForClose(d);
    });
    EXPECT_EQ(form.ShowModal(), wxID_OK);
    EXPECT_EQ(favorites.Folders, (std::vector<std::string>{dir / "home/x/"}));
}
