/*
 * Builds the modal About dialog: a stock disk icon, the version text in bold and a row of four
 * buttons. The three page buttons each hand one file name from the help folder to OpenHelpPage,
 * with this dialog as owner. OK closes through its standard id alone and is also the default
 * button with the focus.
 */
#include "app/dialogs/AboutUnit.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/ShellCommands.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

TAboutForm::TAboutForm(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "About Brindle", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TAboutForm") {
    // The icon is asked for at 64 by 64 from the art provider, so it needs no image file of its
    // own.
    auto* logo = new wxStaticBitmap(
        this, wxID_ANY,
        wxArtProvider::GetBitmapBundle(wxART_HARDDISK, wxART_MESSAGE_BOX, wxSize(64, 64)));
    auto* version = new wxStaticText(this, wxID_ANY, kVersionText, wxDefaultPosition, wxDefaultSize,
                                     0, "VersionLabel");
    version->SetFont(version->GetFont().Bold());
    auto* ok = new wxButton(this, wxID_OK);
    auto* faqs = new wxButton(this, wxID_ANY, "&FAQs");
    auto* thanks = new wxButton(this, wxID_ANY, "&Acknowledgments");
    auto* site = new wxButton(this, wxID_ANY, "&Web Site");
    faqs->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenPage("faq.html"); });
    thanks->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenPage("acknowledgments.html"); });
    site->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OpenPage("index.html"); });
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(logo, 0, wxRIGHT, 16);
    head->Add(version, 0, wxALIGN_CENTER_VERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // OK comes first in the row. Each button has the same right gap, so the row stays evenly
    // spaced.
    for (wxButton* b : {ok, faqs, thanks, site})
        buttons->Add(b, 0, wxRIGHT, 6);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(head, 0, wxALL, 16);
    top->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    ok->SetDefault();
    ok->SetFocus();
    PlaceOverOwner(*this);
}

void TAboutForm::OpenPage(const char* page) {
    OpenHelpPage(this, page);
}

} // namespace brindle
