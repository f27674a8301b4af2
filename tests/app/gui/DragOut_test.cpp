// Drags rows of the real main window onto a window that takes dropped files, with
// the pointer moved by xdotool from a process of its own, as a user's hand would:
// the selected entries arrive as files without their archive folders, hold the
// entries' bytes, and are gone again once the archive closes.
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

#include "app/BrndUnit.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

extern char** environ;

using namespace brindle;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::ZipBuilder;
namespace fs = std::filesystem;

namespace {

class TRecordingDrop : public wxFileDropTarget {
public:
    explicit TRecordingDrop(std::vector<std::string>& dropped) : dropped_(dropped) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        for (const wxString& n : names)
            dropped_.push_back(n.utf8_string());
        return true;
    }

private:
    std::vector<std::string>& dropped_;
};

void Settle() {
    for (int i = 0; i < 5; ++i)
        wxYield();
}

// Presses the left button at `from`, moves along the row in small steps (the
// list begins a drag after a few moves over its rows), then on to `to` and lets
// go there.
pid_t StartDragGesture(wxPoint from, wxPoint to) {
    const auto n = [](int v) { return std::to_string(v); };
    std::vector<std::string> args{"xdotool", "mousemove", "--sync",    n(from.x), n(from.y),
                                  "sleep",   "0.3",       "mousedown", "1"};
    for (int step = 1; step <= 5; ++step)
        args.insert(args.end(), {"sleep", "0.1", "mousemove", n(from.x + 4 * step), n(from.y)});
    args.insert(args.end(),
                {"sleep", "1.5", "mousemove", n(to.x), n(to.y), "sleep", "0.5", "mousemove",
                 n(to.x + 4), n(to.y + 4), "sleep", "0.5", "mouseup", "1"});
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

} // namespace

TEST(DragOut, SelectedFilesArriveAtTheDropTarget) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    TempDir dir;
    const std::string zip = dir.Write("pack.zip", ZipBuilder()
                                                      .Add({.name = "a.txt", .data = "alpha"})
                                                      .Add({.name = "docs/b.txt", .data = "beta"})
                                                      .Add({.name = "c.txt", .data = "gamma"})
                                                      .Build());
    fs::create_directories(dir / "temp");
    TSettingsStore store(dir / "settings.ini");
    TSettings settings;
    settings.Temp = dir / "temp/";
    settings.ExplorerStyle = 0; // every file in one list
    auto* form = new TMainForm(store, settings);
    form->SetSize(0, 0, 640, 420);
    form->Show();
    Settle();
    ASSERT_TRUE(form->OpenArchiveFile(zip));
    Settle();

    TFileList& list = form->FileList();
    long grabbed = -1;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        const std::string name = list.GetItemText(row).utf8_string();
        if (name == "a.txt" || name == "b.txt") {
            list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            if (grabbed < 0) grabbed = row;
        }
    }
    ASSERT_GE(grabbed, 0);
    // The row a user clicked is the list's current one; only then does it drag.
    list.SetItemState(grabbed, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    Settle();
    wxRect rect;
    ASSERT_TRUE(list.GetItemRect(grabbed, rect));

    std::vector<std::string> dropped;
    auto* target = new wxFrame(nullptr, wxID_ANY, "Drop here", wxPoint(760, 120), wxSize(300, 300));
    target->SetDropTarget(new TRecordingDrop(dropped));
    target->Show();
    Settle();

    const pid_t gesture =
        StartDragGesture(list.ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)),
                         target->ClientToScreen(wxPoint(150, 150)));
    ASSERT_NE(gesture, 0);
    RunUntil([&] { return !dropped.empty(); }, std::chrono::seconds(30));
    ::waitpid(gesture, nullptr, 0);

    std::set<std::string> names;
    for (const std::string& file : dropped) {
        names.insert(fs::path(file).filename().string());
        EXPECT_EQ(fs::path(file).parent_path().parent_path(), dir / "temp") << file;
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
    for (const std::string& file : dropped)
        EXPECT_EQ(ReadFileBytes(file), fs::path(file).filename() == "a.txt" ? "alpha" : "beta");

    form->CloseArchiveCommand();
    for (const std::string& file : dropped)
        EXPECT_FALSE(fs::exists(fs::path(file).parent_path())) << file;
    target->Destroy();
    form->Close(true);
    Settle();
}
