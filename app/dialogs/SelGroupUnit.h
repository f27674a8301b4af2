// "Select file group...": a pattern that selects the matching rows of a file list
// in addition to those already selected.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace brindle {

class TSelGroupForm : public wxDialog {
public:
    explicit TSelGroupForm(wxWindow* parent);
    // The pattern as entered, with ".txt" read as "*.txt" and "name." as "name.*".
    std::string Pattern() const;

private:
    wxTextCtrl* typee = nullptr;
};

// The completed pattern for a typed group.
std::string GroupPattern(std::string typed);

} // namespace brindle
