// Drives the real main window: archives of several kinds open into the virtual
// list, both display styles, every sort order through the column headers and the
// Arrange Icons menu, folder navigation by row, button and tree, and the texts the
// user reads in the cells, the caption and the status bar. Also renders the window
// to a PNG (the screenshot in docs/ comes from here).
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/MainIds.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::Settle;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/";

class MainFormTest : public testing_support::WindowFixture {
protected:
    void SetUp() override { ShowWindow(); }
    void Open(const std::string& relative) {
        ASSERT_TRUE(form_->OpenArchiveFile(kCorpus + relative));
        Settle();
    }
    std::string Cell(long row, int column) {
        return form_->FileList().GetItemText(row, column).utf8_string();
    }
    std::vector<std::string> NameColumn() {
        std::vector<std::string> names;
        for (long i = 0; i < form_->FileList().GetItemCount(); ++i)
            names.push_back(Cell(i, colName));
        return names;
    }
    std::string Status(int field) {
        return form_->GetStatusBar()->GetStatusText(field).utf8_string();
    }
    wxMenuBar& Menu() { return *form_->GetMenuBar(); }

    // Clicks the middle of a column header: the generic list draws the header in
    // a child window above the rows.
    void ClickHeader(int column) {
        TFileList& list = form_->FileList();
        int x = 0;
        for (int c = 0; c < column; ++c)
            x += list.GetColumnWidth(c);
        x += list.GetColumnWidth(column) / 2;
        const wxPoint at = list.ClientToScreen(wxPoint(x, 0)) + wxPoint(0, HeaderMiddle());
        wxUIActionSimulator sim;
        sim.MouseMove(at);
        Settle();
        sim.MouseClick();
        Settle();
    }
    // The header's vertical middle in the list's own coordinates (it sits above
    // the client area on this toolkit).
    int HeaderMiddle() {
        TFileList& list = form_->FileList();
        wxRect first;
        list.GetItemRect(0, first);
        return first.y > 0 ? first.y / 2 : -8;
    }
    void ClickRow(long row) {
        wxRect rect;
        ASSERT_TRUE(form_->FileList().GetItemRect(row, rect));
        wxUIActionSimulator sim;
        sim.MouseMove(
            form_->FileList().ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)));
        Settle();
        sim.MouseClick();
        Settle();
    }
    void DoubleClickRow(long row) {
        wxRect rect;
        ASSERT_TRUE(form_->FileList().GetItemRect(row, rect));
        wxUIActionSimulator sim;
        sim.MouseMove(
            form_->FileList().ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)));
        Settle();
        sim.MouseDblClick();
        Settle();
    }
};

} // namespace

TEST_F(MainFormTest, StartsWithoutAnArchive) {
    EXPECT_EQ(form_->GetTitle(), "Brindle 2000");
    EXPECT_EQ(Status(sfFirst), TArchiveView::kNoArchiveStatus);
    EXPECT_EQ(form_->FileList().GetItemCount(), 0);
    EXPECT_FALSE(Menu().IsEnabled(idCloseArchive));
    EXPECT_FALSE(Menu().IsEnabled(idExtract)); // later work, shown disabled
    EXPECT_TRUE(Menu().IsEnabled(idOpenArchive));
    const char* captions[] = {"Name", "Modified", "Size", "Ratio", "Packed", "Path"};
    for (int c = 0; c < kColumnCount; ++c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        form_->FileList().GetColumn(c, item);
        EXPECT_EQ(item.GetText(), captions[c]);
    }
    // Sizes of tens of megabytes fit their columns in the desktop's font.
    const int sizeText = form_->FileList().GetTextExtent("50,331,648").x;
    EXPECT_GT(form_->FileList().GetColumnWidth(colSize), sizeText);
    EXPECT_GT(form_->FileList().GetColumnWidth(colPacked), sizeText);
}

