/*
 * Collects the settings for encoding an archive as UU or XX text and runs the encoder. The dialog
 * fills a TUUEncodeRequest: the source is fixed, and the destination defaults to the source with a
 * ".uue" extension and follows the method choice. OK checks that the destination can be created
 * before closing. EncodeArchive then hands the request to vro::TUUEncode and reports the output
 * name and the last error message.
 */
#include "app/dialogs/UUEcodeUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>

#include "app/dialogs/DialogSupport.h"
#include "engine/write/vroUUEncode.h"

namespace brindle {

namespace fs = std::filesystem;

// Sizes are in KBytes per volume, with 0 meaning no spanning; the MB sizes are multiples of 1024
// rounded, so 1.2 MB is 1228.8, giving 1229.
const TVolumeSize kEncodeVolumeSizes[8] = {
    {"No spanning", 0}, {"100 kbytes", 100}, {"500 kbytes", 500}, {"1.0 MB", 1024},
    {"1.2 MB", 1229},   {"1.4 MB", 1434},    {"1.7 MB", 1741},    {"2.0 MB", 2048}};

std::string EncodedName(const std::string& path, bool xxEncode) {
    // Only the last extension is replaced: "dir/a.b.zip" becomes "dir/a.b.uue", and "a", which has
    // no extension, becomes "a.uue".
    return fs::path(path).replace_extension(xxEncode ? ".xxe" : ".uue").string();
}

bool CanCreateFile(const std::string& path) {
    std::error_code ec;
    // An existing file is opened for appending, which tests writing without truncating it. A new
    // file is created for the test and then removed, so the check leaves no file behind.
    if (fs::exists(path, ec)) return std::ofstream(path, std::ios::app).good();
    const bool created = std::ofstream(path, std::ios::binary).good();
    fs::remove(path, ec);
    return created;
}

bool EncodeArchive(const TUUEncodeRequest& request, std::string& outName, std::string& error) {
    vro::TUUEncode encoder;
    // Each error overwrites error, so the last message reported is the one returned.
    encoder.OnError = [&error](vro::TZipCommon&, const std::string&, const std::string& msg,
                               const std::string&, int32_t) { error = msg; };
    encoder.SetArchiveFile(request.Source);
    encoder.SetOutFilename(request.Destination);
    encoder.KBytesPerVolume = request.KBytesPerVolume;
    encoder.WriteTableToFile = request.WriteDecodeTable;
    encoder.SetCompressMethod(request.XXEncode ? vro::cmXXEncode : vro::cmUUEncode);
    const bool ok = encoder.Compress();
    // The name is read even on failure, so the caller can name the file it could not create.
    outName = encoder.OutFilename();
    return ok;
}

TUUEncodeForm::TUUEncodeForm(wxWindow* parent, const std::string& source)
    : wxDialog(parent, wxID_ANY, "UUEncode / XXEncode") {
    request_.Source = source;
    auto* sourceFile =
        new wxTextCtrl(this, wxID_ANY, ToWx(source), wxDefaultPosition, wxSize(FromDIP(320), -1), 0,
                       wxDefaultValidator, "SourceFile");
    // The source is shown for reference only and cannot be changed here.
    sourceFile->Disable();
    destFile_ = new wxTextCtrl(this, wxID_ANY, ToWx(EncodedName(source, false)), wxDefaultPosition,
                               wxDefaultSize, 0, wxDefaultValidator, "DestFile");
    auto* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, "Browse");
    const wxString methods[] = {"UUencode", "XXencode"};
    method_ = new wxRadioBox(this, wxID_ANY, " Encode Method ", wxDefaultPosition, wxDefaultSize, 2,
                             methods, 2, wxRA_SPECIFY_COLS, wxDefaultValidator, "RadioGroup1");
    spanningMode_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                 wxDefaultValidator, "SpanningMode");
    for (const TVolumeSize& v : kEncodeVolumeSizes)
        spanningMode_->Append(v.Caption);
    // Index 0, "No spanning", is the default.
    spanningMode_->SetSelection(0);
    decodeTable_ = new wxCheckBox(this, wxID_ANY, "Write Decode Table To File", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "CheckBox1");
    auto* ok = new wxButton(this, wxID_OK, "&OK", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "OKButt");
    auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "CancelButt");

    auto* destRow = new wxBoxSizer(wxHORIZONTAL);
    destRow->Add(destFile_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    destRow->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    auto* spanRow = new wxBoxSizer(wxHORIZONTAL);
    spanRow->Add(new wxStaticText(this, wxID_ANY, "S&panning size:"), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    spanRow->Add(spanningMode_, 1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(10);
    top->Add(new wxStaticText(this, wxID_ANY, "&Source file:"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(sourceFile, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    top->Add(new wxStaticText(this, wxID_ANY, "&Destination file:"), 0, wxLEFT | wxRIGHT | wxTOP,
             gap);
    top->Add(destRow, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    top->Add(method_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(spanRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(decodeTable_, 0, wxLEFT | wxRIGHT | wxTOP, gap);
    top->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(top);
    ok->SetDefault();
    ok->SetFocus();
    method_->Bind(wxEVT_RADIOBOX, &TUUEncodeForm::MethodClick, this);
    browse->Bind(wxEVT_BUTTON, &TUUEncodeForm::BrowseClick, this);
    // The handler is bound on the button, so OK closes only after OKButtClick has checked the
    // destination and filled the request.
    ok->Bind(wxEVT_BUTTON, &TUUEncodeForm::OKButtClick, this);
    PlaceOverOwner(*this);
}

void TUUEncodeForm::MethodClick(wxCommandEvent&) {
    // This works on the current text, so a typed name keeps its stem: "/tmp/x.uue" becomes
    // "/tmp/x.xxe" when XXencode is picked.
    destFile_->SetValue(
        ToWx(EncodedName(destFile_->GetValue().utf8_string(), method_->GetSelection() == 1)));
}

// The file name stays; only its folder is chosen.
void TUUEncodeForm::BrowseClick(wxCommandEvent&) {
    const fs::path dest = destFile_->GetValue().utf8_string();
    wxDirDialog folders(this, wxDirSelectorPromptStr, ToWx(dest.parent_path().string()),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (folders.ShowModal() != wxID_OK) return;
    // For example, "/old/a.uue" and a chosen "/tmp" give "/tmp/a.uue".
    destFile_->SetValue(
        ToWx((fs::path(folders.GetPath().utf8_string()) / dest.filename()).string()));
}

void TUUEncodeForm::OKButtClick(wxCommandEvent&) {
    request_.Destination = destFile_->GetValue().utf8_string();
    // The destination is checked first, so a refused destination keeps the dialog open with the
    // request unfinished.
    if (!CanCreateFile(request_.Destination)) {
        BrindleMessage(this, "Can't create file: " + request_.Destination, wxOK | wxICON_ERROR);
        return;
    }
    request_.XXEncode = method_->GetSelection() == 1;
    // The choice was filled from kEncodeVolumeSizes in order, so its index picks the matching
    // entry.
    request_.KBytesPerVolume = kEncodeVolumeSizes[spanningMode_->GetSelection()].KBytes;
    request_.WriteDecodeTable = decodeTable_->GetValue();
    EndModal(wxID_OK);
}

} // namespace brindle
