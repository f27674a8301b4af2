/*
 * Converts one archive into another type and shows the work in a dialog. TConversion owns the
 * converter object conv_: Run copies a TConvertRequest into it, wires every converter callback to
 * a TConverterHost, then calls Convert synchronously and turns its result and cancel flag into an
 * outcome. TARCConvForm is that host: it builds and lays out the controls, collects the request
 * from them, and on OK runs the conversion inside the button handler, receiving log lines, status
 * text, progress percentages and questions (overwrite, password, next volume) through the host
 * methods. Cancel, a click on the red status line and closing the window all go to
 * TConversion::Cancel, which acts only while running_ is set.
 */
#include "app/dialogs/ConverterUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <filesystem>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/PasswordFormUnit.h"
#include "app/dialogs/SelFolderUnit.h"
#include "engine/base/vroErrors.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace fs = std::filesystem;
namespace names = dialog_names;
using vro::TZipCommon;

const char* ConvertedExtension(vro::TOutArcType type) {
    // The order must follow TOutArcType and the type radio box, e.g. tyZip, the fourth radio item,
    // picks ".ZIP".
    static const char* const extensions[] = {".BH", ".CAB", ".LHA", ".ZIP", ".TAR", ".TGZ", ".JAR"};
    return extensions[type];
}

std::string WithConvertedExtension(const std::string& path, vro::TOutArcType type) {
    fs::path p(path);
    // A double ".tar.gz" suffix counts as one extension: "a.tar.gz" loses ".gz" first, then ".tar"
    // is replaced, giving "a.ZIP"; "x.rar" simply becomes "x.ZIP". The comparison is
    // case-sensitive, so "A.TAR.GZ" keeps ".TAR".
    if (p.extension() == ".gz" && p.stem().extension() == ".tar") p.replace_extension();
    return p.replace_extension(ConvertedExtension(type)).string();
}

TConversion::TConversion(TConverterHost& host) : host_(host) {}

void TConversion::Banner(const std::string& line) {
    // Each stage's opening line is framed by kRule lines in the log.
    host_.Log(kRule);
    host_.Log(line);
    host_.Log(kRule);
}

void TConversion::WireExtract() {
    conv_.OnExtractActivate = [this](TZipCommon&) {
        Banner("ArchiveFile: " + conv_.ArchiveFile());
    };
    conv_.OnExtractBegin = [this](TZipCommon&, const std::string& fn, int32_t, bool&) {
        host_.Log("Processing: " + fn);
        host_.Status(" Processing: " + fn);
    };
    conv_.OnExtractEnd = [this](TZipCommon&, const std::string& fn, bool pass) {
        host_.Log(pass ? kOk : kFailed);
        // An extraction failure both logs and stops the user with a message box; compression
        // failures are only logged.
        if (!pass) host_.Message(fn + "\rExtract failed\r\rOnEnd Event...");
    };
    conv_.OnExtractDeactivate = [this](TZipCommon&) {
        host_.Log("Extracting done.");
        host_.Log("");
    };
}

void TConversion::WireCompress(const TConvertRequest& request) {
    // Copied into the lambdas by value because they outlive this call and are run by Convert.
    const std::string how =
        request.Method == vro::amAddToArc ? "Add to Archive --> " : "New Archive --> ";
    conv_.OnCompressActivate = [this, how](TZipCommon&) { Banner(how + conv_.OutputArchive()); };
    conv_.OnCompressBegin = [this](TZipCommon&, const std::string& fn, int32_t, bool&) {
        host_.Log("Compressing: " + fn);
        host_.Status(" Compressing: " + fn);
    };
    conv_.OnCompressEnd = [this](TZipCommon&, const std::string&, bool pass) {
        host_.Log(pass ? kOk : kFailed);
    };
    conv_.OnCompressDeactivate = [this](TZipCommon&) {
        host_.Log("Compressing Done.");
        host_.Log("");
    };
}

