// "Configuration": every setting of the program on six pages (View, Toolbar,
// Folders, Program Locations, Miscellaneous, File Formats). The dialog edits a
// copy; Store writes the controls back into the settings when the user chose OK.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "app/Settings.h"

class wxCheckBox;
class wxRadioBox;
class wxTextCtrl;
class wxButton;
class wxNotebook;
class wxPanel;
class wxSizer;

namespace brindle {

class TConfigurationForm : public wxDialog {
public:
    TConfigurationForm(wxWindow* parent, const TSettings& settings);

    // The controls into their settings (folders with a final separator).
    void Store(TSettings& settings) const;

private:
    struct TCheck {
        wxCheckBox* Box;
        int32_t TSettings::*Setting;
        bool Inverted;
    };

    wxPanel* BuildViewPage(wxNotebook* book);
    wxPanel* BuildToolbarPage(wxNotebook* book);
    wxPanel* BuildFoldersPage(wxNotebook* book);
    wxPanel* BuildLocationsPage(wxNotebook* book);
    wxPanel* BuildMiscPage(wxNotebook* book);
    wxPanel* BuildFormatsPage(wxNotebook* book);
    wxCheckBox* AddCheck(wxWindow* page, wxSizer* sizer, const char* name, const char* caption,
                         int32_t TSettings::*setting, bool inverted = false);
    wxRadioBox* AddRadio(wxWindow* page, wxSizer* sizer, const char* name, const char* caption,
                         const std::vector<const char*>& items, int selection);
    // An edit with a "..." button after it; browse runs when the button is pressed.
    wxTextCtrl* AddBrowseRow(wxWindow* page, wxSizer* sizer, const char* name,
                             const std::string& value, void (TConfigurationForm::*browse)());
    // The folder browser captioned caption, starting at the edit's folder; the
    // chosen folder goes into the edit. False when it was cancelled.
    bool BrowseFolder(wxTextCtrl* edit, const char* caption);

    void UpdateDependentControls();
    void BrowseTemp();
    void BrowseCheckout();
    void BrowseStartup();
    void BrowseAddFolder();
    void BrowseViewer();
    void BrowseScanner();
    void SelectButtonsClick(wxCommandEvent&);
    void HelpClick(wxCommandEvent&);

    TSettings settings_; // the values the dialog started from, and the button mask
    std::vector<TCheck> checks_;
    wxRadioBox* viewStyle_ = nullptr;
    wxRadioBox* displayStyle_ = nullptr;
    wxRadioBox* align_ = nullptr;
    wxRadioBox* startup_ = nullptr;
    wxRadioBox* addFolder_ = nullptr;
    wxRadioBox* extractFolder_ = nullptr;
    wxCheckBox* viewFolders_ = nullptr;
    wxCheckBox* largeButtons_ = nullptr;
    wxButton* selectButtons_ = nullptr;
    wxTextCtrl* temp_ = nullptr;
    wxTextCtrl* checkout_ = nullptr;
    wxTextCtrl* startupFolder_ = nullptr;
    wxTextCtrl* addFromFolder_ = nullptr;
    wxTextCtrl* viewer_ = nullptr;
    wxTextCtrl* scanProgram_ = nullptr;
    wxTextCtrl* scanParams_ = nullptr;
    std::vector<wxCheckBox*> formats_;
};

} // namespace brindle
