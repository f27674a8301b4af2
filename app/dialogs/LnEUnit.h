// The small progress window of the runs that have no main window: the
// file-manager actions that extract ("-e", "-es", "-et") or compress ("-a",
// "-aZ"). It shows "Total process:" with a bar and "&Cancel"; Cancel or Escape
// stops the run at its next step, and the switch then ends the program. While it
// is up, window messages run from inside the engine and the ZIP service, so it
// repaints and takes the click.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/SwitchRun.h"
#include "zipservice/Marlin.h"

class wxGauge;

namespace brindle {

inline constexpr const char* kExtractingCaption = "Brindle - Extracting";
inline constexpr const char* kCompressingCaption = "Brindle - Compressing file(s)...";

// The bar counts blocks of this many bytes of a ZIP service's work.
inline constexpr int64_t kProgressBlock = 32768;

// Turns the byte counts of a ZIP service's add progress into bar steps: each
// value (at most one block) is added up, and every full block gives a step.
class TBlockCounter {
public:
    int Added(int32_t size);

private:
    int64_t counter_ = 0;
};

class TLnEForm : public wxDialog {
public:
    // maximum: the bar's end (100 for percentages, blocks for a ZIP service).
    TLnEForm(const char* caption, int maximum);
    ~TLnEForm() override;

    bool Cancelled() const { return cancelled_; }
    // The user stopped the run: also called for work that is not a ZIP service.
    std::function<void()> OnCancelRun;

    void ShowPosition(int position);
    // The ZIP service that adds: its progress moves the bar in blocks, and
    // Cancel sets its CancelRequested (its errors are the caller's).
    void WatchAdding(zipservice::TMarlin& zip);

private:
    void CancelButtClick(wxCommandEvent&);

    wxGauge* ProgressBar = nullptr;
    zipservice::TMarlin* adding_ = nullptr;
    TBlockCounter blocks_;
    bool cancelled_ = false;
};

// Shows a switch run's progress in a TLnEForm made at its first report (so that
// the folder question of "-et" comes first) and lets its Cancel stop the run.
class TSwitchProgress {
public:
    TSwitchProgress(TSwitchRun& run, const char* caption);
    ~TSwitchProgress();

    TLnEForm* Window() const { return window_.get(); }

private:
    std::unique_ptr<TLnEForm> window_;
};

// The caption of a switch's progress window; null for switches that show none.
const char* SwitchProgressCaption(TStartKind kind);

} // namespace brindle
