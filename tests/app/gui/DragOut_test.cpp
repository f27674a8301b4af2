// Drags rows of the real main window onto a window that takes dropped files, with
// the pointer moved by xdotool from a process of its own, as a user's hand would:
// the selected entries arrive as files without their archive folders, hold the
// entries' bytes, are offered for copying (for moving with Shift held) and are
// gone again once the archive closes.
#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/BrndUnit.h"
#include "app/DragOut.h"
#include "app/dialogs/PasswordFormUnit.h"
#include "app/dialogs/PasswordUnit.h"
#include "support/ZipBuilder.h"
#include "zipservice/PasswordHook.h"

extern char** environ;

using namespace brindle;
using testing_support::ExpectMessage;
using testing_support::ReadFileBytes;
using testing_support::ZipBuilder;
namespace fs = std::filesystem;

namespace {

// What arrived at a drop target: the files, and the action the drag offered.
struct TDrop {
    std::vector<std::string> Files;
    wxDragResult Action = wxDragNone;
};

class TRecordingDrop : public wxFileDropTarget {
public:
    explicit TRecordingDrop(TDrop& drop) : drop_(drop) {}
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult offered) override {
        drop_.Action = offered;
        return wxFileDropTarget::OnData(x, y, offered);
    }
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        for (const wxString& n : names)
            drop_.Files.push_back(n.utf8_string());
        return true;
    }

private:
    TDrop& drop_;
};

// Presses the left button at `from`, moves along the row in small steps (the
// list begins a drag after a few moves over its rows), then on to `to` and lets
// go there; with shift, Shift is held from before the press until after it.
pid_t StartDragGesture(wxPoint from, wxPoint to, bool shift = false) {
    const auto n = [](int v) { return std::to_string(v); };
    std::vector<std::string> args{"xdotool", "mousemove", "--sync", n(from.x),
                                  n(from.y), "sleep",     "0.3"};
    if (shift) args.insert(args.end(), {"keydown", "shift"});
    args.insert(args.end(), {"mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        args.insert(args.end(), {"sleep", "0.1", "mousemove", n(from.x + 4 * step), n(from.y)});
    args.insert(args.end(),
                {"sleep", "1.5", "mousemove", n(to.x), n(to.y), "sleep", "0.5", "mousemove",
                 n(to.x + 4), n(to.y + 4), "sleep", "0.5", "mouseup", "1"});
    if (shift) args.insert(args.end(), {"keyup", "shift"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// Runs the windows' events until done() or the time is up; a loop of its own,
// since the drag runs a loop inside the list's event handler.
void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || std::chrono::steady_clock::now() > end) loop.Exit();
    });
    timer.Start(50);
    loop.Run();
}

// The main window over an archive, with a temporary folder of the test's own.
class DragOutTest : public testing_support::WindowFixture {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "temp");
        settings_.Temp = dir_ / "temp/";
        settings_.ExplorerStyle = 0; // every file in one list
        ShowWindow();
        // Left of the drop target the tests put up.
        form_->SetSize(0, 0, 640, 420);
        testing_support::Settle();
    }
    // Selects the rows of these entry names in the list and the model (as a click
    // does); the first becomes the current row, as the row a user presses the
    // button on (only that one drags).
    long Select(const std::set<std::string>& names) {
        TFileList& list = form_->FileList();
        std::vector<size_t> rows;
        for (long row = 0; row < list.GetItemCount(); ++row) {
            const bool chosen = names.count(form_->Model().ViewEntries[row].Name) > 0;
            list.SetItemState(row, chosen ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
            if (chosen) rows.push_back(static_cast<size_t>(row));
        }
        if (rows.empty()) return -1;
        form_->Model().SetSelection(rows);
        const long first = static_cast<long>(rows.front());
        list.SetItemState(first, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        testing_support::Settle();
        return first;
    }
    // Drags the rows of these names out of the window of a three-entry archive
    // onto a window that takes files, and gives what arrived there.
    TDrop DropOnAWindow(const std::set<std::string>& names, bool shift) {
        const std::string zip =
            dir_.Write("pack.zip", ZipBuilder()
                                       .Add({.name = "a.txt", .data = "alpha"})
                                       .Add({.name = "docs/b.txt", .data = "beta"})
                                       .Add({.name = "c.txt", .data = "gamma"})
                                       .Build());
        TDrop drop;
        EXPECT_TRUE(form_->OpenArchiveFile(zip));
        testing_support::Settle();
        const long grabbed = Select(names);
        wxRect rect;
        EXPECT_TRUE(grabbed >= 0 && form_->FileList().GetItemRect(grabbed, rect));
        if (grabbed < 0) return drop;
        auto* target =
            new wxFrame(nullptr, wxID_ANY, "Drop here", wxPoint(760, 120), wxSize(300, 300));
        target->SetDropTarget(new TRecordingDrop(drop));
        target->Show();
        testing_support::Settle();
        const pid_t gesture = StartDragGesture(
            form_->FileList().ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)),
            target->ClientToScreen(wxPoint(150, 150)), shift);
        EXPECT_NE(gesture, 0);
        if (gesture != 0) {
            RunUntil([&] { return !drop.Files.empty(); }, std::chrono::seconds(30));
            ::waitpid(gesture, nullptr, 0);
        }
        target->Destroy();
        testing_support::Settle();
        return drop;
    }
    // The copy of an entry a drag left in the temporary folder, or "".
    std::string CopyOf(const std::string& name) {
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "temp"))
            if (e.path().filename() == name) return e.path().string();
        return {};
    }
};

