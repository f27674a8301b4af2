/*
 * Runs the progress window for runs that have no main window. TLnEForm sets a throttled
 * message-pump hook when it is built and clears it when it is destroyed, so the engine can yield
 * to the GUI only while a form exists. ShowPosition moves the bar and pumps messages. WatchAdding
 * sends a ZIP service's byte reports through TBlockCounter to get bar steps. Cancel marks the form
 * and the watched service, and calls OnCancelRun. TSwitchProgress connects a switch run's
 * ShowProgress and Stopped callbacks to a form it creates lazily.
 */
#include "app/dialogs/LnEUnit.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>

#include "platform/HostHooks.h"

namespace brindle {

using namespace zipservice;

namespace {

// Window messages run at most this often during the run: enough to repaint and
// take a click, rarely enough not to slow the run down.
constexpr auto kMessagePumpInterval = std::chrono::milliseconds(15);

} // namespace

int TBlockCounter::Added(int32_t size) {
    // Each report is clamped to 0..32768, so a negative value cannot take steps away and one
    // report adds at most one block.
    counter_ += std::clamp<int64_t>(size, 0, kProgressBlock);
    // A counter of exactly 32768 gives no step yet. For example, two reports of 20000 make 40000,
    // which gives 1 step and keeps 7232.
    if (counter_ <= kProgressBlock) return 0;
    const int steps = static_cast<int>(counter_ / kProgressBlock);
    counter_ %= kProgressBlock;
    return steps;
}

TLnEForm::TLnEForm(const char* caption, int maximum)
    : wxDialog(nullptr, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU, "TLnEForm") {
    // The gauge range is forced to at least 1 when maximum is 0 or negative.
    ProgressBar =
        new wxGauge(this, wxID_ANY, std::max(1, maximum), wxDefaultPosition,
                    wxSize(FromDIP(320), -1), wxGA_HORIZONTAL, wxDefaultValidator, "ProgressBar");
    auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "CancelButt");
    const int gap = FromDIP(12);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Total process:"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(ProgressBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(4));
    top->Add(cancel, 0, wxALIGN_CENTER | wxALL, gap);
    SetSizerAndFit(top);
    cancel->SetDefault();
    cancel->Bind(wxEVT_BUTTON, &TLnEForm::CancelButtClick, this);
    Centre(wxBOTH);
    // The lambda keeps the time of the last pump in its own mutable capture. Calls within 15 ms of
    // that time return without yielding. Yield(true) does nothing when a yield is already running.
    platform::SetProcessMessagesHook([last = std::chrono::steady_clock::now()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kMessagePumpInterval) return;
        last = now;
        if (wxTheApp) wxTheApp->Yield(true);
    });
}

TLnEForm::~TLnEForm() {
    // An empty hook stops later engine calls from pumping messages after this window is gone.
    platform::SetProcessMessagesHook({});
}

void TLnEForm::ShowPosition(int position) {
    // Steps beyond the range are clamped, so extra blocks leave the bar full.
    ProgressBar->SetValue(std::clamp(position, 0, ProgressBar->GetRange()));
    platform::ProcessMessages();
}

void TLnEForm::WatchAdding(TMarlin& zip) {
    adding_ = &zip;
    zip.OnProgress = [this](TMarlin& z, ProgressType type, const std::string&, int32_t size) {
        // Once cancel is requested, or for any report other than pgBytesDone, the bar does not
        // move.
        if (z.CancelRequested || type != pgBytesDone) return;
        ShowPosition(ProgressBar->GetValue() + blocks_.Added(size));
    };
}

// Escape comes here too (the dialog's cancel id).
void TLnEForm::CancelButtClick(wxCommandEvent&) {
    cancelled_ = true;
    // The flag is set on the watched service, which also stops the progress callback above from
    // stepping the bar.
    if (adding_) adding_->CancelRequested = true;
    if (OnCancelRun) OnCancelRun();
}

TSwitchProgress::TSwitchProgress(TSwitchRun& run, const char* caption) {
    run.ShowProgress = [this, caption](int percent) {
        if (!window_) {
            // The window is made at the first report and set to 100 for percentages. The captions
            // from SwitchProgressCaption are static strings, so the captured pointer stays valid.
            window_ = std::make_unique<TLnEForm>(caption, 100);
            window_->Show();
        }
        window_->ShowPosition(percent);
    };
    // Until the first report has created the window, the run is never told to stop.
    run.Stopped = [this] { return window_ && window_->Cancelled(); };
}

TSwitchProgress::~TSwitchProgress() = default;

const char* SwitchProgressCaption(TStartKind kind) {
    switch (kind) {
    case TStartKind::ExtractHere:
    case TStartKind::ExtractNew:
    case TStartKind::ExtractTo: return kExtractingCaption;
    case TStartKind::AddList: return kCompressingCaption;
    // Every other start kind gets null, which means no progress window.
    default: return nullptr;
    }
}

} // namespace brindle