void TConversion::WireIntegrity(const TConvertRequest& request) {
    conv_.OnIntegrityActivate = [this](TZipCommon&) {
        Banner("Verifing: " + conv_.OutputArchive());
    };
    conv_.OnIntegrityBegin = [this](TZipCommon&, const std::string& fn) {
        host_.Log(" Verifying:  " + fn);
        host_.Status(" Verifying:  " + fn);
    };
    // Reset on each run so a handler from an earlier run with the check on does not stay wired
    // when the check is now off.
    conv_.OnIntegrityStatus = nullptr;
    if (request.IntegrityCheck)
        conv_.OnIntegrityStatus = [this](TZipCommon&, const std::string&, bool pass) {
            host_.Log(pass ? kOk : kFailed);
        };
    conv_.OnIntegrityDeactivate = [this](TZipCommon&) {
        host_.Log("Testing done.");
        host_.Log("");
    };
}

void TConversion::WireQuestions(const TConvertRequest& request) {
    // The overwrite question names the action: adding to an existing archive or replacing it.
    const std::string ask = request.Method == vro::amAddToArc ? "add files?" : "overwrite?";
    conv_.OnFileExists = [this, ask](TZipCommon&, const std::string& fn, vro::TDateTime,
                                     bool& accept) {
        accept = host_.Confirm("Filename: " + fn + "\r\rFile already exists, " + ask);
    };
    conv_.OnError = [this](TZipCommon&, const std::string& fn, const std::string& msgEx,
                           const std::string&, int32_t code) {
        // A code with no known text falls back to the converter's own msgEx.
        const std::string known = vro::ErrorMessage(code);
        host_.Message(fn + "\r\rError#: " + std::to_string(code) +
                      "\r\rError: " + (known.empty() ? msgEx : known) + "\r\rOnError event...");
    };
    conv_.OnGetPassword = [this](TZipCommon&, const std::string&, std::string& password,
                                 bool& tryAgain) { tryAgain = host_.AskPassword(password); };
    conv_.OnNextVolume = [this](TZipCommon&, std::string& volume, const std::string& volumeId,
                                bool exists, bool& cancel) {
        // An existing volume needs no prompt; otherwise the user is asked with the volume's file
        // name as title, the edited path is written back into volume, and a declined prompt
        // cancels.
        cancel = !exists && !host_.AskVolume(fs::path(volume).filename().string(),
                                             "Volume ID: " + volumeId, volume);
    };
    conv_.OnProgress = [this](TZipCommon&, uint8_t byFile, uint8_t byArchive) {
        host_.Progress(byFile, byArchive);
    };
    conv_.OnRemoveTempfile = [this](TZipCommon&, const std::string& name) {
        host_.Log(" Removed: " + name);
    };
}

// Every property and callback is set again on each run, since the same conv_ serves repeated OK
// clicks with different requests.
TConvertOutcome TConversion::Run(const TConvertRequest& request) {
    conv_.SetArchiveFile(request.Input);
    conv_.OutArchiveFile = request.Output;
    conv_.OutArcType = request.OutType;
    conv_.OutArcMethod = request.Method;
    conv_.IntegrityCheck = request.IntegrityCheck;
    conv_.SaveDir = request.SaveDir;
    WireExtract();
    WireCompress(request);
    WireIntegrity(request);
    WireQuestions(request);
    running_ = true;
    // Convert runs synchronously; running_ is true only for its duration, so Cancel and the close
    // handler can tell a live run apart.
    const bool written = conv_.Convert();
    running_ = false;
    // The cancel flag is checked first, so a cancelled run reports cancelled even when Convert
    // returned true.
    if (conv_.Cancel()) return TConvertOutcome::coCancelled;
    return written ? TConvertOutcome::coConverted : TConvertOutcome::coNotConverted;
}

void TConversion::Cancel() {
    // A request arriving while nothing runs is ignored, so no stale cancel flag reaches the next
    // run.
    if (running_) conv_.SetCancel(true);
}

namespace {

// The folder the input chooser starts in, by the start-up folder setting.
std::string StartFolder(const TSettings& s) {
    // Setting 0 gives the program folder, 2 the configured start-up folder, and any other value
    // the last opened folder.
    if (s.StartupBaseFolder == 0) return platform::ProgramFolder();
    return s.StartupBaseFolder == 2 ? s.StartupFolder : s.LastOpenDir;
}

constexpr const char* kArchiveFilter =
    "All archives|*.cab;*.arj;*.ace;*.arc;*.zoo;*.lzh;*.lha;*.jar;*.zip;*.rar;*.tar;*.tar.gz;*.gz;"
    "*.z;*.tgz";
constexpr int kDefaultType = vro::tyZip;

} // namespace

