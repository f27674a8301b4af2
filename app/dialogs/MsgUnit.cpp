// The output window's layout: a two-way scrolling memo above a centred OK button.
#include "app/dialogs/MsgUnit.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace brindle {

// The window opens at 560 by 360 and can be resized down to 359 by 200.
TMsgForm::TMsgForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "View Last Output", wxDefaultPosition, wxSize(560, 360),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "TMsgForm") {
    SetMinSize(wxSize(359, 200));
    MessageMemo = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_DONTWRAP | wxHSCROLL, wxDefaultValidator,
                                 kMessageMemoName);
    // A fixed-width font keeps column-aligned output lined up.
    MessageMemo->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(MessageMemo, 1, wxEXPAND | wxALL, 6);
    sizer->Add(new wxButton(this, wxID_OK, "&OK"), 0, wxALIGN_CENTER | wxBOTTOM, 6);
    // SetSizer without Fit keeps the 560 by 360 starting size instead of shrinking to the
    // controls.
    SetSizer(sizer);
    // Escape ends the dialog as OK, so closing by key acts the same as the button.
    SetEscapeId(wxID_OK);
}

void TMsgForm::Clear() {
    MessageMemo->Clear();
}

void TMsgForm::AddLine(const std::string& line) {
    MessageMemo->AppendText(wxString::FromUTF8(line) + "\n");
    // Jumps to the end so the newest line stays in view.
    MessageMemo->ShowPosition(MessageMemo->GetLastPosition());
}

std::string TMsgForm::Text() const {
    return MessageMemo->GetValue().utf8_string();
}

} // namespace brindle