TEST_F(MainFormTest, OpensArchivesOfSeveralKinds) {
    struct Case {
        const char* file;
        const char* kind;
        const char* someName;
    } cases[] = {
        {"zip/infozip_stored.zip", ".zip", "notes_lf.txt"},
        {"tar/gnutar_ustar.tar", ".tar", ""},
        {"lha/lhasa_lharc113_lh1.lzh", ".lzh", ""},
        {"cab/libmspack_simple.cab", ".cab", ""},
        {"arj/arj_m1.arj", ".arj", ""},
        {"tar/libarchive_test_compat_gzip_1.tgz", ".tar", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(c.file);
        EXPECT_EQ(form_->Model().ArchiveKind, c.kind);
        const std::string name = std::filesystem::path(c.file).filename().string();
        EXPECT_EQ(form_->GetTitle().utf8_string(), "Brindle 2000 - " + name);
        const long rows = form_->FileList().GetItemCount();
        EXPECT_GT(rows, 0);
        EXPECT_EQ(rows, static_cast<long>(form_->Model().ViewEntries.size()));
        if (*c.someName) {
            const auto names = NameColumn();
            EXPECT_NE(std::find(names.begin(), names.end(), c.someName), names.end());
        }
        EXPECT_EQ(Status(sfFirst), "No file(s) selected.");
        EXPECT_EQ(Status(sfSecond).rfind("Total ", 0), 0u);
        EXPECT_TRUE(Menu().IsEnabled(idCloseArchive));
        if (std::string(c.kind) == ".cab") {
            EXPECT_EQ(Cell(0, colPacked), "?");
        }
    }
    Command(idCloseArchive);
    EXPECT_EQ(form_->GetTitle(), "Brindle 2000");
    EXPECT_EQ(form_->FileList().GetItemCount(), 0);
}

TEST_F(MainFormTest, ClassicAndExplorerStylesWithNavigation) {
    Command(idClassicStyle);
    Open("zip/bsdtar_deflate.zip");
    const auto classic = NameColumn();
    EXPECT_NE(std::find(classic.begin(), classic.end(), "nested file.txt"), classic.end());
    EXPECT_TRUE(form_->FolderTree().IsEmpty());

    Command(idExplorerStyle);
    EXPECT_TRUE(form_->Model().ExplorerStyle());
    const auto explorer = NameColumn();
    EXPECT_EQ(std::find(explorer.begin(), explorer.end(), "nested file.txt"), explorer.end());
    EXPECT_EQ(Cell(0, colName), "dir one");
    EXPECT_EQ(Cell(0, colSize), "SUB-DIR");
    EXPECT_EQ(Cell(0, colModified), "");
    EXPECT_FALSE(form_->FolderTree().IsEmpty());
    EXPECT_NE(Status(sfSecond).find(" dirs,"), std::string::npos);
    auto* goUp = wxWindow::FindWindowByName(kGoUpName, form_);
    ASSERT_NE(goUp, nullptr);
    EXPECT_FALSE(goUp->IsEnabled());

    // A double click on the folder row opens it: parent row first.
    DoubleClickRow(0);
    EXPECT_EQ(form_->Model().CurrentFolder, "dir one\\");
    EXPECT_EQ(Cell(0, colName), "..");
    EXPECT_EQ(Cell(0, colSize), "UP---DIR");
    EXPECT_TRUE(goUp->IsEnabled());
    auto* caption = wxWindow::FindWindowByName(kFolderCaptionName, form_);
    EXPECT_EQ(caption->GetLabel(), "bsdtar_deflate\\dir one");
    EXPECT_EQ(form_->FolderTree().GetItemText(form_->FolderTree().GetSelection()), "dir one");

    // The tree moves to the root, the button goes back up from a sub-folder.
    form_->FolderTree().SelectItem(form_->FolderTree().GetRootItem());
    Settle();
    EXPECT_EQ(form_->Model().CurrentFolder, "\\");
    wxCommandEvent click(wxEVT_BUTTON, idGoUp);
    form_->Model().OpenRow(0); // into "dir one" through the model's own route
    form_->ProcessWindowEvent(click);
    Settle();
    EXPECT_EQ(form_->Model().CurrentFolder, "\\");
    EXPECT_EQ(Cell(0, colName), "dir one");
}

TEST_F(MainFormTest, EverySortOrderFromMenuAndHeaders) {
    Command(idClassicStyle);
    Open("zip/infozip_stored.zip");
    // Each order puts a known row first (or last for the reading order).
    for (int order = 1; order <= 8; ++order) {
        SCOPED_TRACE(order);
        Command(idArrange1 + order - 1);
        EXPECT_EQ(form_->Model().SortOrder(), order);
        EXPECT_TRUE(Menu().IsChecked(idArrange1 + order - 1));
        std::vector<std::string> expected;
        for (size_t i = 0; i < form_->Model().ViewEntries.size(); ++i)
            expected.push_back(form_->Model().RowInfo(i).Texts[colName]);
        EXPECT_EQ(NameColumn(), expected);
    }
    Command(idArrange1 + 7);
    const auto reading = NameColumn();
    for (int column = 0; column < kColumnCount; ++column) {
        SCOPED_TRACE(column);
        ClickHeader(column);
        EXPECT_EQ(form_->Model().SortOrder(), kColumns[column].SortOrder);
    }
    EXPECT_EQ(NameColumn().size(), reading.size());
    ClickHeader(colSize);
    const std::string largest = Cell(0, colSize);
    for (long i = 1; i < form_->FileList().GetItemCount(); ++i)
        EXPECT_GE(std::stoll(form_->Model().ViewEntries[0].SizeText),
                  std::stoll(form_->Model().ViewEntries[i].SizeText));
    EXPECT_FALSE(largest.empty());
}

TEST_F(MainFormTest, SelectionCommandsReachTheStatusBar) {
    Command(idClassicStyle);
    Open("zip/infozip_stored.zip");
    const long rows = form_->FileList().GetItemCount();
    Command(idSelectAll);
    EXPECT_EQ(form_->FileList().GetSelectedItemCount(), rows);
    EXPECT_EQ(Status(sfFirst).rfind("Selected " + std::to_string(rows) + " files, ", 0), 0u);
    Command(idInvertSelection);
    EXPECT_EQ(form_->FileList().GetSelectedItemCount(), 0);
    EXPECT_EQ(Status(sfFirst), "No file(s) selected.");
    form_->FileList().SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Settle();
    EXPECT_EQ(Status(sfFirst).rfind("Selected 1 file, ", 0), 0u);
    Command(idUnSelectAll);
    EXPECT_EQ(Status(sfFirst), "No file(s) selected.");

    // A click and a Shift+click select a range; every row of it counts.
    ASSERT_GE(rows, 3);
    ClickRow(0);
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_SHIFT);
    ClickRow(2);
    sim.KeyUp(WXK_SHIFT);
    Settle();
    EXPECT_EQ(form_->FileList().GetSelectedItemCount(), 3);
    EXPECT_EQ(Status(sfFirst).rfind("Selected 3 files, ", 0), 0u) << Status(sfFirst);
}

