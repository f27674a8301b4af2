// The output window: collects the lines of the last extraction, test or ZIP
// operation; "Vie&w Last Output..." shows it again. It lives as long as the main
// window so the lines stay until the next operation empties it.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace brindle {

inline constexpr const char* kMessageMemoName = "MessageMemo";

class TMsgForm : public wxDialog {
public:
    explicit TMsgForm(wxWindow* parent);

    void Clear();
    // Appends one line and scrolls to it.
    void AddLine(const std::string& line);
    std::string Text() const;

private:
    wxTextCtrl* MessageMemo = nullptr;
};

} // namespace brindle
