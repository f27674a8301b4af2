// What every operation dialog does alike: placing itself over its owner wholly on
// the screen, and the program's message box.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class wxWindow;
class wxTopLevelWindow;
class wxDialog;
class wxButton;

namespace brindle {

wxString ToWx(const std::string& text);

// Centres the window over its owner (the screen when it has none), then moves it
// so that it lies wholly on the display.
void PlaceOverOwner(wxTopLevelWindow& window);

// A message box captioned "Brindle", centred over owner; "\r" in text breaks the
// line. Returns the button pressed (wxID_OK, wxID_YES...).
int BrindleMessage(wxWindow* owner, const std::string& text, long style);

// One line of a properties dialog: a right-aligned caption and a value label
// carrying the control name.
struct TPropertyRow {
    const char* Caption;
    const char* Name;
    std::string Value;
};
// Lays out the rows above a centred, focused, default "OK" button and places the
// dialog over its owner.
void BuildPropertyDialog(wxDialog& dialog, const std::vector<TPropertyRow>& rows);

// Lays out the body above a row of OK and Cancel buttons, fits the dialog to
// them and keeps that size as its least; returns the default OK button.
wxButton* LayOutAboveOkCancel(wxDialog& dialog, wxWindow* body, const wxString& okLabel,
                              const wxString& cancelLabel);

} // namespace brindle
