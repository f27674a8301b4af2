/*
 * A folder chooser that pairs an editable history list with a directory tree. Picking in the tree
 * writes the path into the text, and every text change re-runs UpdateButtons. OK creates the typed
 * folder with any missing levels, and only then stores it as the result and in the SelDir history;
 * a cancelled or refused chooser leaves the result as kNoFolderChosen.
 */
#include "app/dialogs/SelFolderUnit.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <system_error>

#include "app/dialogs/CFolderUnit1.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/ExtractUnit.h"

namespace brindle {

namespace fs = std::filesystem;

std::string DefaultChooserFolder(const TSettings& settings, const std::string& archiveName) {
    if (archiveName.empty()) return settings.SelDir[0];
    const fs::path archive(archiveName);
    const std::string name = archive.filename().string();
    // For example, "/data/a.b.zip" gives "/data/a"; a name with no "." is kept whole, and ".zip"
    // gives "/data/" because the base is empty.
    return (archive.parent_path() / name.substr(0, name.find('.'))).string();
}

TSelDirForm::TSelDirForm(wxWindow* parent, TSettings& settings, const std::string& archiveName)
    : wxDialog(parent, wxID_ANY, "Select Folder", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "TSelDirForm"),
      settings_(settings) {
    label_ =
        new wxStaticText(this, wxID_ANY, "&Folder:", wxDefaultPosition, wxDefaultSize, 0, "Label1");
    destination_ = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, FromDIP(wxSize(320, -1)),
                                  0, nullptr, 0, wxDefaultValidator, "Destination");
    // Empty history slots are left out of the list.
    for (const std::string& folder : settings_.SelDir)
        if (!folder.empty()) destination_->Append(ToWx(folder));
    // ChangeValue sends no wxEVT_TEXT, so the buttons are brought up to date by the explicit
    // UpdateButtons call below.
    destination_->ChangeValue(ToWx(DefaultChooserFolder(settings_, archiveName)));
    tree_ = new wxGenericDirCtrl(this, wxID_ANY, "/", wxDefaultPosition, FromDIP(wxSize(320, 240)),
                                 wxDIRCTRL_DIR_ONLY, wxEmptyString, 0, "TreeView1");
    ok_ = new wxButton(this, wxID_OK);
    newFolder_ = new wxButton(this, wxID_ANY, "&New Folder...", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "NewFolder");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(newFolder_);
    buttons->AddStretchSpacer();
    buttons->Add(ok_, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(label_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(destination_, 0, wxEXPAND | wxALL, 10);
    top->Add(tree_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    ok_->SetDefault();
    // The handler is bound on the button itself, so the dialog's default OK handling does not
    // close it before the folder exists.
    ok_->Bind(wxEVT_BUTTON, &TSelDirForm::OkClick, this);
    newFolder_->Bind(wxEVT_BUTTON, &TSelDirForm::NewFolderClick, this);
    tree_->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, &TSelDirForm::TreeSelChanged, this);
    destination_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateButtons(); });
    destination_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    UpdateButtons();
    PlaceOverOwner(*this);
}

void TSelDirForm::SetLabelText(const std::string& text) {
    label_->SetLabel(ToWx(text));
    // Layout runs because the new label may need a different width.
    Layout();
}

void TSelDirForm::UpdateButtons() {
    const std::string folder = destination_->GetValue().utf8_string();
    std::error_code ec;
    // New Folder needs an existing parent; OK needs only some text, since OkClick makes the
    // missing levels.
    newFolder_->Enable(!folder.empty() && fs::is_directory(folder, ec));
    ok_->Enable(!folder.empty());
}

void TSelDirForm::TreeSelChanged(wxTreeEvent&) {
    const wxString path = tree_->GetPath();
    // An empty path means no real folder is selected, so the typed text is kept.
    if (!path.empty()) destination_->ChangeValue(path);
    UpdateButtons();
}

void TSelDirForm::OkClick(wxCommandEvent&) {
    const std::string folder = destination_->GetValue().utf8_string();
    std::error_code ec;
    // Errors are left to the check below, which catches both a failed create and a path that
    // already exists as a plain file.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        BrindleMessage(this, "Cannot create the folder " + folder + ".", wxOK | wxICON_ERROR);
        return;
    }
    // result_ changes only on success, so a refused OK leaves it at "-1".
    result_ = folder;
    PushDestinationHistory(settings_.SelDir, folder);
    EndModal(wxID_OK);
}

// The new folder is shown opened in the tree, selected and focused.
void TSelDirForm::NewFolderClick(wxCommandEvent&) {
    TNFolderForm1 dialog(this, destination_->GetValue().utf8_string());
    // An empty Created() means nothing was made, even if the dialog returned OK.
    if (dialog.ShowModal() != wxID_OK || dialog.Created().empty()) return;
    destination_->ChangeValue(ToWx(dialog.Created()));
    // The tree is rebuilt so the new folder exists in it before it is expanded and selected.
    tree_->ReCreateTree();
    tree_->ExpandPath(ToWx(dialog.Created()));
    tree_->SetPath(ToWx(dialog.Created()));
    tree_->GetTreeCtrl()->SetFocus();
    UpdateButtons();
}

} // namespace brindle
