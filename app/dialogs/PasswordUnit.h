// The password prompt of the ZIP service: a caption, one line of prompt, a
// masked entry of at most 80 characters, OK and Cancel. The service asks for it
// through its password hook, which InstallPasswordDialog points here.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxStaticText;
class wxTextCtrl;

// Control names, for tests and screen readers.
inline constexpr const char* kPasswordPromptName = "PasswordPrompt";
inline constexpr const char* kPasswordEditName = "PasswordEdit";

class TPasswordDlg : public wxDialog {
public:
    TPasswordDlg(wxWindow* parent, const std::string& title, const std::string& prompt);

    // The text typed (UTF-8).
    std::string Entry() const;

    static constexpr unsigned kMaxLength = 80;

private:
    wxStaticText* prompt_;
    wxTextCtrl* edit_;
};

// Makes the ZIP service show TPasswordDlg, centred on the screen, for every prompt.
void InstallPasswordDialog();