// Controls must exist before layout and binding. A given archive prefills input and a ".ZIP"
// output matching the default type, and focus then goes to OK.
TARCConvForm::TARCConvForm(wxWindow* parent, TSettings& settings, const std::string& openArchive)
    : wxDialog(parent, wxID_ANY, "Archive Converter", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      settings_(settings), conversion_(*this) {
    BuildControls();
    LayoutControls();
    BindHandlers();
    if (!openArchive.empty()) {
        input_->ChangeValue(ToWx(openArchive));
        output_->ChangeValue(ToWx(WithConvertedExtension(openArchive, vro::tyZip)));
    }
    ShowRunning(false);
    (openArchive.empty() ? static_cast<wxWindow*>(input_) : ok_)->SetFocus();
    PlaceOverOwner(*this);
}

void TARCConvForm::BuildControls() {
    input_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(340), -1), 0,
                            wxDefaultValidator, names::kConvInput);
    output_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, names::kConvOutput);
    inputBrowse_ = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, names::kConvInputBrowse);
    outputBrowse_ = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize,
                                 wxBU_EXACTFIT, wxDefaultValidator, names::kConvOutputBrowse);
    const wxString dirModes[] = {"Don't save folder names...",
                                 "Save folder names, but separately..."};
    // The selected index is passed as the request's SaveDir.
    saveDirs_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, dirModes, 0,
                             wxDefaultValidator, names::kConvSaveDirs);
    saveDirs_->SetSelection(0);
    warningTitle_ = new wxStaticText(this, wxID_ANY, "!!! Warning !!!:");
    warningTitle_->SetForegroundColour(*wxRED);
    warningTitle_->SetFont(warningTitle_->GetFont().Bold());
    warning_ = new wxStaticText(
        this, wxID_ANY,
        "Currently you can only use options to not save path names from archive, or to save "
        "folder names but as they are separated (e.g. if you have dir1/ and dir1/dir2/ in your "
        "archive, then you will have dir1/ and dir2/ in converted archive).");
    const wxString types[kConverterTypeCount] = {"BlakHole (BH)", "Cabinet (CAB)", "Lzh (LHA)",
                                                 "Zip (ZIP)",     "Tar (TAR)",     "GZipTar (TGZ)"};
    outType_ = new wxRadioBox(this, wxID_ANY, " Output Archive type ", wxDefaultPosition,
                              wxDefaultSize, kConverterTypeCount, types, 3, wxRA_SPECIFY_COLS,
                              wxDefaultValidator, names::kConvOutType);
    // The default type must be a valid radio index, which keeps the prefilled ".ZIP" output
    // consistent with the selection.
    outType_->SetSelection(kDefaultType);
    const wxString methods[] = {"Create &New Archive", "&Add Files to Archive"};
    method_ = new wxRadioBox(this, wxID_ANY, " Method ", wxDefaultPosition, wxDefaultSize, 2,
                             methods, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, names::kConvMethod);
    integrity_ = new wxCheckBox(this, wxID_ANY, "Integrity C&heck", wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, names::kConvIntegrity);
    integrity_->SetValue(true);
    ok_ = new wxButton(this, wxID_OK, "&OK");
    cancel_ = new wxButton(this, wxID_CANCEL, "&Cancel");
    log_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, FromDIP(120)), 0, nullptr,
                         wxLB_SINGLE | wxLB_HSCROLL, wxDefaultValidator, names::kConvLog);
    fileProgress_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                wxGA_HORIZONTAL, wxDefaultValidator, names::kConvFileProgress);
    archiveProgress_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                   wxGA_HORIZONTAL, wxDefaultValidator, names::kConvArcProgress);
    status_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE, names::kConvStatus);
    status_->SetToolTip("Click when red to cancel operation");
}

