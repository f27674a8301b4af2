// Drives the Help menu with a stand-in for the desktop's opener that takes its
// time: the window answers other commands while the opener is judged, and an
// opener that fails is reported once it has failed, one that works is not.
#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/MainIds.h"
#include "support/ScopedEnv.h"

using namespace brindle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class HelpTest : public testing_support::WindowFixture {
protected:
    void SetUp() override { ShowWindow(); }
    // An xdg-open on PATH that sleeps, then ends with the given status.
    void OpenerEndingWith(int status) {
        dir_.Write("bin/xdg-open", "#!/bin/sh\nsleep 1\nexit " + std::to_string(status) + "\n");
        fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_exec, fs::perm_options::add);
    }
    static void RunEventsFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            wxYield();
            wxMilliSleep(20);
        }
    }
};

} // namespace

TEST_F(HelpTest, TheWindowAnswersWhileTheBrowserStarts) {
    const testing_support::ScopedEnv path("PATH", dir_ / "bin" + ":" + std::getenv("PATH"));
    for (const int status : {4, 0}) {
        SCOPED_TRACE(status);
        OpenerEndingWith(status);
        const auto begun = std::chrono::steady_clock::now();
        Command(idHelpContents);
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 500ms);
        // Meanwhile a command takes effect at once.
        Command(idViewStatusBar, status == 0);
        EXPECT_EQ(form_->GetStatusBar()->IsShown(), status == 0);
        if (status == 0) {
            RunEventsFor(2500ms); // a box would fail the test as unanswered
            continue;
        }
        std::string text;
        wxTEST_DIALOG(RunEventsFor(2500ms), testing_support::ExpectMessage(&text));
        EXPECT_EQ(text, "Error loading HELP.");
    }
}
