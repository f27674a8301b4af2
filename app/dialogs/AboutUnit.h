// "About Brindle": the logo, the version text, "OK", and buttons that open the
// FAQ, the acknowledgments and the program's home page from the help folder.
#pragma once

#include <wx/dialog.h>

namespace brindle {

inline constexpr const char* kVersionText = "Brindle 2000 v4.5 [beta 2] (10/29/1999)";

class TAboutForm : public wxDialog {
public:
    explicit TAboutForm(wxWindow* parent);

private:
    void OpenPage(const char* page);
};

} // namespace brindle
