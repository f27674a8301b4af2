// Drives the window's archive commands through their real dialogs: extraction
// of a selection and of everything from five kinds with the overwrite prompt
// answered each way and the destination history kept; the test report; a new
// ZIP made with the Add dialog (level and password, read back by unzip); entries
// deleted; a wrong then a right password; a long extraction cancelled without a
// partial file left; files dropped on the window through the drag dialog; the
// install offer; the virus scan. The cancel case also renders the window in the
// middle of its extraction to a PNG.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/MainIds.h"
#include "app/dialogs/AddUnit.h"
#include "app/dialogs/DeleteUnit.h"
#include "app/dialogs/DragUnit.h"
#include "app/dialogs/ExtractUnit.h"
#include "app/dialogs/InstallUnit.h"
#include "app/dialogs/MsgUnit.h"
#include "app/dialogs/PasswordFormUnit.h"
#include "app/dialogs/PasswordUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::Settle;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// BRINDLE_TEST_DATA must be a string literal, since it is joined to "/corpus/" by literal
// concatenation.
const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/";

// Looks up a named child under parent. When the child is missing or of another type, it records a
// failure naming the child and returns null.
template <typename T> T* Find(wxWindow* parent, const char* name) {
    auto* w = dynamic_cast<T*>(wxWindow::FindWindowByName(name, parent));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Builds the wxEVT_BUTTON event a click would send, with the button as its source.
// ProcessWindowEvent handles it synchronously on that button, so its handlers have run when Click
// returns.
void Click(wxWindow* parent, const char* name) {
    auto* b = Find<wxButton>(parent, name);
    wxCommandEvent e(wxEVT_BUTTON, b->GetId());
    e.SetEventObject(b);
    b->ProcessWindowEvent(e);
}

// Reads the whole file in binary mode, so CRLF bytes are compared unchanged.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Closes one of our own dialogs with OK, as its button would.
template <typename T> class Dismiss : public wxExpectModalBase<T, Dismiss<T>> {
protected:
    // wxTEST_DIALOG calls OnInvoked when the expected dialog type is shown modally. The returned
    // id becomes that dialog's ShowModal result, without the dialog ever waiting for input.
    int OnInvoked(T*) const override { return wxID_OK; }
};

// Fills the Extract dialog and presses Extract.
class ExtractAnswer : public wxExpectModalBase<TExtractForm> {
public:
    // files is the name of the radio button to turn on (all, selected or by pattern). pattern goes
    // into FileSpec, and overwrite sets the OverwriteExisting box.
    ExtractAnswer(std::string destination, const char* files, std::string pattern = {},
                  bool overwrite = false)
        : destination_(std::move(destination)), files_(files), pattern_(std::move(pattern)),
          overwrite_(overwrite) {}

protected:
    int OnInvoked(TExtractForm* dialog) const override {
        Find<wxComboBox>(dialog, "Destination")->SetValue(wxString::FromUTF8(destination_));
        Find<wxRadioButton>(dialog, files_)->SetValue(true);
        // ChangeValue, unlike SetValue, sends no text-changed event, so the pattern is set without
        // running the dialog's change handler.
        Find<wxTextCtrl>(dialog, "FileSpec")->ChangeValue(pattern_);
        Find<wxCheckBox>(dialog, "OverwriteExisting")->SetValue(overwrite_);
        return wxID_OK;
    }

private:
    std::string destination_;
    // Kept as a raw pointer; every caller passes a string literal, which outlives the expectation.
    const char* files_;
    std::string pattern_;
    bool overwrite_;
};

// Types a password into the Add dialog's password form.
class PasswordAnswer : public wxExpectModalBase<TPasswordForm> {
public:
    explicit PasswordAnswer(std::string password) : password_(std::move(password)) {}

protected:
    // The Add dialog's own password form is reached through brindle::kPasswordEditName. The
    // service's prompt below uses the global ::kPasswordEditName, a different symbol.
    int OnInvoked(TPasswordForm* dialog) const override {
        Find<wxTextCtrl>(dialog, brindle::kPasswordEditName)
            ->SetValue(wxString::FromUTF8(password_));
        return wxID_OK;
    }

private:
    std::string password_;
};

// Answers one of the ZIP service's password prompts, after checking what it said.
class ServicePasswordAnswer : public wxExpectModalBase<TPasswordDlg> {
public:
    ServicePasswordAnswer(std::string password, std::string prompt)
        : password_(std::move(password)), prompt_(std::move(prompt)) {}

protected:
    // The prompt label is compared exactly before the answer is typed, so each answer also checks
    // which prompt the service showed: the first one or the retry.
    int OnInvoked(TPasswordDlg* dialog) const override {
        EXPECT_EQ(Find<wxStaticText>(dialog, kPasswordPromptName)->GetLabel().utf8_string(),
                  prompt_);
        Find<wxTextCtrl>(dialog, ::kPasswordEditName)->SetValue(wxString::FromUTF8(password_));
        return wxID_OK;
    }

private:
    std::string password_;
    std::string prompt_;
};

// Answers a message box with OK after checking that it says the text.
class MessageContaining : public wxExpectModalBase<wxMessageDialog> {
public:
    explicit MessageContaining(std::string text) : text_(std::move(text)) {}

protected:
    // A substring check lets each case give only the part of the message it cares about. The whole
    // message is printed on failure.
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_NE(dialog->GetMessage().utf8_string().find(text_), std::string::npos)
            << dialog->GetMessage();
        return wxID_OK;
    }

private:
    std::string text_;
};

