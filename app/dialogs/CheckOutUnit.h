// "CheckOut": the whole archive is extracted into a folder and a program group
// is built for it, here a menu folder of desktop launchers under
// $XDG_DATA_HOME/applications, one launcher per program or document. When the
// archive closes, the user may have the folder and the group removed again.
// Because that removal takes the folders whole, the checkout folder must be new
// or empty, and the group folder carries a prefix of ours, so nothing the user
// had there is ever taken away. The proposal, the launchers and the removal are
// plain functions tested without a window.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Settings.h"

class wxCheckBox;
class wxTextCtrl;

namespace brindle {

class TMainForm;

struct TCheckOutChoice {
    std::string Folder;    // where everything is extracted
    std::string GroupName; // the program group's name
    int32_t MaxIcons = 50; // 0: none with DocOnly, no limit without
    bool DocOnly = true;   // launchers for programs and documents only
};

// "Checkout base folder" with a trailing "/"; the home folder when it is unset.
std::string CheckOutBaseFolder(const TSettings& settings);
// Folder: the base folder + the archive's name without its last extension; the
// group takes that name.
TCheckOutChoice ProposeCheckOut(const TSettings& settings, const std::string& archive);
// Why the choice cannot be used (a box text), empty when it can.
std::string CheckOutRefusal(const TCheckOutChoice& choice);
// The menu folder of a group: ApplicationsFolder()/brindle-checkout-NAME, the
// name's "/" and control characters made "_".
std::string ProgramGroupFolder(const std::string& groupName);
// Programs and documents: ".hlp", ".exe", ".com", ".txt", ".doc", ".wri" and
// files the owner may execute.
bool IsProgramOrDocument(const std::string& file);
// Writes a launcher in groupFolder for each file below folder, in name order, as
// the choice limits them; an existing launcher is left as it is. The number of
// launchers the group holds for the files.
int32_t MakeLaunchers(const TCheckOutChoice& choice, const std::string& groupFolder);

// What the window keeps of a checkout until the archive closes.
struct TCheckOutRecord {
    std::string Folder, GroupFolder;
    bool Active() const { return !Folder.empty(); }
};
// The close question ("You were using checkout feature..."): Yes removes the
// folder and the group, No keeps them; the record is forgotten either way.
void OfferCheckOutRemoval(TMainForm& form, TCheckOutRecord& record);

class TCheckOut : public wxDialog {
public:
    TCheckOut(wxWindow* parent, const TSettings& settings, const std::string& archive);
    TCheckOutChoice Choice() const;

private:
    void OKClick(wxCommandEvent&);

    wxTextCtrl* FolderName = nullptr;
    wxTextCtrl* GroupName = nullptr;
    wxTextCtrl* MaxIcons = nullptr;
    wxCheckBox* DocOnly = nullptr;
};

// "&Checkout...": the dialog, the extraction with the window's progress and the
// launchers; the group folder is then shown in the file manager.
void RunCheckOutCommand(TMainForm& form);

} // namespace brindle
