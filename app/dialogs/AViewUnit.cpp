/*
 * Shows an archive entry's file as read-only text in a floating frame. TextForViewing decides how
 * the bytes become text. The constructor reads the file, fills a fixed-width, non-wrapping text
 * control and wires OK, Escape, copy and font buttons. The two click handlers work only on that
 * control: one copies its text, the other changes its font.
 */
#include "app/dialogs/AViewUnit.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/font.h>
#include <wx/fontdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "platform/CodePage.h"

namespace brindle {

namespace names = dialog_names;

std::string TextForViewing(std::string bytes) {
    // NUL bytes are turned to blanks before the UTF-8 test, so the test and the display both see
    // the same bytes.
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    // wxString::FromUTF8 gives an empty string for invalid UTF-8. So a non-empty result means the
    // bytes are kept as they are, while "" for non-empty input sends them through the OEM
    // conversion. An empty file stays empty without any conversion.
    if (wxString::FromUTF8(bytes).empty() && !bytes.empty()) return platform::OemToAnsi(bytes);
    return bytes;
}

TAsciview::TAsciview(wxWindow* parent, const std::string& entryName, const std::string& file)
    : wxFrame(parent, wxID_ANY, ToWx("View: " + entryName), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "TAsciview") {
    auto* panel = new wxPanel(this);
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file at once. A file that cannot be opened gives no bytes, so the viewer
    // opens empty instead of failing.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    viewPort_ =
        new wxTextCtrl(panel, wxID_ANY, ToWx(TextForViewing(bytes)), wxDefaultPosition,
                       wxSize(FromDIP(560), FromDIP(360)),
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL | wxTE_DONTWRAP,
                       wxDefaultValidator, names::kViewPort);
    // Fixed width, so that text laid out in columns stays in them.
    viewPort_->SetFont(
        wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE).Bold()));
    auto* ok = new wxButton(panel, wxID_OK, "OK");
    auto* copy = new wxButton(panel, wxID_ANY, "&Clipboard Copy", wxDefaultPosition, wxDefaultSize,
                              0, wxDefaultValidator, names::kCopyButt);
    auto* font = new wxButton(panel, wxID_ANY, "&Font", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, names::kFontButt);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(copy, 0, wxRIGHT, 6);
    buttons->Add(font);
    buttons->AddStretchSpacer();
    buttons->Add(ok);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(viewPort_, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(top);
    auto* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frame);
    SetMinSize(FromDIP(wxSize(339, 200)));

    ok->SetDefault();
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    copy->Bind(wxEVT_BUTTON, &TAsciview::CopyButtClick, this);
    font->Bind(wxEVT_BUTTON, &TAsciview::FontButtClick, this);
    // Escape closes, as OK does.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            e.Skip();
    });
    PlaceOverOwner(*this);
    viewPort_->SetFocus();
}

// The selection, or the whole text when nothing is selected.
void TAsciview::CopyButtClick(wxCommandEvent&) {
    const wxString selected = viewPort_->GetStringSelection();
    // Copying needs the clipboard to open; if it cannot, the click does nothing.
    wxClipboardLocker open;
    if (!open) return;
    wxTheClipboard->SetData(
        new wxTextDataObject(selected.empty() ? viewPort_->GetValue() : selected));
    // Flush leaves the text on the clipboard after this program exits.
    wxTheClipboard->Flush();
}

void TAsciview::FontButtClick(wxCommandEvent&) {
    wxFontData data;
    data.SetInitialFont(viewPort_->GetFont());
    // The dialog starts from the current font; Cancel leaves the view unchanged.
    wxFontDialog choose(this, data);
    if (choose.ShowModal() != wxID_OK) return;
    viewPort_->SetFont(choose.GetFontData().GetChosenFont());
}

} // namespace brindle