// Shows a folder in the Add dialog, selects every row, sets the level and, when
// given, a password typed twice.
class AddAnswer : public wxExpectModalBase<TAddForm> {
public:
    // action and spanning are unscoped enums passed straight to SetSelection as indexes, so their
    // values must equal the positions in the dialog's choice lists. compression is an index too; 1
    // is used as Normal.
    AddAnswer(std::string folder, int compression, bool setPassword, TAddAction action = aaAdd,
              TSpanChoice spanning = spNone)
        : folder_(std::move(folder)), compression_(compression), setPassword_(setPassword),
          action_(action), spanning_(spanning) {}

protected:
    // ShowFolder fills FileList first; only then can every row be selected. Pressing
    // SetPasswordButt opens the password form, which the PasswordAnswer expectations given after
    // this one answer in order.
    int OnInvoked(TAddForm* dialog) const override {
        auto* list = Find<wxListCtrl>(dialog, "FileList");
        dialog->ShowFolder(folder_);
        for (long i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Find<wxChoice>(dialog, "CompressionBox")->SetSelection(compression_);
        Find<wxChoice>(dialog, "ActionBox")->SetSelection(action_);
        Find<wxChoice>(dialog, "SpanningBox")->SetSelection(spanning_);
        if (setPassword_) Click(dialog, "SetPasswordButt");
        return wxID_OK;
    }

private:
    std::string folder_;
    int compression_;
    bool setPassword_;
    TAddAction action_;
    TSpanChoice spanning_;
};

// Shared helpers for the command tests. dir_, settings_, form_, Command and ShowWindow come from
// WindowFixture.
class ArchiveCommandsTest : public testing_support::WindowFixture {
protected:
    // The work folder and the overwrite setting are set before ShowWindow, so the window starts
    // with them.
    void SetUp() override {
        settings_.Temp = dir_ / "work";
        settings_.ExtractOverwrite = 0;
        InstallPasswordDialog(); // as the program does at start-up
        ShowWindow();
    }
    // An ASSERT inside a helper returns only from Open. The calling test goes on after a failure
    // unless it checks for one.
    void Open(const std::string& path) {
        ASSERT_TRUE(form_->OpenArchiveFile(path));
        Settle();
    }
    // Selects the rows whose name is given (none: no row).
    void SelectRows(const std::vector<std::string>& names) {
        // Every row whose Name equals one of the names is selected. Paths are not compared, so a
        // name that appears in several folders selects all of those rows.
        std::vector<size_t> rows;
        for (size_t i = 0; i < form_->Model().ViewEntries.size(); ++i)
            for (const std::string& n : names)
                if (form_->Model().ViewEntries[i].Name == n) rows.push_back(i);
        form_->Model().SetSelection(rows);
    }
    // Copies a sample into the test's folder, so commands that rewrite the archive leave the
    // shared sample untouched. copy_file throws if the target already exists.
    std::string CopyToTemp(const std::string& relative) {
        const std::string target = dir_ / fs::path(relative).filename().string();
        fs::copy_file(kCorpus + relative, target);
        return target;
    }
};

// ---------------------------------------------------------------------------
// Extraction through the dialog, five kinds

struct KindCase {
    // Path under the corpus folder. Each sample holds t/t.txt.
    const char* archive;
};

class ExtractKinds : public ArchiveCommandsTest, public testing::WithParamInterface<KindCase> {};

// One destination is used three times. The first run writes t/t.txt. The file is then changed, so
// the No and Yes answers to the overwrite prompt can be told apart by its content.
TEST_P(ExtractKinds, AllThenSelectionWithOverwriteAnsweredEachWayAndHistoryKept) {
    Open(kCorpus + GetParam().archive);
    const std::string destination = dir_ / "Out";
    const std::string extracted = destination + "/t/t.txt";

    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "AllFilesButt"));
    ASSERT_TRUE(fs::exists(extracted));
    const std::string original = ReadFile(extracted);
    EXPECT_EQ(settings_.Extract[0], destination);

    // No keeps what is there; Yes replaces it.
    std::ofstream(extracted, std::ios::trunc) << "changed";
    SelectRows({"t.txt"});
    // Selected mode with only t.txt selected reaches the existing file and asks. No keeps the
    // changed text.
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "SelectedFiles"),
                  wxExpectModal<wxMessageDialog>(wxID_NO).Describe("overwrite: No"));
    EXPECT_EQ(ReadFile(extracted), "changed");
    // Pattern mode with "*.TXT" matches t.txt despite the case and reaches the same prompt. Yes
    // restores the archive's content.
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "CFiles", "*.TXT"),
                  wxExpectModal<wxMessageDialog>(wxID_YES).Describe("overwrite: Yes"));
    EXPECT_EQ(ReadFile(extracted), original);

    // A second destination goes on top; the first moves down, once.
    const std::string other = dir_ / "other";
    // Another folder needs no prompt. Afterwards the history holds the new folder first and the
    // earlier one second, and slot 2 is still empty, so the earlier destination was moved rather
    // than duplicated.
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(other, "AllFilesButt"));
    EXPECT_EQ(settings_.Extract[0], other);
    EXPECT_EQ(settings_.Extract[1], destination);
    EXPECT_EQ(settings_.Extract[2], "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExtractKinds,
                         testing::Values(KindCase{"zip/patool_t.zip"}, KindCase{"rar/patool_t.rar"},
                                         KindCase{"lha/patool_t.lzh"}, KindCase{"cab/patool_t.cab"},
                                         KindCase{"tar/patool_t.tar"}));

