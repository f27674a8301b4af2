// "Brindle Tip of the Day": the current tip under "Did you know...", "&Next Tip",
// and when tips show at start-up. However it closes, the choice is stored as
// "Tip of the day" and "Current Tip" moves on, so the next start shows a new tip.
#pragma once

#include <wx/dialog.h>

#include "app/Settings.h"

class wxStaticText;
class wxChoice;

namespace brindle {

class TTipForm : public wxDialog {
public:
    TTipForm(wxWindow* parent, TSettings& settings);

    void EndModal(int retCode) override;

private:
    void NextTipClick(wxCommandEvent&);
    void ShowTip();

    TSettings& settings_;
    wxStaticText* tip_ = nullptr;
    wxChoice* showTipOptions_ = nullptr;
};

} // namespace brindle
