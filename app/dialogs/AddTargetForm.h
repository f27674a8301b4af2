// The controls that the file manager's "Add" dialog and the "Drag and Drop"
// dialog share: a summary of what is added (Label1), the target archive with
// "&New..." and "&Open...", the action, the compression, hidden files, folder
// information, disk spanning and "&Password...". The two dialogs differ in what
// they propose and in what New and Open do (the drag dialog opens the archive in
// the main window), so those two buttons are theirs.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "app/dialogs/AddUnit.h"

class wxChoice;
class wxCheckBox;
class wxTextCtrl;
class wxStaticText;
class wxSizer;

namespace brindle {

class TAddTargetForm : public wxDialog {
public:
    // The options chosen (Password included); Level from the compression box.
    TAddChoices Choices() const;
    const std::string& Target() const { return target_; }

protected:
    // withHelp: a "&Help" button that calls HelpClick.
    TAddTargetForm(wxWindow* parent, const wxString& caption, const char* name, bool withHelp);

    // Label1 and its hint; the target; the action, compression and spanning
    // proposed ("1400000" and "0" bytes in the spanning edits).
    void Propose(const std::string& summary, const std::string& target, int compression);
    void SetTarget(const std::string& archive);
    // The save dialog of "&New..." starting in folder: the name chosen, with
    // ".zip" added when it has no such extension; empty when cancelled.
    std::string AskNewName(const std::string& folder);
    // The question for a new name that exists already; true for Yes.
    bool OpenExistingInstead(const std::string& name);
    // The open dialog of "&Open..." starting in folder; empty when cancelled.
    std::string AskExistingName(const std::string& folder);

    virtual void NewClick() = 0;
    virtual void OpenClick() = 0;
    virtual void HelpClick() {}

    wxChoice* ComboBox2 = nullptr; // compression

private:
    void BuildControls(bool withHelp);
    wxSizer* BuildTargetGroup();
    wxSizer* BuildSpanningGroup();
    void PasswordClick(wxCommandEvent&);

    std::string target_;
    std::string password_;
    wxStaticText* Label1 = nullptr;
    wxTextCtrl* Edit1 = nullptr;
    wxChoice* ComboBox1 = nullptr;
    wxCheckBox* CheckBox2 = nullptr;
    wxCheckBox* CheckBox1 = nullptr;
    wxChoice* ComboBox3 = nullptr;
    wxTextCtrl* Edit971 = nullptr;
    wxTextCtrl* Edit972 = nullptr;
};

} // namespace brindle
