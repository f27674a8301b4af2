/*
 * Builds the Delete dialog and the plain functions behind it. DeletePattern widens the typed mask,
 * DeleteSpecs filters the view's rows by the chosen mode into name specs, and SelectionDeletable
 * decides whether "Selected files" is offered. The dialog keeps a reference to the caller's row
 * list, so that list must outlive it. Pressing Delete turns the radio state and the typed text
 * into specs, and only a non-empty list closes the dialog with wxID_OK. Typing in the pattern box
 * switches the dialog to the pattern mode.
 */
#include "app/dialogs/DeleteUnit.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/NameMask.h"

namespace brindle {

namespace names = dialog_names;

// A dot at either end gets a wildcard beside it: ".txt" gives "*.txt" and "old." gives "old.*". A
// lone "." gets both, as "*." and then "*.*". Empty input stays empty, and the result is
// lower-cased for matching.
std::string DeletePattern(const std::string& typed) {
    std::string pattern = typed;
    if (!pattern.empty() && pattern.front() == '.') pattern.insert(0, "*");
    if (!pattern.empty() && pattern.back() == '.') pattern += '*';
    return Lower(pattern);
}

std::vector<std::string> DeleteSpecs(const std::vector<tfile>& entries, TDeleteMode mode,
                                     const std::string& pattern) {
    // The mask is built once, outside the loop. In MatchingFiles mode an empty mask matches no row
    // rather than every row.
    const std::string mask = DeletePattern(pattern);
    std::vector<std::string> specs;
    for (const tfile& e : entries) {
        if (e.IsParentRow()) continue;
        if (mode == TDeleteMode::SelectedFiles && !e.Selected) continue;
        if (mode == TDeleteMode::MatchingFiles && (mask.empty() || !NameMatches(mask, e.Name)))
            continue;
        // Path and Name are joined with nothing between them, so any separator has to end Path. In
        // EntireArchive mode every row except the parent row lands here, so an empty archive also
        // yields an empty list.
        specs.push_back(e.Path + e.Name + (e.IsFolderRow() ? "*.*" : ""));
    }
    return specs;
}

bool SelectionDeletable(const std::vector<tfile>& entries, long focusedRow) {
    const bool anySelected =
        std::any_of(entries.begin(), entries.end(), [](const tfile& e) { return e.Selected; });
    // A focusedRow of -1 (nothing focused) or one past the end counts as not on the parent row.
    // The bounds are checked before indexing.
    const bool focusOnParent = focusedRow >= 0 && size_t(focusedRow) < entries.size() &&
                               entries[size_t(focusedRow)].IsParentRow();
    return anySelected && !focusOnParent;
}

TDeleteForm::TDeleteForm(wxWindow* parent, const std::vector<tfile>& entries, long focusedRow)
    : wxDialog(parent, wxID_ANY, "Delete"), entries_(entries) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, " Files ");
    wxWindow* box = group->GetStaticBox();
    deleteEntire_ =
        new wxRadioButton(box, wxID_ANY, "&Entire archive", wxDefaultPosition, wxDefaultSize,
                          wxRB_GROUP, wxDefaultValidator, names::kDeleteEntire);
    selectedFiles_ = new wxRadioButton(box, wxID_ANY, "&Selected files", wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, names::kSelectedFiles);
    cFiles_ = new wxRadioButton(box, wxID_ANY, "&Files:", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, names::kCFiles);
    fileSpec_ = new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, names::kFileSpec);
    auto* filesRow = new wxBoxSizer(wxHORIZONTAL);
    filesRow->Add(cFiles_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    filesRow->Add(fileSpec_, 1, wxALIGN_CENTER_VERTICAL);
    group->Add(deleteEntire_, 0, wxALL, 4);
    group->Add(selectedFiles_, 0, wxALL, 4);
    group->Add(filesRow, 0, wxEXPAND | wxALL, 4);

    auto* deleteButt = new wxButton(this, wxID_OK, "Delete");
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(deleteButt, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, wxID_HELP, "&Help"), 0, wxEXPAND);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(group, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // The fitted size becomes the least size, so the dialog cannot be shrunk until the pattern box
    // is cut off.
    SetMinSize(GetSize());

    const bool selection = SelectionDeletable(entries, focusedRow);
    selectedFiles_->Enable(selection);
    (selection ? selectedFiles_ : deleteEntire_)->SetValue(true);
    deleteButt->SetDefault();
    deleteButt->SetFocus();

    deleteButt->Bind(wxEVT_BUTTON, &TDeleteForm::DeleteButtClick, this);
    fileSpec_->Bind(wxEVT_TEXT, &TDeleteForm::FileSpecChange, this);
    cFiles_->Bind(wxEVT_RADIOBUTTON, &TDeleteForm::CFilesClick, this);
    PlaceOverOwner(*this);
}

TDeleteMode TDeleteForm::Mode() const {
    if (selectedFiles_->GetValue()) return TDeleteMode::SelectedFiles;
    if (cFiles_->GetValue()) return TDeleteMode::MatchingFiles;
    return TDeleteMode::EntireArchive;
}

// Nothing to delete is said at once instead of handing the service an empty list.
void TDeleteForm::DeleteButtClick(wxCommandEvent&) {
    // The typed text is passed in every mode, but DeleteSpecs only uses it as a mask in
    // MatchingFiles mode.
    specs_ = DeleteSpecs(entries_, Mode(), fileSpec_->GetValue().utf8_string());
    if (specs_.empty()) {
        BrindleMessage(this, kNothingMatches, wxOK | wxICON_ERROR);
        return;
    }
    EndModal(wxID_OK);
}

void TDeleteForm::FileSpecChange(wxCommandEvent&) {
    // Any edit to the pattern checks "Files:", so the text just typed is what Delete will use.
    cFiles_->SetValue(true);
}

void TDeleteForm::CFilesClick(wxCommandEvent&) {
    fileSpec_->SetFocus();
}

} // namespace brindle
