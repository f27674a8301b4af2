// The internal text viewer: an entry's text, read-only, in a window of its own
// beside the main window, with copying to the clipboard and a choice of font.
// Texts from DOS-era archives are in the OEM code page; TextForViewing turns any
// file's bytes into the text to show.
#pragma once

#include <wx/frame.h>

#include <string>

class wxTextCtrl;

namespace brindle {

// UTF-8 text as it is; anything else is read as OEM text. NUL bytes show as
// blanks, so a binary file shows what text it holds.
std::string TextForViewing(std::string bytes);

class TAsciview : public wxFrame {
public:
    // Shows file's text under the caption "View: " + entryName.
    TAsciview(wxWindow* parent, const std::string& entryName, const std::string& file);

private:
    void CopyButtClick(wxCommandEvent&);
    void FontButtClick(wxCommandEvent&);

    wxTextCtrl* viewPort_ = nullptr;
};

} // namespace brindle
