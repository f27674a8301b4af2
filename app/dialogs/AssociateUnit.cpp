/*
 * Asks once whether the program should be associated with ZIP files and acts on the answer.
 * TAssociateForm records the answer in the shared TSettings before it closes. CheckAssociation
 * shows the form only when needed, then reads the same settings to decide whether to call the
 * shell integration. The settings object is the only channel between the two.
 */
#include "app/dialogs/AssociateUnit.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/ShellIntegration.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace {
constexpr const char* kQuestion =
    "For full access to Brindle's shell interface, Brindle must be properly asociated with Zip "
    "files. However, Brindle is not currently associated with Zip files.\n\n\n"
    "Associate Brindle with Zip files now?";
// Width, in device-independent pixels, at which the question text wraps.
constexpr int kTextWidth = 380;
} // namespace

TAssociateForm::TAssociateForm(wxWindow* parent, TSettings& settings)
    : wxDialog(parent, wxID_ANY, "Brindle", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TAssociateForm"),
      settings_(settings) {
    auto* text = new wxStaticText(this, wxID_ANY, kQuestion);
    text->Wrap(FromDIP(kTextWidth));
    neverDisplay_ = new wxCheckBox(this, wxID_ANY, "Never display this message", wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "CNeverDisplay");
    // The box starts checked when the setting is nonzero. CheckAssociation shows the form only
    // when the setting is 0, so from there it starts unchecked.
    neverDisplay_->SetValue(settings_.CheckForZipAssociation != 0);
    auto* yes = new wxButton(this, wxID_YES, "&Yes");
    auto* no = new wxButton(this, wxID_NO, "&No");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(yes, 0, wxRIGHT, 6);
    buttons->Add(no);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(text, 0, wxALL, 12);
    top->Add(neverDisplay_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    top->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    // Escape acts like the "&No" button, so pressing it also goes through Answer(false) and saves
    // the box's state.
    SetEscapeId(wxID_NO);
    yes->SetDefault();
    yes->SetFocus();
    yes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Answer(true); });
    no->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Answer(false); });
    PlaceOverOwner(*this);
}

// Both settings are written before EndModal, so CheckAssociation can read them as soon as
// ShowModal returns.
void TAssociateForm::Answer(bool associate) {
    settings_.AssociateWithZip = associate ? 1 : 0;
    settings_.CheckForZipAssociation = neverDisplay_->GetValue() ? 1 : 0;
    EndModal(associate ? wxID_YES : wxID_NO);
}

bool CheckAssociation(wxWindow* owner, TSettings& settings, TShellIntegration& shell,
                      const std::vector<std::string>& params) {
    const std::string& flags = settings.AssociatedArchives;
    if (shell.IsAssociated(flags)) return true;
    // A run counts as plain when it has no parameters or its first parameter does not begin with
    // '-'. For example, {"a.zip"} is plain and {"-x", "a.zip"} is not.
    const bool startedPlainly = params.empty() || params[0].rfind('-', 0) != 0;
    // When the question is skipped, an AssociateWithZip of 1 stored earlier still leads to
    // associating below.
    if (settings.CheckForZipAssociation == 0 && startedPlainly) {
        TAssociateForm question(owner, settings);
        question.ShowModal();
    }
    // The "New" template comes with the association, as the ZIP kind's own.
    return settings.AssociateWithZip != 1 || (shell.Associate(flags) && shell.InstallTemplate());
}

} // namespace brindle
