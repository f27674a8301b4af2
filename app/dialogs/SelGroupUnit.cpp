// The file-group dialog's layout and the completion of a typed pattern.
#include "app/dialogs/SelGroupUnit.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace brindle {

// Only a leading or trailing "." is completed: ".txt" becomes "*.txt", "name." becomes "name.*",
// and a lone "." becomes "*.*" because it still ends in "." after the insert. Empty text stays
// empty and "a?c" is unchanged.
std::string GroupPattern(std::string typed) {
    if (typed.empty()) return typed;
    if (typed.front() == '.') typed.insert(typed.begin(), '*');
    if (typed.back() == '.') typed += '*';
    return typed;
}

TSelGroupForm::TSelGroupForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Select file group...", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TSelGroupForm") {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Enter file &group:"), 0, wxLEFT | wxTOP | wxRIGHT,
               10);
    // Pattern reads this field after the dialog closes.
    typee = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                           FromDIP(wxSize(240, -1)), 0, wxDefaultValidator, "typee");
    sizer->Add(typee, 0, wxEXPAND | wxALL, 10);
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(sizer);
    typee->SetFocus();
    CentreOnParent();
}

// The text is read as UTF-8 and completed with GroupPattern.
std::string TSelGroupForm::Pattern() const {
    return GroupPattern(typee->GetValue().utf8_string());
}

} // namespace brindle
