/*
 * Builds the View dialog and the two helpers behind its first caption. AssociatedProgram asks
 * wxWidgets' MIME manager for the open command of an extension and keeps its first word;
 * AssocCaption turns that into the first radio caption. The dialog reads and writes the caller's
 * TSettings directly: every edit of the viewer field stores Viewer at once, and the View button
 * stores the checked radio as LastViewMode, which Mode() then returns.
 */
#include "app/dialogs/ViewUnit.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/mimetype.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace names = dialog_names;

std::string AssociatedProgram(const std::string& ext) {
    // Empty or a bare "." has no type to look up; substr(1) drops the dot, so ".txt" is looked up
    // as "txt".
    if (ext.size() < 2) return "";
    std::unique_ptr<wxFileType> type(
        wxTheMimeTypesManager->GetFileTypeFromExtension(ToWx(ext.substr(1))));
    wxString command;
    // A file name such as "x.txt" is passed so the type has a file to put into its open command.
    if (!type || !type->GetOpenCommand(&command, wxFileType::MessageParameters("x" + ext)))
        return "";
    // The command line's first word is the program.
    return command.BeforeFirst(' ').utf8_string();
}

std::string AssocCaption(const std::string& entryName, const std::string& program) {
    const std::string ext = Lower(std::filesystem::path(entryName).extension().string());
    if (program.empty() || ext == ".exe" || ext == ".com") return "&Associated program";
    // Up to 12 characters appear whole; "/usr/bin/gedit" (14 characters) keeps its last 12 and
    // becomes "[...sr/bin/gedit]".
    if (program.size() < 13) return "&Associated program [" + program + "]";
    return "&Associated program [..." + program.substr(program.size() - 12) + "]";
}

TViewForm::TViewForm(wxWindow* parent, TSettings& settings, const std::string& entryName)
    : wxDialog(parent, wxID_ANY, "View"), settings_(settings) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, " Using ");
    wxWindow* box = group->GetStaticBox();
    const std::string program =
        AssociatedProgram(std::filesystem::path(entryName).extension().string());
    const std::string captions[] = {AssocCaption(entryName, program), "&Internal ASCII text viewer",
                                    "&Viewer: "};
    for (int i = 0; i < 3; ++i)
        modes_[i] =
            new wxRadioButton(box, wxID_ANY, ToWx(captions[i]), wxDefaultPosition, wxDefaultSize,
                              i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, names::kViewModes[i]);
    viewerPath_ =
        new wxTextCtrl(box, wxID_ANY, ToWx(settings_.Viewer), wxDefaultPosition,
                       wxSize(FromDIP(220), -1), 0, wxDefaultValidator, names::kViewerPath);
    auto* browse = new wxButton(box, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, names::kViewerBrowse);
    auto* viewerRow = new wxBoxSizer(wxHORIZONTAL);
    viewerRow->Add(modes_[vmViewer], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    viewerRow->Add(viewerPath_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    viewerRow->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    group->Add(modes_[vmAssociated], 0, wxALL, 6);
    group->Add(modes_[vmInternal], 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    group->Add(viewerRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);

    auto* view = new wxButton(this, wxID_OK, "View");
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(view);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "&Cancel"));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(group, 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The clamp keeps a stored mode outside 0..2 from indexing past modes_; for example, 7 selects
    // Viewer and -1 selects Associated.
    modes_[std::clamp(settings_.LastViewMode, 0, 2)]->SetValue(true);
    view->SetDefault();
    view->Bind(wxEVT_BUTTON, &TViewForm::ViewButtClick, this);
    browse->Bind(wxEVT_BUTTON, &TViewForm::BrowseClick, this);
    // Typing a viewer chooses it.
    viewerPath_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        settings_.Viewer = viewerPath_->GetValue().utf8_string();
        modes_[vmViewer]->SetValue(true);
    });
    PlaceOverOwner(*this);
}

void TViewForm::BrowseClick(wxCommandEvent&) {
    wxFileDialog open(this, "Browse", "", "", "Programs|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // SetValue, unlike ChangeValue, sends wxEVT_TEXT, so the handler above stores the chosen path
    // and checks the Viewer radio.
    if (open.ShowModal() == wxID_OK) viewerPath_->SetValue(open.GetPath());
}

void TViewForm::ViewButtClick(wxCommandEvent&) {
    for (int i = 0; i < 3; ++i)
        if (modes_[i]->GetValue()) settings_.LastViewMode = i;
    // Cancel never reaches this, so LastViewMode keeps its previous value.
    EndModal(wxID_OK);
}

} // namespace brindle
