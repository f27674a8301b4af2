// The span dialogs, and the checks and runs of their ZIP service.
#include "app/dialogs/WriteDiskSpanForm.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace fs = std::filesystem;
using namespace zipservice;

// Bytes are kilobytes times 1024, e.g. "720 kb" is 720 × 1024 = 737280. Only index 0 is zero. The
// order matches the SpanningMode choice, so a choice index is an index into this array.
const std::array<TSpanSize, 9> kSpanningSizes = {{{"Automatic", 0},
                                                  {"100 kb", 102400},
                                                  {"500 kb", 512000},
                                                  {"720 kb", 737280},
                                                  {"1200 kb", 1228800},
                                                  {"1400 kb", 1433600},
                                                  {"1700 kb", 1740800},
                                                  {"2000 kb", 2048000},
                                                  {"2800 kb", 2867200}}};

namespace {

constexpr const char* kNotZip =
    "The is not ZIP archive (this operation can only be done on ZIP files).";
constexpr const char* kCreationFailed = "Creation failed.";

// Both text sets fill TSpanTexts in field order: Caption, Intro, FromLabel, ToLabel, TotalLabel,
// ToDefault, FromBrowse, ToBrowse.
const TSpanTexts kReadTexts = {
    "Read disk span...",
    "Converts a spanned archive to a single file.\nIf there are more than one disks in that set, "
    "please \nselect the last archive of that set.",
    "&Spanned archive to convert:",
    "Put the converted &single archive here:",
    "Total process",
    "Converted.zip",
    "Locate spanned archive...",
    "Where to put converted archive..."};

const TSpanTexts kWriteTexts = {
    "Write disk span...",
    "Converts a single archive to an archive spanned across multiple disks.",
    "&Single archive to span:",
    "Location of the spanned files:",
    "Total process:",
    "Spanned.zip",
    "Locate single archive...",
    "Where to put spanned archive(s)..."};

// Only the extension is compared, ignoring case: "Backup.ZIP" passes and "backup.zip.bak" does
// not; the file's content is not examined here.
bool IsZipName(const std::string& path) {
    return Lower(fs::path(path).extension().string()) == ".zip";
}

// The failure box names the service's reason below the fixed text when it gave one.
TSpanOutcome Failed(const TMarlin& zip) {
    std::string text = kCreationFailed;
    // The service's message is added only when it has both a nonzero error code and a nonempty
    // message; "\r" separates the two texts.
    if (zip.LastErrCode != 0 && !zip.LastMessage.empty()) text += "\r" + zip.LastMessage;
    return {false, text};
}

// The folder a browse dialog opens in: that of the field's text, else the home folder.
wxString FolderOf(const wxString& text) {
    // "/home/u/a.zip" opens in "/home/u"; a bare name or an empty field has no parent and falls
    // back to the home folder.
    const fs::path folder = fs::path(text.utf8_string()).parent_path();
    return folder.empty() ? wxGetHomeDir() : ToWx(folder.string());
}

} // namespace

bool CanConvertSpan(const std::string& from, const std::string& to) {
    std::error_code ec;
    // The error_code overload makes a bad or missing path give false instead of throwing. The
    // names are compared lowercased, so "/a/X.zip" and "/a/x.zip" count as the same target.
    return fs::is_regular_file(from, ec) && !to.empty() && Lower(to) != Lower(from);
}

std::string TDiskSpanJob::Refusal(const std::string& from) {
    // The extension is checked first, so a non-ZIP name is refused without being loaded into the
    // service.
    if (!IsZipName(from)) return kNotZip;
    // For reading, the add options and all volume limits are reset to empty and zero before the
    // source is loaded.
    if (!writing_) {
        Marlin1.AddOptions = {};
        Marlin1.KeepFreeOnDisk1 = 0;
        Marlin1.MinFreeVolumeSize = 0;
        Marlin1.MaxVolumeSize = 0;
    }
    // This loads the source's directory into the service; IsSpanned answers from it, so it must
    // come before both checks.
    Marlin1.SetZipFileName(from);
    // Writing needs an unspanned source and reading needs a spanned one; each mismatch has its own
    // message.
    if (writing_ && Marlin1.IsSpanned()) return "The file to convert is already spanned archive.";
    if (!writing_ && !Marlin1.IsSpanned()) return "The file to convert is not a spanned archive.";
    return {};
}