// Types into the service's password prompt and closes it with OK.
class TypePassword : public wxExpectModalBase<TPasswordDlg, TypePassword> {
public:
    explicit TypePassword(std::string text) : text_(std::move(text)) {}

protected:
    int OnInvoked(TPasswordDlg* dlg) const override {
        auto* edit = wxStaticCast(wxWindow::FindWindowByName(::kPasswordEditName, dlg), wxTextCtrl);
        edit->ChangeValue(wxString::FromUTF8(text_));
        return wxID_OK;
    }

private:
    std::string text_;
};

// Gives up on the window's own password question.
class CancelPassword : public wxExpectModalBase<TPasswordDlg, CancelPassword> {
protected:
    int OnInvoked(TPasswordDlg*) const override { return wxID_CANCEL; }
};

} // namespace

TEST_F(DragOutTest, SelectedFilesArriveAtTheDropTarget) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    const TDrop drop = DropOnAWindow({"a.txt", "b.txt"}, false);
    std::set<std::string> names;
    for (const std::string& file : drop.Files) {
        names.insert(fs::path(file).filename().string());
        EXPECT_EQ(fs::path(file).parent_path().parent_path(), dir_ / "temp") << file;
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
    for (const std::string& file : drop.Files)
        EXPECT_EQ(ReadFileBytes(file), fs::path(file).filename() == "a.txt" ? "alpha" : "beta");
    EXPECT_EQ(drop.Action, wxDragCopy);

    form_->CloseArchiveCommand();
    for (const std::string& file : drop.Files)
        EXPECT_FALSE(fs::exists(fs::path(file).parent_path())) << file;
}

// The copies are the drag's own, so Shift may move them instead.
TEST_F(DragOutTest, ShiftOffersAMove) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    const TDrop drop = DropOnAWindow({"c.txt"}, true);
    ASSERT_EQ(drop.Files.size(), 1u);
    EXPECT_EQ(drop.Action, wxDragMove);
}

// Rows dropped back on their own list would be added to the archive they came
// from; the drop is turned away, so no Add dialog opens.
TEST_F(DragOutTest, ADropBackOnItsOwnListIsTurnedAway) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    const std::string zip = dir_.Write("pack.zip", ZipBuilder()
                                                       .Add({.name = "a.txt", .data = "alpha"})
                                                       .Add({.name = "b.txt", .data = "beta"})
                                                       .Build());
    ASSERT_TRUE(form_->OpenArchiveFile(zip));
    testing_support::Settle();
    const long grabbed = Select({"a.txt"});
    wxRect rect;
    ASSERT_TRUE(form_->FileList().GetItemRect(grabbed, rect));
    TFileList& list = form_->FileList();
    wxTestingModalHook noDialogs(__FILE__, __LINE__);
    const pid_t gesture =
        StartDragGesture(list.ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)),
                         list.ClientToScreen(wxPoint(200, list.GetClientSize().y - 30)));
    ASSERT_NE(gesture, 0);
    RunUntil([&] { return ::waitpid(gesture, nullptr, WNOHANG) == gesture; },
             std::chrono::seconds(30));
    testing_support::Settle();
    noDialogs.CheckUnmetExpectations();
    EXPECT_NE(CopyOf("a.txt"), ""); // the drag did run
    EXPECT_EQ(form_->Model().ViewEntries.size(), 2u);
}

// Dragging starts no drag loop here (no button is down); what comes before it,
// the password and the copies, is the same.
TEST_F(DragOutTest, EncryptedRowsAskForTheDragPasswordOnce) {
    InstallPasswordDialog();
    ASSERT_TRUE(form_->OpenArchiveFile(
        BRINDLE_TEST_DATA
        "/corpus/zip/libarchive_test_read_format_zip_traditional_encryption_data.zip"));
    testing_support::Settle();
    TArchiveView& view = form_->Model();
    ASSERT_GE(Select({"bar.txt"}), 0);

    // A wrong password, and no other one when the ZIP service asks again: the
    // entry is skipped, nothing comes out and the password is forgotten.
    std::string notice, skipped;
    wxTEST_DIALOG(DragOutSelection(*form_), ExpectMessage(&notice), TypePassword("wrong"),
                  CancelPassword(), ExpectMessage(&skipped));
    EXPECT_NE(notice.find("Because this file has password"), std::string::npos);
    EXPECT_NE(skipped.find("\"bar.txt\" is skipped because"), std::string::npos);
    EXPECT_EQ(CopyOf("bar.txt"), "");
    EXPECT_EQ(view.DragPassword, "");

    wxTEST_DIALOG(DragOutSelection(*form_), ExpectMessage(&notice), TypePassword("12345678"));
    EXPECT_EQ(fs::file_size(CopyOf("bar.txt")), 495u);
    // Kept: the next drag asks nothing.
    Select({"foo.txt"});
    {
        wxTestingModalHook noDialogs(__FILE__, __LINE__);
        DragOutSelection(*form_);
        noDialogs.CheckUnmetExpectations();
    }
    EXPECT_EQ(fs::file_size(CopyOf("foo.txt")), 495u);

    form_->CloseArchiveCommand();
    EXPECT_EQ(view.DragPassword, "");
    zipservice::SetPasswordDialogHook({});
}
