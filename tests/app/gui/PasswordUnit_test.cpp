// Guards the password dialog: the service's prompts reach it through the hook,
// the entry is masked and limited to 80 characters, OK returns what was typed and
// Cancel returns nothing; the rendering is kept as docs/dialogs/PasswordUnit.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <string>

#include "app/dialogs/PasswordUnit.h"
#include "zipservice/Marlin.h"
#include "zipservice/PasswordHook.h"

namespace {

void Settle() {
    // Several rounds are run, because a handler that runs in one round can post events that only
    // the next round delivers.
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Answers the modal dialog: types `text` and closes it with `button`.
class TypeAndClose : public wxExpectModalBase<TPasswordDlg, TypeAndClose> {
public:
    TypeAndClose(const std::string& text, int button) : text_(text), button_(button) {}

protected:
    // wx/testing.h calls OnInvoked instead of showing the dialog, and its return value becomes
    // ShowModal's result. The text set here is therefore what OK hands back, and on Cancel it is
    // ignored.
    int OnInvoked(TPasswordDlg* dlg) const override {
        auto* edit = wxStaticCast(wxWindow::FindWindowByName(kPasswordEditName, dlg), wxTextCtrl);
        EXPECT_TRUE(edit->HasFlag(wxTE_PASSWORD));
        edit->ChangeValue(wxString::FromUTF8(text_));
        return button_;
    }

private:
    std::string text_;
    int button_;
};

TEST(PasswordUnit, ExtractPromptThroughTheServiceHook) {
    // Installs the dialog as the service's password hook; the hook is cleared at the end so later
    // tests get no dialog.
    InstallPasswordDialog();
    zipservice::TMarlin marlin;
    std::string answer;
    // wxTEST_DIALOG runs the call and fails unless the expected modal dialog is shown during it.
    wxTEST_DIALOG(answer = marlin.AskExtractPassword("docs\\secret.txt", 2),
                  TypeAndClose("pass word", wxID_OK));
    EXPECT_EQ(answer, "pass word");
    wxTEST_DIALOG(answer = marlin.AskExtractPassword("docs\\secret.txt", 1),
                  TypeAndClose("ignored", wxID_CANCEL));
    // Cancel gives an empty answer, whatever was typed.
    EXPECT_EQ(answer, "");
    zipservice::SetPasswordDialogHook({});
}

TEST(PasswordUnit, PromptMaskAndLimitAndRendering) {
    TPasswordDlg dlg(nullptr, "Password", "Wrong password, please re-enter for secret.txt: ");
    EXPECT_EQ(dlg.GetTitle(), "Password");
    auto* prompt =
        wxStaticCast(wxWindow::FindWindowByName(kPasswordPromptName, &dlg), wxStaticText);
    EXPECT_EQ(prompt->GetLabel(), "Wrong password, please re-enter for secret.txt: ");
    auto* edit = wxStaticCast(wxWindow::FindWindowByName(kPasswordEditName, &dlg), wxTextCtrl);
    edit->WriteText(wxString(std::string(TPasswordDlg::kMaxLength, 'x')));
    // WriteText past kMaxLength is dropped by the control's length limit, so the value stays
    // exactly kMaxLength long.
    edit->WriteText("y"); // one past the limit: refused
    EXPECT_EQ(edit->GetValue().size(), TPasswordDlg::kMaxLength);
    EXPECT_NE(dlg.FindWindow(wxID_OK), nullptr);
    EXPECT_EQ(dlg.FindWindow(wxID_CANCEL)->GetLabel(), "&Cancel");

    // Short text is set for the picture. Settle runs twice around a pause so the shown dialog is
    // mapped and painted before the screen is copied.
    edit->ChangeValue("secret");
    dlg.Show();
    dlg.Raise();
    Settle();
    wxMilliSleep(200);
    Settle();
    const wxRect r = dlg.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        ASSERT_TRUE(memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y));
    }
    // BRINDLE_SCREENSHOT_PASSWORD, when set, replaces the default PNG path.
    const char* target = std::getenv("BRINDLE_SCREENSHOT_PASSWORD");
    const std::string path = target ? target : BRINDLE_SCREENSHOT_DIR "/PasswordUnit.png";
    EXPECT_TRUE(shot.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    dlg.Hide();
}

} // namespace
