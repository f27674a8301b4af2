/*
 * Shows the toolbar buttons as a check list whose ticks are read from, and turned back into, a
 * "Buttons" mask string. Ticks are set only through ShowTicks: from the given mask at start, from
 * the default mask on Reset, or from all ones on Select All. Mask converts the ticks back into a
 * string.
 */
#include "app/dialogs/SelButtUnit.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "app/dialogs/ConfigurationLogic.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace {
// Ids above wxID_HIGHEST cannot clash with stock ids; idReset serves both the Reset button and the
// pop-up menu item.
enum { idReset = wxID_HIGHEST + 1, idSelectAll };
}

TSelButtForm::TSelButtForm(wxWindow* parent, const std::string& mask)
    : wxDialog(parent, wxID_ANY, "Select Buttons", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "TSelButtForm") {
    wxArrayString names;
    for (const std::string& name : ToolbarButtonNames())
        names.Add(ToWx(name));
    list_ = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, names, 0,
                               wxDefaultValidator, "CheckListBox1");
    auto* close = new wxButton(this, wxID_OK, "&Close");
    auto* reset = new wxButton(this, idReset, "&Reset", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ResetButton");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Ca&ncel");
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(close, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(reset, 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(cancel, 0, wxEXPAND);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(list_, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    close->SetDefault();
    ShowTicks(mask);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowTicks(kDefaultButtonMask); }, idReset);
    // This is bound a second time for wxEVT_MENU because the pop-up menu's Reset item sends a menu
    // event, not a button event.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowTicks(kDefaultButtonMask); }, idReset);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowTicks(std::string(list_->GetCount(), '1')); },
        idSelectAll);
    list_->Bind(wxEVT_CONTEXT_MENU, &TSelButtForm::ListContextMenu, this);
    PlaceOverOwner(*this);
}

void TSelButtForm::ShowTicks(const std::string& mask) {
    // Ticks go to rows by position, so ButtonTicks must yield them in the same order as
    // ToolbarButtonNames.
    const std::vector<bool> ticks = ButtonTicks(mask);
    for (unsigned i = 0; i < list_->GetCount(); ++i)
        list_->Check(i, ticks[i]);
}

void TSelButtForm::ListContextMenu(wxContextMenuEvent&) {
    wxMenu menu;
    menu.Append(idSelectAll, "Select &All");
    menu.Append(idReset, "&Reset");
    // The chosen item's event reaches the dialog's Bind calls made in the constructor.
    PopupMenu(&menu);
}

std::string TSelButtForm::Mask() const {
    std::vector<bool> ticks;
    for (unsigned i = 0; i < list_->GetCount(); ++i)
        ticks.push_back(list_->IsChecked(i));
    return ButtonMask(ticks);
}

} // namespace brindle
