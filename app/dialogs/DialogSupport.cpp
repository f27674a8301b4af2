/*
 * Shared helpers for the operation dialogs: UTF-8 conversion to wxString, placing a top-level
 * window on screen, the captioned message box and two layout builders. Each builder installs the
 * dialog's top sizer and fits the dialog to it, so it is called once per dialog, after the body
 * controls exist.
 */
#include "app/dialogs/DialogSupport.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace brindle {

wxString ToWx(const std::string& text) {
    return wxString::FromUTF8(text);
}

void PlaceOverOwner(wxTopLevelWindow& window) {
    window.CentreOnParent();
    const int display = wxDisplay::GetFromWindow(&window);
    // A window on no known display is placed against display 0.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    wxRect r = window.GetRect();
    // The right edge is clamped first, then the left, so a window wider than the area lines up
    // with its left edge. With an area from 0 to 1919, a width of 400 and an x of 1700, x becomes
    // min(1700, 1520) = 1520.
    r.x = std::max(area.x, std::min(r.x, area.GetRight() - r.width + 1));
    r.y = std::max(area.y, std::min(r.y, area.GetBottom() - r.height + 1));
    window.Move(r.GetPosition());
}

int BrindleMessage(wxWindow* owner, const std::string& text, long style) {
    wxString shown = ToWx(text);
    // Each "\r" becomes "\n", so a "\r\n" pair shows as a blank line.
    shown.Replace("\r", "\n");
    wxMessageDialog box(owner, shown, "Brindle", style | wxCENTRE);
    const int answer = box.ShowModal();
    return answer;
}

void BuildPropertyDialog(wxDialog& dialog, const std::vector<TPropertyRow>& rows) {
    // Two columns (caption and value), with a 10-pixel gap across and a 6-pixel gap down.
    auto* grid = new wxFlexGridSizer(2, wxSize(10, 6));
    for (const TPropertyRow& row : rows) {
        grid->Add(new wxStaticText(&dialog, wxID_ANY, row.Caption), 0, wxALIGN_RIGHT);
        grid->Add(new wxStaticText(&dialog, wxID_ANY, ToWx(row.Value), wxDefaultPosition,
                                   wxDefaultSize, 0, row.Name));
    }
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 12);
    top->Add(ok, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    dialog.SetSizerAndFit(top);
    ok->SetDefault();
    ok->SetFocus();
    PlaceOverOwner(dialog);
}

wxButton* LayOutAboveOkCancel(wxDialog& dialog, wxWindow* body, const wxString& okLabel,
                              const wxString& cancelLabel) {
    auto* ok = new wxButton(&dialog, wxID_OK, okLabel);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(&dialog, wxID_CANCEL, cancelLabel));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dialog.SetSizerAndFit(top);
    dialog.SetMinSize(dialog.GetSize());
    ok->SetDefault();
    return ok;
}

} // namespace brindle