// The first extraction fills an empty folder, so there are no prompts. The second meets an
// existing file for every entry, yet only one prompt is expected, answered with wxID_HELP for All.
// wxTEST_DIALOG fails on any modal dialog it does not expect, so a second prompt would fail the
// test.
TEST_F(ArchiveCommandsTest, AllInTheOverwritePromptAnswersTheRestOfTheRun) {
    Open(kCorpus + "zip/bsdtar_deflate.zip");
    const std::string destination = dir_ / "out";
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "AllFilesButt"));
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(destination))
        files += e.is_regular_file();
    // With only one file, the single prompt would show nothing about later files.
    ASSERT_GT(files, 1u);
    // One "All" answers every later question of the run.
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "AllFilesButt"),
                  wxExpectModal<wxMessageDialog>(wxID_HELP).Describe("overwrite: All"));
}

// The pattern matches no entry. The run reports this in a message box, answered OK, and extracts
// nothing.
TEST_F(ArchiveCommandsTest, APatternThatMatchesNothingExtractsNothing) {
    Open(kCorpus + "zip/patool_t.zip");
    const std::string destination = dir_ / "none";
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "CFiles", "*.doc"),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("no match"));
    EXPECT_FALSE(fs::exists(destination + "/t/t.txt"));
}

TEST_F(ArchiveCommandsTest, ASelectedFileOfOneFolderLeavesItsNamesakesInOthers) {
    // Two entries share the name "same.txt" in different folders.
    const std::string zip = dir_ / "two.zip";
    const std::string source = dir_ / "src";
    dir_.Write("src/a/same.txt", "from a");
    dir_.Write("src/b/same.txt", "from b");
    // The system zip tool runs from inside src, so the stored names are a/same.txt and b/same.txt.
    // A non-zero exit stops the test here.
    ASSERT_EQ(std::system(("cd '" + source + "' && zip -qr '" + zip + "' a b").c_str()), 0);
    Open(zip);
    std::vector<size_t> rows;
    // Rows are picked by Path "a\" rather than by Name, because SelectRows would pick both
    // same.txt rows.
    for (size_t i = 0; i < form_->Model().ViewEntries.size(); ++i)
        if (form_->Model().ViewEntries[i].Path == "a\\") rows.push_back(i);
    form_->Model().SetSelection(rows);
    const std::string destination = dir_ / "out";
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "SelectedFiles"));
    EXPECT_TRUE(fs::exists(destination + "/a/same.txt"));
    EXPECT_FALSE(fs::exists(destination + "/b/same.txt"));
}