TSpanOutcome TDiskSpanJob::Run(const std::string& from, const std::string& to, int sizeIndex) {
    if (!writing_) {
        std::string written = to;
        // ReadSpan gets `to` in a local it may rewrite. A nonzero return or an emptied name both
        // count as failure, and the success box names the file actually written.
        if (Marlin1.ReadSpan(from, written) != 0 || written.empty()) return Failed(Marlin1);
        return {true, "File " + written + " successfully created."};
    }
    // Include adds AddDiskSpan to the options already set rather than replacing them.
    Marlin1.AddOptions.Include(AddDiskSpan);
    // A choice with nothing selected reports -1, which becomes 0 ("Automatic"); after the clamp,
    // at() cannot throw.
    const TSpanSize& size = kSpanningSizes.at(std::clamp(sizeIndex, 0, 8));
    Marlin1.MaxVolumeSize = size.Bytes;
    // A fixed size sets both limits, e.g. "1400 kb" sets both to 1433600. For Automatic the
    // maximum is 0 and the minimum keeps whatever value it had.
    if (size.Bytes > 0) Marlin1.MinFreeVolumeSize = size.Bytes;
    Marlin1.KeepFreeOnDisk1 = 0;
    if (Marlin1.WriteSpan(from, to) != 0) return Failed(Marlin1);
    // The success text names the source, not the target.
    return {true, "File " + from + " successfully spanned."};
}

// ---------------------------------------------------------------------------
// The dialogs

TReadSpanForm::TReadSpanForm(wxWindow* parent, const std::string& openArchive)
    : TReadSpanForm(parent, openArchive, kReadTexts, false) {}

// The constructor shared by both dialogs: `writing` chooses the window name, whether the size row
// is built, and the job's direction.
TReadSpanForm::TReadSpanForm(wxWindow* parent, const std::string& openArchive,
                             const TSpanTexts& texts, bool writing)
    : wxDialog(parent, wxID_ANY, texts.Caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, writing ? "TWriteSpanForm" : "TReadSpanForm"),
      job_(writing), fromBrowseTitle_(texts.FromBrowse), toBrowseTitle_(texts.ToBrowse) {
    BuildControls(texts, writing);
    const fs::path from(openArchive);
    // A source with a folder proposes the target beside it, e.g. "/d/a.zip" gives
    // "/d/Converted.zip"; a bare name uses the home folder.
    const fs::path folder =
        from.has_parent_path() ? from.parent_path() : fs::path(wxGetHomeDir().utf8_string());
    // ChangeValue sends no wxEVT_TEXT, which is why UpdateOkButton is called explicitly once both
    // fields are filled.
    FromArc->ChangeValue(ToWx(openArchive));
    ToArc->ChangeValue(ToWx((folder / texts.ToDefault).string()));
    // The callback captures this; the service lives inside job_, a member, so it cannot outlive
    // the dialog.
    job_.Marlin1.OnProgress = [this](TMarlin&, ProgressType type, const std::string&,
                                     int32_t value) { ShowRunning(type, value); };
    UpdateOkButton();
    PlaceOverOwner(*this);
    FromArc->SetFocus();
}

