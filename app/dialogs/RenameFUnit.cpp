/*
 * Renames one archive entry from a dialog. CheckEntryRename compares the new name against every
 * other row and decides between clash, no change and rename. EntryRename turns the row into a
 * record of full stored names. The OK handler runs the injected renamer and edits the row's name
 * only when the renamer returns 0. The dialog holds a reference to the caller's rows, so those
 * rows must outlive it.
 */
#include "app/dialogs/RenameFUnit.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

TRenameCheck CheckEntryRename(const std::vector<tfile>& entries, size_t row,
                              const std::string& newName) {
    // The row's own name is skipped. Changing "a.txt" to "A.TXT" is therefore no clash, and the
    // exact comparison below turns it into a Rename.
    for (size_t i = 0; i < entries.size(); ++i)
        if (i != row && SameText(entries[i].Name, newName)) return TRenameCheck::Clash;
    return entries[row].Name == newName ? TRenameCheck::Unchanged : TRenameCheck::Rename;
}

TEntryRename EntryRename(const tfile& row, const std::string& newName) {
    // The row's Path is joined as it is to the old name and to the new name. For example, Path
    // "docs/" with "a.txt" renamed to "b.txt" gives "docs/a.txt" to "docs/b.txt", keeping the DOS
    // date-time.
    return {row.Path + row.Name, row.Path + newName, row.FileDate};
}

std::string TRenameFForm::ClashMessage(const std::string& name) {
    return "The file name " + name + " already exists.";
}

std::string TRenameFForm::FailureMessage(int32_t code) {
    return "Error " + std::to_string(code) + " occured in rename zip " + "specification(s)";
}

TRenameFForm::TRenameFForm(wxWindow* parent, std::vector<tfile>& entries, size_t row,
                           TEntryRenamer renamer)
    : wxDialog(parent, wxID_ANY, "Rename"), entries_(entries), row_(row),
      renamer_(std::move(renamer)) {
    fileName_ =
        new wxTextCtrl(this, wxID_ANY, ToWx(entries[row].Name), wxDefaultPosition,
                       wxSize(FromDIP(300), -1), 0, wxDefaultValidator, dialog_names::kFileName);
    auto* ok = new wxButton(this, wxID_OK, "&OK");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "File &name:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(fileName_, 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    ok->SetDefault();
    fileName_->SetFocus();
    fileName_->SelectAll();
    // An empty name cannot become an entry.
    ok->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!fileName_->IsEmpty()); });
    ok->Bind(wxEVT_BUTTON, &TRenameFForm::OKButtClick, this);
    PlaceOverOwner(*this);
}

void TRenameFForm::OKButtClick(wxCommandEvent&) {
    const std::string newName = fileName_->GetValue().utf8_string();
    switch (CheckEntryRename(entries_, row_, newName)) {
    case TRenameCheck::Clash:
        BrindleMessage(this, ClashMessage(newName), wxOK | wxICON_ERROR);
        // After a clash the dialog stays open so the name can be edited again.
        return;
    case TRenameCheck::Unchanged: break;
    case TRenameCheck::Rename:
        // The row keeps its old name when the archive did not change, so the view
        // never shows a name the archive does not hold.
        if (const int32_t code = renamer_({EntryRename(entries_[row_], newName)}); code != 0)
            BrindleMessage(this, FailureMessage(code), wxOK | wxICON_INFORMATION);
        else
            entries_[row_].Name = newName;
        break;
    }
    // An unchanged name and a failed rename also end with wxID_OK. The return code alone does not
    // tell whether the row changed.
    EndModal(wxID_OK);
}

} // namespace brindle
