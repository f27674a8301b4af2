// The password form's layout and the one-call prompt over it.
#include "app/dialogs/PasswordFormUnit.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace brindle {

TPasswordForm::TPasswordForm(wxWindow* parent, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "TPasswordForm") {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "&Password:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             8);
    Password =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(220, -1)),
                       wxTE_PASSWORD, wxDefaultValidator, kPasswordEditName);
    // Typing is capped at 255 characters.
    Password->SetMaxLength(255);
    row->Add(Password, 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
    // Focus goes to the entry so the user can type at once.
    Password->SetFocus();
    CentreOnParent();
}

std::string TPasswordForm::Entered() const {
    return Password->GetValue().utf8_string();
}

bool AskPassword(wxWindow* parent, const wxString& caption, std::string& password) {
    TPasswordForm form(parent, caption);
    // The password is cleared first, so a cancelled form leaves it empty.
    password.clear();
    if (form.ShowModal() != wxID_OK) return false;
    password = form.Entered();
    // OK with an empty entry also returns false, the same as Cancel.
    return !password.empty();
}

} // namespace brindle
