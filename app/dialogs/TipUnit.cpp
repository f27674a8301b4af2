/*
 * Shows one tip at a time and lets the user step through the tips and choose when tips appear at
 * start-up. The dialog is sized once for the tallest tip. settings_ holds the current tip and the
 * start-up choice, and EndModal writes both back whichever way the dialog ends.
 */
#include "app/dialogs/TipUnit.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/Startup.h"
#include "app/dialogs/ConfigurationLogic.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace {
// The width is in DIPs and is converted with FromDIP wherever it is used.
constexpr int kTipWidth = 360;
}

TTipForm::TTipForm(wxWindow* parent, TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Brindle Tip of the Day", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TTipForm"),
      settings_(settings) {
    auto* heading = new wxStaticText(this, wxID_ANY, "Did you know...");
    heading->SetFont(heading->GetFont().Bold().Scaled(1.3f));
    tip_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(kTipWidth), -1),
                            0, "TipText");
    wxArrayString options;
    options.Add("Always show tips at startup");
    options.Add("Show tip at startup if not opening Zip file");
    options.Add("Never show tips at startup");
    showTipOptions_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, options, 0,
                                   wxDefaultValidator, "ShowTipOptions");
    // The value is clamped to the three options' indices, so a stored 5 selects "Never" and -1
    // selects "Always".
    showTipOptions_->SetSelection(std::clamp(settings_.TipOfTheDay, 0, 2));
    auto* next = new wxButton(this, wxID_FORWARD, "&Next Tip");
    auto* close = new wxButton(this, wxID_OK, "&Close");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(showTipOptions_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    buttons->Add(next, 0, wxRIGHT, 6);
    buttons->Add(close);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(heading, 0, wxALL, 12);
    top->Add(tip_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
    ShowTip();
    // Escape ends the dialog with wxID_OK, passing through the overridden EndModal just as Close
    // does.
    SetEscapeId(wxID_OK);
    close->SetDefault();
    close->SetFocus();
    next->Bind(wxEVT_BUTTON, &TTipForm::NextTipClick, this);
    PlaceOverOwner(*this);
}

// The longest tip decides the height, so the dialog does not jump between tips.
void TTipForm::ShowTip() {
    const int width = FromDIP(kTipWidth);
    // This is true only on the first call: the SetMinSize below makes the size non-default, so
    // every tip is measured once.
    if (GetMinSize() == wxDefaultSize) {
        int tallest = 0;
        for (const char* text : kTips) {
            tip_->SetLabel(wxString::FromUTF8(text));
            tip_->Wrap(width);
            tallest = std::max(tallest, tip_->GetBestSize().y);
        }
        // Fixing the label's height before Fit makes the dialog tall enough for any tip.
        tip_->SetMinSize(wxSize(width, tallest));
        Fit();
        SetMinSize(GetSize());
    }
    tip_->SetLabel(wxString::FromUTF8(TipText(settings_.CurrentTip)));
    tip_->Wrap(width);
    Layout();
}

void TTipForm::NextTipClick(wxCommandEvent&) {
    // NextTip does the step, given the number of tips.
    settings_.CurrentTip = NextTip(settings_.CurrentTip, static_cast<int32_t>(kTips.size()));
    ShowTip();
}

void TTipForm::EndModal(int retCode) {
    settings_.TipOfTheDay = showTipOptions_->GetSelection();
    // The tip advances past the one shown, so after Next the start-up tip is the one after the
    // last tip shown.
    settings_.CurrentTip = NextTip(settings_.CurrentTip, static_cast<int32_t>(kTips.size()));
    wxDialog::EndModal(retCode);
}

} // namespace brindle
