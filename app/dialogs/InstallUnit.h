// "Brindle Automatic Package Installation": offered when an archive holds a
// set-up program, it asks whether to unpack the archive and start the
// installation ("&Install") or simply keep the archive open ("&Open", Escape).
// Its check box is the "Automatic Package Installation" setting, stored back
// however the dialog closes. The Install command shows it before anything of a
// downloaded archive runs.
#pragma once

#include <wx/dialog.h>

#include "app/Settings.h"

class wxCheckBox;

namespace brindle {

// Whether opening an archive offers the installation on its own.
bool OffersInstallOnOpen(const TSettings& settings, bool installAvailable);

class TInstallForm : public wxDialog {
public:
    // ShowModal answers wxID_OK for "&Install", wxID_CANCEL for "&Open".
    TInstallForm(wxWindow* parent, TSettings& settings);

    void EndModal(int retCode) override;

private:
    TSettings& settings_;
    wxCheckBox* CheckBox1 = nullptr;
};

} // namespace brindle