void TARCConvForm::LayoutControls() {
    // Three columns: caption, edit and browse button; only the edit column grows with the dialog.
    auto* files = new wxFlexGridSizer(3, 6, 6);
    files->AddGrowableCol(1);
    const auto row = [&](const char* caption, wxWindow* edit, wxWindow* browse) {
        files->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL);
        files->Add(edit, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        if (browse)
            files->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
        else
            files->AddSpacer(0);
    };
    row("&Input file:", input_, inputBrowse_);
    row("&Output file:", output_, outputBrowse_);
    row("Store &dir names:", saveDirs_, nullptr);

    warning_->Wrap(FromDIP(460));
    auto* options = new wxBoxSizer(wxHORIZONTAL);
    options->Add(outType_, 1, wxEXPAND | wxRIGHT, 8);
    auto* methodColumn = new wxBoxSizer(wxVERTICAL);
    methodColumn->Add(method_, 0, wxEXPAND | wxBOTTOM, 6);
    methodColumn->Add(integrity_);
    options->Add(methodColumn);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(ok_);
    buttons->AddButton(cancel_);
    buttons->Realize();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(files, 0, wxEXPAND | wxALL, 10);
    top->Add(warningTitle_, 0, wxLEFT | wxRIGHT, 10);
    top->Add(warning_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(log_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(fileProgress_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(archiveProgress_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(status_, 0, wxEXPAND | wxALL, 10);
    // Sized while the gauges are still shown (ShowRunning(false) runs later), so the minimum size
    // leaves room for them.
    SetSizerAndFit(top);
    SetMinSize(GetSize());
}

void TARCConvForm::BindHandlers() {
    ok_->SetDefault();
    ok_->Bind(wxEVT_BUTTON, &TARCConvForm::OKButtClick, this);
    cancel_->Bind(wxEVT_BUTTON, &TARCConvForm::CancelButtClick, this);
    inputBrowse_->Bind(wxEVT_BUTTON, &TARCConvForm::InputBrowseClick, this);
    outputBrowse_->Bind(wxEVT_BUTTON, &TARCConvForm::OutputBrowseClick, this);
    outType_->Bind(wxEVT_RADIOBOX, &TARCConvForm::OutArcTypeClick, this);
    for (wxTextCtrl* edit : {input_, output_})
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); });
    // The status line doubles as a cancel control while it is red.
    status_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { conversion_.Cancel(); });
    // A running conversion is cancelled, not left behind by a closing window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // When idle the close proceeds normally; while running it is vetoed and the run cancelled,
        // so the window stays until Convert returns.
        if (!conversion_.Running()) return e.Skip();
        conversion_.Cancel();
        e.Veto();
    });
}

void TARCConvForm::UpdateOkButton(bool running) {
    // OK is enabled only when not running and both input and output hold text.
    ok_->Enable(!running && !input_->IsEmpty() && !output_->IsEmpty());
}