TEST_F(MainFormTest, UnreadableZipShowsTheOpenFailure) {
    const std::string path = dir_.Write("broken.zip", "this is not an archive at all");
    wxTEST_DIALOG(EXPECT_FALSE(form_->OpenArchiveFile(path)),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("open failure"));
    EXPECT_FALSE(form_->Model().IsOpen());
    EXPECT_EQ(form_->GetTitle(), "Brindle 2000");
    for (const std::string& recent : form_->Model().RecentFiles())
        EXPECT_NE(recent, path);
}

// An archive opened from a folder outside the favourites: add mode 0 adds its
// folder (in its own case), 1 asks first, 2 never adds; a listed folder and the
// program's temporary folder are never added.
TEST_F(MainFormTest, OpeningAnArchiveAddsItsFolderToTheFavoritesAsTheModeSays) {
    const testing_support::ScopedEnv documents("XDG_DOCUMENTS_DIR", dir_ / "docs");
    const std::string favorites = dir_ / "docs/favorites.dat";
    // The system's temporary folder holds the test's own: the program's is another.
    fs::create_directories(dir_ / "temp");
    settings_.Temp = dir_ / "temp";
    auto openWithMode = [&](int mode, const std::string& folder,
                            const std::vector<std::string>& listed) {
        fs::create_directories(dir_ / "docs");
        SaveFavorites(favorites, {1, mode, listed});
        const std::string zip = dir_ / (folder + "/a.zip");
        fs::create_directories(dir_ / folder);
        fs::copy_file(kCorpus + "zip/infozip_stored.zip", zip,
                      fs::copy_options::overwrite_existing);
        EXPECT_TRUE(form_->OpenArchiveFile(zip));
        return LoadFavorites(favorites).Folders;
    };
    const std::string zips = dir_ / "Zips/";
    EXPECT_EQ(openWithMode(0, "Zips", {}), std::vector<std::string>{zips});
    EXPECT_EQ(openWithMode(0, "Zips", {zips}), std::vector<std::string>{zips});
    EXPECT_EQ(openWithMode(2, "Zips", {}), std::vector<std::string>{});

    std::string question;
    wxTEST_DIALOG(EXPECT_EQ(openWithMode(1, "Zips", {}), std::vector<std::string>{}),
                  wxExpectModal<wxMessageDialog>(wxID_NO).Describe("add to favourites"));
    wxTEST_DIALOG(EXPECT_EQ(openWithMode(1, "Zips", {}), std::vector<std::string>{zips}),
                  testing_support::ExpectMessage(&question, wxID_YES));
    EXPECT_EQ(question, "Add \"" + zips + "\" to favorite Zip Folders?");

    EXPECT_EQ(openWithMode(0, "temp", {}), std::vector<std::string>{});
}

