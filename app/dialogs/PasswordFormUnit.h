// "Password": one masked entry with OK and Cancel. The Add dialog asks for a new
// password with it (twice), the main window for the password of an archive that
// needs one. Escape, Cancel and an empty entry all give no password.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace brindle {

inline constexpr const char* kPasswordEditName = "Password";

class TPasswordForm : public wxDialog {
public:
    explicit TPasswordForm(wxWindow* parent, const wxString& caption = "Password");
    std::string Entered() const;

private:
    wxTextCtrl* Password = nullptr;
};

// Shows the form; false when no password was given (Cancel or empty).
bool AskPassword(wxWindow* parent, const wxString& caption, std::string& password);

} // namespace brindle