// ---------------------------------------------------------------------------
// Test, passwords, cancel

TEST_F(ArchiveCommandsTest, TestWritesTheReportForEachRoute) {
    // The ZIP and the LHA samples each run the test command. The report box is dismissed, and then
    // the output pane's text is searched for both lines exactly as the program writes them, each
    // ending with the archive's file name.
    for (const char* archive : {"zip/patool_t.zip", "lha/patool_t.lzh"}) {
        Open(kCorpus + archive);
        wxTEST_DIALOG(Command(idTest), Dismiss<TMsgForm>().Describe("report"));
        const std::string report = form_->Output().Text();
        EXPECT_NE(report.find(" Testing archive: " + fs::path(archive).filename().string()),
                  std::string::npos);
        EXPECT_NE(report.find(" There was no errors in then archive: " +
                              fs::path(archive).filename().string()),
                  std::string::npos)
            << report;
    }
}

// Each answer checks its prompt text: the first prompt, then the retry prompt. After two wrong
// answers the entry is skipped and a message names it. The second run's right answer extracts a
// two-byte t.txt.
TEST_F(ArchiveCommandsTest, AWrongPasswordIsAskedAgainAndTheRightOneExtracts) {
    Open(kCorpus + "zip/patool_p.zip");
    const std::string destination = dir_ / "out";
    const std::string first = "Enter password for t.txt:";
    const std::string again = "Wrong password, please re-enter for t.txt: ";
    // Wrong twice: the entry is skipped and the user is told which.
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "AllFilesButt"),
                  ServicePasswordAnswer("wrong", first),
                  ServicePasswordAnswer("still wrong", again),
                  MessageContaining("File \"t/t.txt\" is skipped because"));
    EXPECT_FALSE(fs::exists(destination + "/t/t.txt"));
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "AllFilesButt"),
                  ServicePasswordAnswer("wrong", first),
                  ServicePasswordAnswer("thereisnotry", again));
    EXPECT_EQ(ReadFile(destination + "/t/t.txt").size(), 2u);
}

TEST_F(ArchiveCommandsTest, CancelStopsALongExtractionWithoutAPartialFile) {
    // One large entry: the cancel lands in its middle.
    const std::string big = dir_.Write("src/big.bin", std::string(48 << 20, 'x'));
    const std::string zip = dir_ / "big.zip";
    zipservice::TMarlin maker;
    maker.SetZipFileName(zip);
    maker.FSpecArgs = {big};
    maker.AddCompLevel = 0;
    maker.Add();
    ASSERT_EQ(maker.ProcessedCount, 1);
    Open(zip);
    const std::string destination = dir_ / "out";
    bool cancelled = false;
    // CallAfter queues the lambda for the event loop, and the test expects it to run while the
    // extraction is under way. It first copies the window's screen area into a PNG, then presses
    // the cancel button in the status bar.
    form_->CallAfter([&] {
        wxBitmap shot(form_->GetSize().x, form_->GetSize().y);
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        const wxRect r = form_->GetScreenRect();
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        // The bitmap is taken out of the memory DC before it is saved; while it is selected into a
        // DC, it cannot be used elsewhere.
        memory.SelectObject(wxNullBitmap);
        shot.SaveFile(BRINDLE_SCREENSHOT_DIR "/extracting.png", wxBITMAP_TYPE_PNG);
        Click(form_->GetStatusBar(), kCancelRunName);
        cancelled = true;
    });
    wxTEST_DIALOG(Command(idExtract), ExtractAnswer(destination, "AllFilesButt"));
    EXPECT_TRUE(cancelled);
    // The cancelled entry must be gone, not left half written.
    EXPECT_FALSE(fs::exists(destination + "/big.bin"));
}

