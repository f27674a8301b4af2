// "Select Buttons": which of the fourteen toolbar buttons the large toolbar shows.
// "&Close" keeps the ticks (ShowModal gives wxID_OK), "Ca&ncel" and Escape drop
// them; "&Reset" and the list's pop-up menu set the default or tick everything.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxCheckListBox;

namespace brindle {

class TSelButtForm : public wxDialog {
public:
    TSelButtForm(wxWindow* parent, const std::string& mask);

    // The ticks as a "Buttons" mask (nothing ticked gives the default mask).
    std::string Mask() const;

private:
    void ShowTicks(const std::string& mask);
    void ListContextMenu(wxContextMenuEvent&);

    wxCheckListBox* list_ = nullptr;
};

} // namespace brindle
