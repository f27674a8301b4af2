// The View dialog: how an entry taken out of the open archive is shown, with the
// program the desktop opens its type with, the internal text viewer, or a viewer
// program of the user's choice. The caption rule for the desktop's program is a
// plain function a test drives without a window.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "app/Settings.h"

class wxRadioButton;
class wxTextCtrl;

namespace brindle {

enum TViewMode : int32_t { vmAssociated = 0, vmInternal = 1, vmViewer = 2 };

// The program the desktop opens files with extension ext (".txt") with; empty
// when there is none.
std::string AssociatedProgram(const std::string& ext);
// The caption of the desktop-program choice: the program's path, or its last 12
// characters after "...", in brackets; no program for programs themselves.
std::string AssocCaption(const std::string& entryName, const std::string& program);

class TViewForm : public wxDialog {
public:
    // Reads and keeps "Viewer" and "Last view mode" in settings.
    TViewForm(wxWindow* parent, TSettings& settings, const std::string& entryName);

    TViewMode Mode() const { return TViewMode(settings_.LastViewMode); }

private:
    void BrowseClick(wxCommandEvent&);
    void ViewButtClick(wxCommandEvent&);

    TSettings& settings_;
    wxRadioButton* modes_[3] = {};
    wxTextCtrl* viewerPath_ = nullptr;
};

} // namespace brindle