void TARCConvForm::InputBrowseClick(wxCommandEvent&) {
    wxFileDialog open(this, "Select existing archive...", ToWx(StartFolder(settings_)), "",
                      kArchiveFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (open.ShowModal() != wxID_OK) return;
    const std::string input = open.GetPath().utf8_string();
    input_->SetValue(ToWx(input));
    // Choosing an input replaces the output with the input path under the selected type's
    // extension.
    output_->SetValue(
        ToWx(WithConvertedExtension(input, vro::TOutArcType(outType_->GetSelection()))));
}

// The output keeps its file name in the folder chosen.
void TARCConvForm::OutputBrowseClick(wxCommandEvent&) {
    TSelDirForm chooser(this, settings_, "");
    if (chooser.ShowModal() != wxID_OK) return;
    // Only the folder changes; an empty output leaves just the chosen folder.
    const fs::path name = fs::path(output_->GetValue().utf8_string()).filename();
    output_->SetValue(ToWx((fs::path(chooser.Result()) / name).string()));
}

// A cabinet is never added to nor tested afterwards.
void TARCConvForm::OutArcTypeClick(wxCommandEvent&) {
    // The output extension follows the new type. A cabinet forces "create new" and disables the
    // method and integrity controls.
    const auto type = vro::TOutArcType(outType_->GetSelection());
    if (!output_->IsEmpty())
        output_->SetValue(ToWx(WithConvertedExtension(output_->GetValue().utf8_string(), type)));
    if (type == vro::tyCab) method_->SetSelection(vro::amCreateNew);
    method_->Enable(type != vro::tyCab);
    integrity_->Enable(type != vro::tyCab);
}

TConvertRequest TARCConvForm::Request() const {
    TConvertRequest r;
    r.Input = input_->GetValue().utf8_string();
    r.Output = output_->GetValue().utf8_string();
    r.OutType = vro::TOutArcType(outType_->GetSelection());
    r.Method = vro::TOutArcMethod(method_->GetSelection());
    // A disabled check, as for cabinets, never requests a test even if still ticked.
    r.IntegrityCheck = integrity_->IsEnabled() && integrity_->GetValue();
    r.SaveDir = saveDirs_->GetSelection();
    return r;
}

// While a conversion runs only Cancel (and the red status line) act; the
// progress bars show.
void TARCConvForm::ShowRunning(bool running) {
    for (wxWindow* w : {static_cast<wxWindow*>(input_), static_cast<wxWindow*>(output_),
                        static_cast<wxWindow*>(inputBrowse_), static_cast<wxWindow*>(outputBrowse_),
                        static_cast<wxWindow*>(saveDirs_), static_cast<wxWindow*>(outType_)})
        w->Enable(!running);
    // After a run the cabinet rule still holds, so method and integrity stay disabled for a
    // cabinet.
    const bool cabinet = outType_->GetSelection() == vro::tyCab;
    method_->Enable(!running && !cabinet);
    integrity_->Enable(!running && !cabinet);
    fileProgress_->Show(running);
    archiveProgress_->Show(running);
    fileProgress_->SetValue(0);
    archiveProgress_->SetValue(0);
    status_->SetBackgroundColour(running ? *wxRED
                                         : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    status_->SetForegroundColour(running ? *wxWHITE : GetForegroundColour());
    UpdateOkButton(running);
    // Showing or hiding the gauges changes the sizer, so the layout must be redone.
    Layout();
}

void TARCConvForm::OKButtClick(wxCommandEvent&) {
    // Guards against a second start while Convert is still on the stack, and against empty paths.
    if (conversion_.Running() || input_->IsEmpty() || output_->IsEmpty()) return;
    const TConvertRequest request = Request();
    log_->Clear();
    Status("");
    ShowRunning(true);
    // Blocks until the conversion ends; the host callbacks update the log, status and gauges
    // meanwhile.
    const TConvertOutcome outcome = conversion_.Run(request);
    ShowRunning(false);
    switch (outcome) {
    case TConvertOutcome::coConverted:
        Status(kDone);
        BrindleMessage(this, kConverted, wxOK | wxICON_INFORMATION);
        // Only success closes the dialog; a cancelled or failed run leaves it open with the
        // outcome in the status line.
        EndModal(wxID_OK);
        return;
    case TConvertOutcome::coCancelled: Status(kCanceled); return;
    case TConvertOutcome::coNotConverted: Status(kNotConverted); return;
    }
}

void TARCConvForm::CancelButtClick(wxCommandEvent&) {
    // While running the button cancels the work; otherwise it closes the dialog.
    if (conversion_.Running())
        conversion_.Cancel();
    else
        EndModal(wxID_CANCEL);
}

void TARCConvForm::Log(const std::string& line) {
    log_->Append(ToWx(line));
    // Scrolls so the newest line is visible.
    log_->SetFirstItem(int(log_->GetCount()) - 1);
}

void TARCConvForm::Status(const std::string& text) {
    status_->SetLabelText(ToWx(text));
}

void TARCConvForm::Progress(int byFile, int byArchive) {
    // Percentages are clamped to the gauges' 0 to 100 range.
    fileProgress_->SetValue(std::clamp(byFile, 0, 100));
    archiveProgress_->SetValue(std::clamp(byArchive, 0, 100));
}

void TARCConvForm::Message(const std::string& text) {
    BrindleMessage(this, text, wxOK | wxICON_ERROR);
}

bool TARCConvForm::Confirm(const std::string& question) {
    // Only an explicit Yes confirms; No or closing the box declines.
    return BrindleMessage(this, question, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

bool TARCConvForm::AskPassword(std::string& password) {
    return brindle::AskPassword(this, "Password", password);
}

bool TARCConvForm::AskVolume(const std::string& title, const std::string& prompt,
                             std::string& volume) {
    wxTextEntryDialog ask(this, ToWx(prompt), ToWx(title), ToWx(volume));
    // A cancelled prompt returns false and leaves volume unchanged.
    if (ask.ShowModal() != wxID_OK) return false;
    volume = ask.GetValue().utf8_string();
    return true;
}

} // namespace brindle
