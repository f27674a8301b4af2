// The general folder chooser: the caller sets the caption and the label, shows
// it, and reads Result(): the chosen folder (made, with every missing level, when
// it did not exist) or "-1" when the chooser was cancelled. The chosen folder
// enters the "SelDir" history the way Extract's destination enters its own.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "app/Settings.h"

class wxComboBox;
class wxGenericDirCtrl;
class wxButton;
class wxStaticText;
class wxTreeEvent;

namespace brindle {

inline constexpr const char* kNoFolderChosen = "-1";

// The folder offered first: the archive's folder plus its name up to the first
// ".", else the newest history entry.
std::string DefaultChooserFolder(const TSettings& settings, const std::string& archiveName);

class TSelDirForm : public wxDialog {
public:
    TSelDirForm(wxWindow* parent, TSettings& settings, const std::string& archiveName);

    void SetLabelText(const std::string& text);
    const std::string& Result() const { return result_; }

private:
    void OkClick(wxCommandEvent&);
    void NewFolderClick(wxCommandEvent&);
    void TreeSelChanged(wxTreeEvent&);
    void UpdateButtons();

    TSettings& settings_;
    std::string result_ = kNoFolderChosen;
    wxStaticText* label_ = nullptr;
    wxComboBox* destination_ = nullptr;
    wxGenericDirCtrl* tree_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* newFolder_ = nullptr;
};

} // namespace brindle