// ---------------------------------------------------------------------------
// Add, delete, drop

TEST_F(ArchiveCommandsTest, NewZipFromTheAddDialogWithLevelAndPasswordReadsBack) {
    dir_.Write("files/one.txt", std::string(4000, 'a'));
    dir_.Write("files/two.txt", "second file");
    const std::string zip = dir_ / "new.zip";
    // new.zip does not exist yet. Opening it still gives an open, empty model, and the Add command
    // then creates the file.
    Open(zip);
    ASSERT_TRUE(form_->Model().IsOpen());
    // Three expectations, in order: the Add dialog, then the password form twice, once to type the
    // password and once to confirm it.
    wxTEST_DIALOG(Command(idAdd), AddAnswer(dir_ / "files", /*Normal*/ 1, true),
                  PasswordAnswer("secret"), PasswordAnswer("secret"));
    ASSERT_TRUE(fs::exists(zip));
    EXPECT_EQ(form_->Model().ViewEntries.size(), 2u);
    // The archive must pass unzip's test with the right password and fail with a wrong one, which
    // shows the entries are encrypted.
    EXPECT_EQ(std::system(("unzip -tqq -P secret '" + zip + "'").c_str()), 0);
    EXPECT_NE(std::system(("unzip -tqq -P wrong '" + zip + "' >/dev/null 2>&1").c_str()), 0);
}

// A failed add says so: an error the library reports comes in its "Error Msg: "
// box, a failure the service only records (spanning refused for an update) in
// the window's own error box. No archive is made either way.
TEST_F(ArchiveCommandsTest, AFailedAddSaysSo) {
    dir_.Write("files/one.txt", "one");
    // The archive's folder is a file by the time of the add: nothing can be written.
    fs::create_directories(dir_ / "gone");
    const std::string blocked = dir_ / "gone/new.zip";
    // The archive is opened while its folder still exists. Replacing the folder with a file
    // afterwards makes the add fail only when it writes.
    Open(blocked);
    fs::remove(dir_ / "gone");
    dir_.Write("gone", "a file now");
    std::string shown;
    wxTEST_DIALOG(Command(idAdd), AddAnswer(dir_ / "files", 1, false),
                  testing_support::ExpectMessage(&shown));
    // rfind with position 0 tests whether shown starts with the prefix.
    EXPECT_EQ(shown.rfind("Error Msg: ", 0), 0u) << shown;

    const std::string zip = dir_ / "new.zip";
    Open(zip);
    // An update with automatic spanning is refused. The expected text is the window's own box,
    // with the recorded reason after two line breaks.
    wxTEST_DIALOG(Command(idAdd), AddAnswer(dir_ / "files", 1, false, aaUpdate, spAutomatic),
                  testing_support::ExpectMessage(&shown));
    EXPECT_EQ(shown, "The files could not be added to " + zip +
                         ".\n\nAddFreshen or AddUpdate not possible on a spanned archive");
    EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ArchiveCommandsTest, DeleteRemovesTheSelectedEntriesOnly) {
    const std::string zip = CopyToTemp("zip/bsdtar_deflate.zip");
    Open(zip);
    const size_t before = form_->Model().ViewEntries.size();
    ASSERT_GT(before, 1u);
    std::string gone;
    // Takes the name of the last row that is not a folder. SelectRows then selects every row with
    // that name.
    for (const tfile& row : form_->Model().ViewEntries)
        if (!row.IsFolderRow()) gone = row.Name;
    SelectRows({gone});
    // WhenShown handles the delete dialog when Command opens it: it chooses selected-files mode
    // and presses OK.
    testing_support::WhenShown<TDeleteForm>([](TDeleteForm& d) {
        Find<wxRadioButton>(&d, "SelectedFiles")->SetValue(true);
        testing_support::Press(d, wxID_OK);
    });
    Command(idDelete);
    EXPECT_EQ(form_->Model().ViewEntries.size(), before - 1);
    EXPECT_EQ(std::system(("unzip -tqq '" + zip + "'").c_str()), 0);
}

