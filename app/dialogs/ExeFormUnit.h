// The "Brindle Self-Extractor" dialog: the choices for turning the open ZIP
// archive into a self-extracting program. OK hands them over; the build and its
// placing are ExeFormLogic's.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "app/dialogs/ExeFormLogic.h"

class wxCheckBox;
class wxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace brindle {

class TMainForm;

class TEXEForm : public wxDialog {
public:
    TEXEForm(wxWindow* parent, const std::string& archive);

    // What OK accepted (valid after wxID_OK).
    const TExeChoices& Choices() const { return choices_; }

private:
    void OKClick(wxCommandEvent&);
    void HelpClick(wxCommandEvent&);
    wxTextCtrl* AddEdit(wxSizer& column, const char* caption, const char* name,
                        const std::string& text, unsigned long maxLength);
    wxCheckBox* AddCheck(wxStaticBoxSizer& group, const char* caption, const char* name,
                         long style = 0);

    TExeChoices choices_;
    wxTextCtrl* archiveName_ = nullptr;
    wxTextCtrl* unZipTo_ = nullptr;
    wxTextCtrl* caption_ = nullptr;
    wxTextCtrl* commandLine_ = nullptr;
    wxCheckBox* overwrite_ = nullptr;
    wxCheckBox* showSuccess_ = nullptr;
    wxCheckBox* hideOverwrite_ = nullptr;
    wxCheckBox* autoRun_ = nullptr;
};

// "Ma&ke .EXE File...": the dialog over the open ZIP archive, the build, and the
// question whether to try the new program.
void RunMakeExeCommand(TMainForm& form);

} // namespace brindle