void TReadSpanForm::BuildControls(const TSpanTexts& texts, bool writing) {
    const auto label = [this](const char* text, const char* name) {
        return new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name);
    };
    const auto fileRow = [this](wxTextCtrl*& edit, const char* name, const char* browseName) {
        edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                              wxSize(FromDIP(340), -1), 0, wxDefaultValidator, name);
        auto* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize,
                                    wxBU_EXACTFIT, wxDefaultValidator, browseName);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(edit, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
        row->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
        // Every change to either field, including the SetValue calls of the browse buttons,
        // re-applies the OK rule.
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); });
        return std::pair{row, browse};
    };
    const int gap = FromDIP(10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(label(texts.Intro, "Label3"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(label(texts.FromLabel, "Label1"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    auto [fromRow, fromBrowse] = fileRow(FromArc, "FromArc", "FromBrowse");
    top->Add(fromRow, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    top->Add(label(texts.ToLabel, "Label2"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    auto [toRow, toBrowse] = fileRow(ToArc, "ToArc", "ToBrowse");
    top->Add(toRow, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    // Only the write dialog builds the size list; for reading, SpanningMode stays null.
    if (writing) top->Add(BuildSpanningRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);

    ProgressBar1 = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                               wxGA_HORIZONTAL, wxDefaultValidator, "ProgressBar1");
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    auto* progress = new wxBoxSizer(wxVERTICAL);
    progress->Add(label(texts.TotalLabel, "Label4"));
    progress->Add(ProgressBar1, 0, wxEXPAND | wxTOP, FromDIP(2));
    bottom->Add(progress, 1, wxALIGN_BOTTOM | wxRIGHT, gap);
    OKButt = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "OKButt");
    bottom->Add(OKButt, 0, wxALIGN_BOTTOM | wxRIGHT, FromDIP(6));
    bottom->Add(new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "CancelButt"),
                0, wxALIGN_BOTTOM);
    top->Add(bottom, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so the dialog can grow but cannot shrink below its
    // layout.
    SetMinSize(GetSize());
    OKButt->SetDefault();

    fromBrowse->Bind(wxEVT_BUTTON, &TReadSpanForm::BrowseFromClick, this);
    toBrowse->Bind(wxEVT_BUTTON, &TReadSpanForm::BrowseToClick, this);
    OKButt->Bind(wxEVT_BUTTON, &TReadSpanForm::OKButtClick, this);
}

void TReadSpanForm::UpdateOkButton() {
    // Does nothing until all three controls exist.
    if (!OKButt || !FromArc || !ToArc) return;
    OKButt->Enable(
        CanConvertSpan(FromArc->GetValue().utf8_string(), ToArc->GetValue().utf8_string()));
}

void TReadSpanForm::BrowseFromClick(wxCommandEvent&) {
    wxFileDialog box(this, fromBrowseTitle_, FolderOf(FromArc->GetValue()), wxEmptyString,
                     "ZIP files|*.zip", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (box.ShowModal() == wxID_OK) FromArc->SetValue(box.GetPath());
}

void TReadSpanForm::BrowseToClick(wxCommandEvent&) {
    wxFileDialog box(this, toBrowseTitle_, FolderOf(ToArc->GetValue()), wxEmptyString,
                     "ZIP files|*.zip", wxFD_SAVE);
    if (box.ShowModal() != wxID_OK) return;
    fs::path chosen(box.GetPath().utf8_string());
    // "backup" becomes "backup.zip"; a name with any extension, such as "backup.old", is kept as
    // it is.
    if (!chosen.has_extension()) chosen += ".zip";
    ToArc->SetValue(ToWx(chosen.string()));
}

bool TReadSpanForm::Convert() {
    const std::string from = FromArc->GetValue().utf8_string();
    const std::string to = ToArc->GetValue().utf8_string();
    // Refusal also loads the source into the service, so it must come before Run.
    const std::string refusal = job_.Refusal(from);
    if (!refusal.empty()) {
        BrindleMessage(this, refusal, wxOK | wxICON_ERROR);
        return false;
    }
    // The fields and OK are not enabled again here; OKButtClick ends the dialog after every run.
    for (wxWindow* w : {static_cast<wxWindow*>(FromArc), static_cast<wxWindow*>(ToArc),
                        static_cast<wxWindow*>(OKButt)})
        w->Disable();
    // The outcome is kept whether the run succeeded or failed, and Convert returns true in both
    // cases.
    outcome_ = job_.Run(from, to, SpanSizeIndex());
    return true;
}

// A refused source keeps the dialog open; a run closes it and leaves its outcome
// for the box that follows.
void TReadSpanForm::OKButtClick(wxCommandEvent&) {
    if (Convert()) EndModal(wxID_OK);
}

wxSizer* TReadSpanForm::BuildSpanningRow() {
    SpanningMode = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "SpanningMode");
    for (const TSpanSize& size : kSpanningSizes)
        SpanningMode->Append(size.Caption);
    // The list starts on "Automatic".
    SpanningMode->SetSelection(0);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "S&panning size:", wxDefaultPosition, wxDefaultSize,
                              0, "Label5"),
             0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
    row->Add(SpanningMode, 1);
    return row;
}

int TReadSpanForm::SpanSizeIndex() const {
    // A null SpanningMode (the read dialog) counts as index 0.
    return SpanningMode ? SpanningMode->GetSelection() : 0;
}

// The bar follows the entries copied.
void TReadSpanForm::ShowRunning(ProgressType type, int32_t value) {
    // pgFileCount starts a new count. Each pgFileStart then advances the bar: with 8 files, the
    // third start gives 3 × 100 / 8 = 37 (integer division).
    if (type == pgFileCount) {
        filesTotal_ = value;
        filesDone_ = 0;
    }
    if (type == pgFileStart && filesTotal_ > 0) {
        ++filesDone_;
        // min caps the bar at 100 if more starts arrive than the count announced; a zero count
        // leaves the bar unchanged.
        ProgressBar1->SetValue(std::min(100, filesDone_ * 100 / filesTotal_));
    }
    // pgBatchEnd empties the bar again.
    if (type == pgBatchEnd) ProgressBar1->SetValue(0);
}

// The write dialog differs only in its texts and the writing flag passed to the shared
// constructor.
TWriteSpanForm::TWriteSpanForm(wxWindow* parent, const std::string& openArchive)
    : TReadSpanForm(parent, openArchive, kWriteTexts, true) {}

} // namespace brindle
