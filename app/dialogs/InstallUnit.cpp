/*
 * Builds the automatic-installation question and keeps the "Automatic Package Installation"
 * setting in step with its check box. The constructor reads the setting into the box, lays out the
 * logo, text and buttons, and makes a click on the logo post the home-page command to the parent.
 * EndModal writes the box back before the dialog closes. OffersInstallOnOpen is a separate test
 * that decides whether opening an archive raises the dialog at all.
 */
#include "app/dialogs/InstallUnit.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/MainIds.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace {

constexpr const char* kInstallInfo =
    "Because this archive has SETUP.EXE \nor INSTALL.EXE  in  central  directory, \nBrindle can  "
    "automatically unpack the \narchive and  start the installation...\n\n\nClick on [Install] "
    "to proceed to installation or click [Open] to simply open the archive.";

} // namespace

bool OffersInstallOnOpen(const TSettings& settings, bool installAvailable) {
    // Only a stored 1 counts as on. A 0, or any other value, offers nothing even when the archive
    // has a set-up program.
    return installAvailable && settings.AutomaticPackageInstallation == 1;
}

TInstallForm::TInstallForm(wxWindow* parent, TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Brindle Automatic Package Installation", wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "TInstallForm"),
      settings_(settings) {
    auto* logo = new wxStaticBitmap(
        this, wxID_ANY,
        wxArtProvider::GetBitmapBundle(wxART_EXECUTABLE_FILE, wxART_MESSAGE_BOX, wxSize(48, 48)),
        wxDefaultPosition, wxDefaultSize, 0, "Logo");
    auto* info = new wxStaticText(this, wxID_ANY, kInstallInfo, wxDefaultPosition, wxDefaultSize, 0,
                                  "InstallInfo");
    // The text breaks its own lines; only the last paragraph needs wrapping, at a
    // width that grows with the font.
    info->Wrap(info->GetCharWidth() * 48);
    CheckBox1 =
        new wxCheckBox(this, wxID_ANY, "Show this form when archive can be installed",
                       wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "CheckBox1");
    // The box starts ticked only when the setting is exactly 1.
    CheckBox1->SetValue(settings_.AutomaticPackageInstallation == 1);
    auto* install = new wxButton(this, wxID_OK, "&Install", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "InstallButt");
    auto* open = new wxButton(this, wxID_CANCEL, "&Open", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "OpenButt");

    const int gap = FromDIP(12);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(logo, 0, wxRIGHT, gap);
    body->Add(info, 1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(CheckBox1, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    buttons->Add(install, 0, wxRIGHT, FromDIP(6));
    buttons->Add(open);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, gap);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    // This runs after the text has been wrapped, so the dialog is sized to the wrapped lines and
    // not to the unbroken last paragraph.
    SetSizerAndFit(top);
    install->SetDefault();
    install->SetFocus();
    // The logo leads to the program's home page, as the Help menu's item does.
    logo->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        if (wxWindow* owner = GetParent()) {
            wxCommandEvent home(wxEVT_MENU, idHomePage);
            // The event is queued, not processed at once, so the parent handles idHomePage after
            // this mouse handler returns.
            owner->GetEventHandler()->AddPendingEvent(home);
        }
    });
    PlaceOverOwner(*this);
}

void TInstallForm::EndModal(int retCode) {
    // The box maps back to 1 or 0 only. A setting that held any other value comes out as 0 or 1
    // after the dialog has been shown.
    settings_.AutomaticPackageInstallation = CheckBox1->GetValue() ? 1 : 0;
    wxDialog::EndModal(retCode);
}

} // namespace brindle