TEST_F(ArchiveCommandsTest, DroppedFilesGoThroughTheDragDialogOrOpenAsArchive) {
    const std::string zip = CopyToTemp("zip/patool_t.zip");
    form_->DropFiles({zip});
    ASSERT_TRUE(form_->Model().IsOpen());
    EXPECT_EQ(form_->Model().ArchiveName, zip);
    // Reads the archive again with a new service object, so the counts come from the file on disk,
    // not from the window's model.
    const auto stored = [&zip] {
        zipservice::TMarlin reread;
        reread.SetZipFileName(zip);
        std::vector<std::string> names;
        for (const auto& e : reread.DirEntries())
            names.push_back(e.FileName);
        return names;
    };
    const size_t before = stored().size();

    const std::string dropped = dir_.Write("drop/extra.txt", "dropped");
    dir_.Write("drop/sub/inner.txt", "in a folder");
    testing_support::WhenShown<TDragForm>([&](TDragForm& d) {
        EXPECT_EQ(Find<wxStaticText>(&d, "Label1")->GetLabel().utf8_string(),
                  "File dragged: " + dropped);
        testing_support::Press(d, wxID_CANCEL);
    });
    // Cancel in the drag dialog adds nothing to the archive.
    form_->DropFiles({dropped});
    EXPECT_EQ(stored().size(), before);

    testing_support::WhenShown<TDragForm>([&](TDragForm& d) {
        EXPECT_EQ(d.GetTitle(), "Drag and Drop");
        EXPECT_EQ(Find<wxStaticText>(&d, "Label1")->GetLabel(), "Files dragged: 2");
        EXPECT_EQ(Find<wxTextCtrl>(&d, "Edit1")->GetValue().utf8_string(), zip);
        EXPECT_EQ(Find<wxChoice>(&d, "ComboBox3")->GetStringSelection(), "No spanning...");
        testing_support::SaveShot(d, "DragUnit");
        testing_support::Press(d, wxID_OK);
    });
    // One file and one folder give the plural label. The target edit holds the open archive's
    // path, and exactly two entries are added.
    form_->DropFiles({dropped, dir_ / "drop/sub"});
    const std::vector<std::string> names = stored();
    EXPECT_EQ(names.size(), before + 2);
    EXPECT_NE(std::find(names.begin(), names.end(), "extra.txt"), names.end());
    // A folder dropped on its own is stored relative to itself.
    EXPECT_NE(std::find(names.begin(), names.end(), "inner.txt"), names.end());
    EXPECT_EQ(form_->Model().ArchiveName, zip);
    EXPECT_EQ(std::system(("unzip -tqq '" + zip + "'").c_str()), 0);
}

// ---------------------------------------------------------------------------
// Virus scan with a signature database of our own

