// The association question ("Brindle") and the start-up check around it: when
// the flagged archive kinds do not open with Brindle and the user has not turned
// the question off, it is asked; "&Yes" makes Brindle their default program.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "app/Settings.h"

class wxCheckBox;

namespace brindle {

class TShellIntegration;

class TAssociateForm : public wxDialog {
public:
    TAssociateForm(wxWindow* parent, TSettings& settings);

private:
    void Answer(bool associate);

    TSettings& settings_;
    wxCheckBox* neverDisplay_ = nullptr;
};

// The check made once a run: asks when the kinds are not associated, the
// question is on ("Check for Zip association" 0) and the program was started
// without a switch first; then associates (with the "New" ZIP template) when
// "Associate with Zip files" is 1.
// False when associating was attempted and failed.
bool CheckAssociation(wxWindow* owner, TSettings& settings, TShellIntegration& shell,
                      const std::vector<std::string>& params);

} // namespace brindle
