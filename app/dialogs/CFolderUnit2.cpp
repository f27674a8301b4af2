// The Create Folder dialog's layout and its OK: the name is taken below the
// current folder (a leading "/" of the name does not make it absolute).
#include "app/dialogs/CFolderUnit2.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

namespace brindle {

// Layout and OK handling of the form. The name is later resolved against current_, the folder it
// was opened with.
TNFolderForm2::TNFolderForm2(wxWindow* parent, const std::string& currentFolder)
    : wxDialog(parent, wxID_ANY, "Create Folder", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TNFolderForm2"),
      current_(currentFolder) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Current folder:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(current_), wxDefaultPosition,
                               wxDefaultSize, wxST_ELLIPSIZE_START, "Label2"),
              1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Name:"), 0, wxALIGN_CENTER_VERTICAL);
    Edit1 = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(260, -1), 0,
                           wxDefaultValidator, "Edit1");
    grid->Add(Edit1, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    auto* note = new wxStaticText(this, wxID_ANY,
                                  "Note: You can create a folder automatically by typing the name "
                                  "in the \"Extract To\" filed of the \"Extract\" dialog box.");
    note->Wrap(FromDIP(360));
    sizer->Add(note, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
    // Bound on the dialog for the OK button's id. OkClick does not call Skip, so the dialog closes
    // only through its EndModal and stays open after an error.
    Bind(wxEVT_BUTTON, &TNFolderForm2::OkClick, this, wxID_OK);
    Edit1->SetFocus();
    CentreOnParent();
}

void TNFolderForm2::OkClick(wxCommandEvent&) {
    std::string name = Edit1->GetValue().utf8_string();
    // Leading slashes are stripped so the name stays below current_. Otherwise the path operator
    // would treat "/new" as absolute: with current "/tmp/x", "/new" would give "/new" instead of
    // "/tmp/x/new".
    while (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    // An empty name, or one made only of slashes, does nothing and leaves the dialog open.
    if (name.empty()) return;
    const std::filesystem::path made = std::filesystem::path(current_) / name;
    std::error_code ec;
    // Every missing level is made. A folder that already exists gives no error and passes the
    // check below, so typing its name returns it as created_.
    std::filesystem::create_directories(made, ec);
    if (ec || !std::filesystem::is_directory(made)) {
        wxMessageBox("Cannot create the folder " + wxString::FromUTF8(made.string()) + ".",
                     "Brindle", wxOK | wxICON_ERROR, this);
        return;
    }
    // created_ is set only here, so Created() stays empty on cancel.
    created_ = made.string();
    EndModal(wxID_OK);
}

} // namespace brindle
