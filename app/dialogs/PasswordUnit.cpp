/*
 * Builds the ZIP service's password dialog and registers it as the service's prompt. The
 * constructor sets a bold font on the dialog before making any children, so GetCharWidth measures
 * the bold font when it sizes the wrap and the entry. The button labels come from the service's
 * string table. InstallPasswordDialog's hook builds a new dialog with no parent for each prompt
 * and writes the entry only on OK.
 */
#include "app/dialogs/PasswordUnit.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zipservice/MarlinMessages.h"
#include "zipservice/PasswordHook.h"

namespace {

// The prompt line is wide enough for "Wrong password, please re-enter for " and a
// short name at any font size; longer names wrap instead of being cut.
constexpr int kPromptWidthChars = 48;

wxString Utf8(const std::string& s) {
    return wxString::FromUTF8(s);
}

} // namespace

TPasswordDlg::TPasswordDlg(wxWindow* parent, const std::string& title, const std::string& prompt)
    : wxDialog(parent, wxID_ANY, Utf8(title)) {
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.MakeBold();
    SetFont(bold);

    prompt_ = new wxStaticText(this, wxID_ANY, Utf8(prompt), wxDefaultPosition, wxDefaultSize, 0,
                               kPasswordPromptName);
    // The prompt wraps at 48 characters of the bold font instead of being cut off.
    prompt_->Wrap(GetCharWidth() * kPromptWidthChars);
    edit_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_PASSWORD, wxDefaultValidator, kPasswordEditName);
    edit_->SetMaxLength(kMaxLength);
    // The entry is at least as wide as the prompt's wrap width, so the two line up.
    edit_->SetMinSize(wxSize(GetCharWidth() * kPromptWidthChars, -1));

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, Utf8(zipservice::LoadZipStr(10152)));
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, Utf8(zipservice::LoadZipStr(10153))));
    buttons->Realize();

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(prompt_, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP, 20));
    column->Add(edit_, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, 20));
    column->Add(buttons, wxSizerFlags().Expand().Border(wxALL, 12));
    SetSizerAndFit(column);
    edit_->SetFocus();
    CentreOnScreen();
}

std::string TPasswordDlg::Entry() const {
    return edit_->GetValue().utf8_string();
}

void InstallPasswordDialog() {
    zipservice::SetPasswordDialogHook(
        [](const std::string& title, const std::string& prompt, std::string& entry) {
            TPasswordDlg dialog(nullptr, title, prompt);
            // On Cancel or Escape the entry is left untouched and false is returned. Unlike
            // AskPassword, an empty entry accepted with OK still returns true.
            if (dialog.ShowModal() != wxID_OK) return false;
            entry = dialog.Entry();
            return true;
        });
}
