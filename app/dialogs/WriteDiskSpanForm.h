// "Read disk span..." joins a ZIP archive spanned over disks or volume files into
// one archive; "Write disk span..." splits one archive into such a span. The
// write dialog is the read dialog with a spanning-size list added: both share
// their controls, the OK rule and the browse buttons. The checks and the run are
// a plain class beside them (TDiskSpanJob) that tests drive without a window;
// its outcome is the text of the box the command shows afterwards.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

#include "zipservice/Marlin.h"

class wxButton;
class wxChoice;
class wxGauge;
class wxTextCtrl;

namespace brindle {

// One entry of the "S&panning size:" list: its caption and the volume size in
// bytes (0: as much as each disk takes).
struct TSpanSize {
    const char* Caption;
    int32_t Bytes;
};
extern const std::array<TSpanSize, 9> kSpanningSizes;

// OK is allowed while `from` names an existing file and `to` is given and is not
// the same name (compared ignoring case, so a span never lands on its source
// under another spelling).
bool CanConvertSpan(const std::string& from, const std::string& to);

struct TSpanOutcome {
    bool Done = false; // true: an information box, false: an error box
    std::string Text;
};

// The conversion the dialogs set up, over the dialog's own ZIP service.
class TDiskSpanJob {
public:
    explicit TDiskSpanJob(bool writing) : writing_(writing) {}

    // The error box that refuses the source, empty when it may be converted.
    // Reads the source's directory into the service.
    std::string Refusal(const std::string& from);
    // Joins or splits; `sizeIndex` picks the volume size of a split.
    TSpanOutcome Run(const std::string& from, const std::string& to, int sizeIndex);

    zipservice::TMarlin Marlin1;

private:
    bool writing_;
};

// The captions that tell the two dialogs apart.
struct TSpanTexts {
    const char* Caption;
    const char* Intro;      // Label3
    const char* FromLabel;  // Label1
    const char* ToLabel;    // Label2
    const char* TotalLabel; // Label4
    const char* ToDefault;  // file name proposed beside the source
    const char* FromBrowse; // title of the source's open dialog
    const char* ToBrowse;   // title of the target's save dialog
};

class TReadSpanForm : public wxDialog {
public:
    TReadSpanForm(wxWindow* parent, const std::string& openArchive);

    // What OK does: false when the source is refused (a box said why and the
    // dialog stays); otherwise the conversion runs and its outcome is kept.
    bool Convert();
    // The box to show once the dialog has closed with OK.
    const TSpanOutcome& Outcome() const { return outcome_; }

protected:
    TReadSpanForm(wxWindow* parent, const std::string& openArchive, const TSpanTexts& texts,
                  bool writing);

private:
    void BuildControls(const TSpanTexts& texts, bool writing);
    wxSizer* BuildSpanningRow();
    // The spanning-size index chosen (0, "Automatic", when reading).
    int SpanSizeIndex() const;
    void UpdateOkButton();
    void BrowseFromClick(wxCommandEvent&);
    void BrowseToClick(wxCommandEvent&);
    void OKButtClick(wxCommandEvent&);
    void ShowRunning(zipservice::ProgressType type, int32_t value);

    TDiskSpanJob job_;
    TSpanOutcome outcome_;
    const char* fromBrowseTitle_;
    const char* toBrowseTitle_;
    wxTextCtrl* FromArc = nullptr;
    wxTextCtrl* ToArc = nullptr;
    wxGauge* ProgressBar1 = nullptr;
    wxButton* OKButt = nullptr;
    wxChoice* SpanningMode = nullptr; // writing only
    int filesTotal_ = 0, filesDone_ = 0;
};

class TWriteSpanForm : public TReadSpanForm {
public:
    TWriteSpanForm(wxWindow* parent, const std::string& openArchive);
};

} // namespace brindle