TEST_F(MainFormTest, RecentArchivesReopenFromTheFileMenu) {
    Open("zip/infozip_stored.zip");
    Open("tar/gnutar_ustar.tar");
    EXPECT_EQ(Menu().GetLabel(idRecent1).utf8_string(), "&1 " + kCorpus + "tar/gnutar_ustar.tar");
    EXPECT_TRUE(Menu().IsEnabled(idRecent1 + 1));
    EXPECT_FALSE(Menu().IsEnabled(idRecent1 + 2));
    Command(idRecent1 + 1);
    EXPECT_EQ(form_->Model().ArchiveKind, ".zip");
    EXPECT_EQ(form_->Model().RecentFiles()[0], kCorpus + "zip/infozip_stored.zip");
    EXPECT_GT(form_->FileList().GetItemCount(), 0);

    // A recent archive that has gone is said so and leaves the list.
    const std::string gone = (dir_.path() / "gone.tar").string();
    std::filesystem::copy_file(kCorpus + "tar/gnutar_ustar.tar", gone);
    ASSERT_TRUE(form_->OpenArchiveFile(gone));
    Command(idRecent1 + 1);
    std::filesystem::remove(gone);
    wxTEST_DIALOG(Command(idRecent1 + 1),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("File not found"));
    for (const std::string& recent : form_->Model().RecentFiles())
        EXPECT_NE(recent, gone);
    bool opened = true;
    wxTEST_DIALOG(opened = form_->OpenExistingArchive(dir_.path().string()),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("a folder, refused"));
    EXPECT_FALSE(opened);
    EXPECT_EQ(form_->Model().RecentFiles()[0], kCorpus + "zip/infozip_stored.zip");

    // Clearing asks first: No keeps the list, Yes empties it.
    wxTEST_DIALOG(Command(idClearHistory),
                  wxExpectModal<wxMessageDialog>(wxID_NO).Describe("keep"));
    EXPECT_TRUE(Menu().IsEnabled(idRecent1));
    wxTEST_DIALOG(Command(idClearHistory),
                  wxExpectModal<wxMessageDialog>(wxID_YES).Describe("clear"));
    EXPECT_FALSE(Menu().IsEnabled(idRecent1));
}

// Renders the window as the user sees it. BRINDLE_SCREENSHOT names the file to
// write (the docs picture); otherwise it goes into the build folder.
TEST_F(MainFormTest, RendersToPng) {
    Command(idExplorerStyle);
    Open("zip/bsdtar_deflate.zip");
    form_->Move(0, 0);
    form_->Raise();
    form_->Refresh();
    form_->Update();
    Settle();
    wxMilliSleep(200);
    Settle();
    const wxRect r = form_->GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        ASSERT_TRUE(memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y));
    }
    // A blank picture would mean nothing was drawn: count distinct pixel values.
    const wxImage image = shot.ConvertToImage();
    std::set<uint32_t> colours;
    for (int y = 0; y < r.height; y += 7)
        for (int x = 0; x < r.width; x += 7)
            colours.insert(image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 |
                           image.GetBlue(x, y));
    EXPECT_GT(colours.size(), 8u);
    const char* target = std::getenv("BRINDLE_SCREENSHOT");
    const std::string path = target ? target : BRINDLE_SCREENSHOT_DIR "/screenshot.png";
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
}