TEST_F(ArchiveCommandsTest, VirusScanFlagsTheTestStringAndPassesACleanArchive) {
    // The scan runs the external clamscan. Without it the test is skipped, not failed.
    if (std::system("command -v clamscan >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "clamscan is not installed";
    // One signature: the standard anti-virus test string, by its hex bytes.
    const std::string text = "EICAR-STANDARD-ANTIVIRUS-TEST-FILE";
    // Two lowercase hex digits per byte of the text form the signature body.
    std::string hex;
    for (unsigned char c : text)
        hex += wxString::Format("%02x", c).utf8_string();
    const std::string db = dir_.Write("sig/test.ndb", "Brindle.Test.Signature:0:*:" + hex + "\n");
    // -d makes clamscan use this one-signature database.
    settings_.VirusScanParameters = "-d " + db + " --no-summary";
    dir_.Write("bad/eicar.com", "X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + text + "!$H+H*");
    dir_.Write("good/clean.txt", "nothing to see");
    struct Case {
        const char* folder;
        const char* expected;
    } cases[] = {{"good", "exitcode was 0"}, {"bad", "wasn't 0"}};
    // The clean archive must report exit code 0, and the flagged one a non-zero code.
    for (const Case& c : cases) {
        const std::string zip = dir_ / (std::string(c.folder) + ".zip");
        ASSERT_EQ(std::system(("cd '" + (dir_ / c.folder) + "' && zip -q '" + zip + "' *").c_str()),
                  0);
        Open(zip);
        wxTEST_DIALOG(Command(idVirusScan), MessageContaining(c.expected));
    }
}

// ---------------------------------------------------------------------------
// Install and EXE to ZIP

TEST_F(ArchiveCommandsTest, InstallRunsTheSetupProgramOnlyWhenTheUserAgrees) {
    fs::create_directories(settings_.Temp);
    const std::string marker = dir_ / "installed";
    // setup.exe is a shell script, made executable, that writes the marker file when it runs.
    dir_.Write("pkg/setup.exe", "#!/bin/sh\necho ran > '" + marker + "'\n");
    fs::permissions(dir_ / "pkg/setup.exe", fs::perms::owner_all);
    const std::string zip = dir_ / "pkg.zip";
    ASSERT_EQ(
        std::system(("cd '" + (dir_ / "pkg") + "' && zip -q '" + zip + "' setup.exe").c_str()), 0);
    // Opening offers the installation; "&Open" only keeps the archive open.
    testing_support::WhenShown<TInstallForm>([](TInstallForm& d) {
        EXPECT_EQ(d.GetTitle(), "Brindle Automatic Package Installation");
        EXPECT_TRUE(Find<wxCheckBox>(&d, "CheckBox1")->GetValue());
        testing_support::SaveShot(d, "InstallUnit");
        testing_support::Press(d, "OpenButt");
    });
    Open(zip);
    ASSERT_TRUE(form_->Model().InstallAvailable);
    EXPECT_FALSE(fs::exists(marker));
    // "&Install" runs it; the unticked box turns the offer on opening off.
    testing_support::WhenShown<TInstallForm>([](TInstallForm& d) {
        Find<wxCheckBox>(&d, "CheckBox1")->SetValue(false);
        testing_support::Press(d, "InstallButt");
    });
    // Command opens the install dialog again, and the handler registered above presses Install.
    Command(idInstall);
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_EQ(settings_.AutomaticPackageInstallation, 0);
    EXPECT_FALSE(OffersInstallOnOpen(settings_, true));
    // The work folder has gone with the command.
    for (const auto& e : fs::directory_iterator(form_->Model().TempFolder()))
        EXPECT_NE(e.path().filename().string().rfind("BR", 0), 0u) << e.path();
}

// The self-extracting sample is copied, so removing the EXE touches only the copy. htdFinal is set
// on the window's service before the command runs.
TEST_F(ArchiveCommandsTest, ExeToZipOpensThePlainArchiveInItsPlace) {
    const std::string exe = CopyToTemp("zip/libarchive_test_read_format_zip_sfx.exe");
    Open(exe);
    const size_t rows = form_->Model().ViewEntries.size();
    form_->Operations().Zip.HowToDelete = zipservice::htdFinal;
    Command(idExeToZip);
    // The plain archive takes the EXE's path with ".zip" and keeps the same rows. It takes the top
    // of the recent list, and the EXE is not left second.
    const std::string zip = fs::path(exe).replace_extension(".zip").string();
    EXPECT_EQ(form_->Model().ArchiveName, zip);
    EXPECT_EQ(form_->Model().ViewEntries.size(), rows);
    EXPECT_FALSE(fs::exists(exe));
    EXPECT_EQ(form_->Model().RecentFiles()[0], zip);
    EXPECT_NE(form_->Model().RecentFiles()[1], exe);
    EXPECT_EQ(std::system(("unzip -tqq '" + zip + "'").c_str()), 0);
}

} // namespace
