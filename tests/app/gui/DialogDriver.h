// Drives the operation dialogs through their real widgets while they run modally:
// steps queued before ShowModal run inside its loop, find the open dialog, fill its
// controls and press its buttons as the user would. Message boxes that a step
// raises are answered through the toolkit's test hook, which records their text.
// Also renders a dialog to a PNG for the documentation.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace testing_support {

inline void Settle() {
    for (int i = 0; i < 5; ++i)
        wxYield();
}

// The open dialog of type D, the most recently created first.
template <typename D> D* OpenDialog() {
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* d = dynamic_cast<D*>(*it); d && d->IsShown()) return d;
    return nullptr;
}

inline int FailedPartCount() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return 0;
    int failed = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failed += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// Steps queued by WhenShown that have not run yet: a dialog opened while some
// wait may be the one they drive.
inline int& QueuedSteps() {
    static int queued = 0;
    return queued;
}

// A modal dialog that nothing answers waits for a user who is not there and hangs
// the whole run: it is refused unshown, and the test fails with its text. Hooks
// registered later (a wxTEST_DIALOG's) are asked first; one that reports an
// unexpected dialog still lets it show, so this guard is the last word. Native
// boxes are never driven by steps and are guarded for the whole run; while steps
// run, every dialog is that no queued steps wait for.
class UnansweredDialogGuard : public wxModalDialogHook {
public:
    explicit UnansweredDialogGuard(bool everyDialog) : everyDialog_(everyDialog) { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        const bool native = dynamic_cast<wxMessageDialogBase*>(dialog) ||
                            dynamic_cast<wxFileDialogBase*>(dialog) ||
                            dynamic_cast<wxDirDialogBase*>(dialog);
        if (!native && (!everyDialog_ || QueuedSteps() > 0)) return wxID_NONE;
        std::string text = dialog->GetTitle().utf8_string();
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            text += ": " + box->GetMessage().utf8_string();
        ADD_FAILURE() << "unanswered dialog, cancelled: " << text;
        return wxID_CANCEL;
    }

private:
    bool everyDialog_;
};

// Queues steps to run on the open dialog of type D once its modal loop runs. A
// dialog the steps leave open is cancelled, so a failed step cannot hang the run;
// when a step failed, the test also says the dialog had to be cancelled.
template <typename D> void WhenShown(std::function<void(D&)> steps) {
    ++QueuedSteps();
    wxTheApp->CallAfter([steps] {
        --QueuedSteps();
        D* dialog = OpenDialog<D>();
        if (!dialog) {
            ADD_FAILURE() << "the dialog did not open";
            // Another dialog that came up instead would wait for ever.
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* other = dynamic_cast<wxDialog*>(window); other && other->IsModal())
                    other->EndModal(wxID_CANCEL);
            return;
        }
        Settle();
        const int failedBefore = FailedPartCount();
        {
            const UnansweredDialogGuard guard(true);
            steps(*dialog);
        }
        if (!dialog->IsModal()) return;
        if (FailedPartCount() > failedBefore)
            ADD_FAILURE() << "a step failed with the dialog open; it was cancelled";
        dialog->EndModal(wxID_CANCEL);
    });
}

template <typename W = wxWindow> W* Child(wxWindow& parent, const char* name) {
    auto* w = dynamic_cast<W*>(wxWindow::FindWindowByName(name, &parent));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Presses a button as a click would: its handler runs, or the dialog's default
// handling of the id when it has none.
inline void Press(wxWindow& parent, int id) {
    auto* button = dynamic_cast<wxButton*>(parent.FindWindow(id));
    ASSERT_NE(button, nullptr) << "button " << id;
    ASSERT_TRUE(button->IsEnabled()) << "button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    Settle();
}
inline void Press(wxWindow& parent, const char* name) {
    Press(parent, Child(parent, name)->GetId());
}

// Types text into an edit: the change events fire as for the user's typing.
inline void Type(wxWindow& parent, const char* name, const std::string& text) {
    Child<wxTextCtrl>(parent, name)->SetValue(wxString::FromUTF8(text));
    Settle();
}

// Answers one message box (with OK unless told) and keeps its text.
class ExpectMessage : public wxExpectModal<wxMessageDialog> {
public:
    explicit ExpectMessage(std::string* text, int answer = wxID_OK)
        : wxExpectModal<wxMessageDialog>(answer), text_(text), answer_(answer) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        *text_ = box->GetMessage().utf8_string();
        return answer_;
    }

private:
    std::string* text_;
    int answer_;
};

// Writes the window as drawn to <name>.png in $BRINDLE_DIALOG_SHOTS (the docs
// folder when the pictures are renewed) or the build folder.
inline void SaveShot(wxTopLevelWindow& window, const std::string& name) {
    window.Raise();
    window.Refresh();
    window.Update();
    // Without a window manager the first paint of a new window arrives late: let
    // the toolkit run for a while before the screen is read.
    // A window shown outside any running loop (a switch run's progress window)
    // is given a loop of its own for this.
    for (int i = 0; i < 10; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(30);
    }
    const wxRect r = window.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        EXPECT_TRUE(memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y));
    }
    const char* folder = std::getenv("BRINDLE_DIALOG_SHOTS");
    const std::string path =
        std::string(folder ? folder : BRINDLE_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(shot.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG))
        << path;
}

} // namespace testing_support
