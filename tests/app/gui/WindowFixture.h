// The main window as the window tests start it: its settings file in a folder of
// the test's own, shown at a size that fits its toolbar and columns, closed after
// the test.
#pragma once

#include <gtest/gtest.h>
#include <wx/event.h>

#include "DialogDriver.h"
#include "app/BrndUnit.h"
#include "support/TempDir.h"

namespace testing_support {

class WindowFixture : public testing::Test {
protected:
    void ShowWindow() {
        form_ = new brindle::TMainForm(store_, settings_);
        form_->SetSize(900, 560);
        form_->Show();
        Settle();
    }
    void TearDown() override {
        if (form_) form_->Close(true);
        Settle();
    }
    // A menu command as the user picks it; `checked` is the state a check item
    // takes.
    void Command(int id, bool checked = true) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetInt(checked);
        form_->ProcessWindowEvent(e);
        Settle();
    }

    TempDir dir_;
    brindle::TSettingsStore store_{dir_ / "settings.ini"};
    brindle::TSettings settings_;
    brindle::TMainForm* form_ = nullptr;
};

} // namespace testing_support
