// "Create Folder": makes a new folder below the Extract dialog's destination,
// creating every missing level, and hands the new path back.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace brindle {

class TNFolderForm2 : public wxDialog {
public:
    TNFolderForm2(wxWindow* parent, const std::string& currentFolder);
    // The folder made; empty when none was.
    const std::string& Created() const { return created_; }

private:
    void OkClick(wxCommandEvent&);
    std::string current_;
    std::string created_;
    wxTextCtrl* Edit1 = nullptr;
};

} // namespace brindle
