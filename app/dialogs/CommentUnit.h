// The archive comment: shown read-only, or editable when the caller allows it
// (ZIP archives), with "&Clear", "&Insert from file" and "&Font". The caller fills
// the text before showing the dialog and reads it back afterwards.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;
class wxButton;

namespace brindle {

// A ZIP comment holds at most this many characters.
inline constexpr size_t kMaxCommentLength = 4096;

// The lines of a text file as the comment takes them: line ends made "\n", cut to
// kMaxCommentLength characters. Throws std::runtime_error when it cannot be read.
std::string ReadCommentFile(const std::string& path);

class TCommentForm : public wxDialog {
public:
    // folder: where "&Insert from file" starts (the archive's folder).
    TCommentForm(wxWindow* parent, const std::string& folder);

    void SetComment(const std::string& text, bool editable);
    std::string Comment() const;

private:
    void CommentTextChange(wxCommandEvent&);
    void ClearClick(wxCommandEvent&);
    void InsertClick(wxCommandEvent&);
    void FontClick(wxCommandEvent&);

    std::string folder_;
    wxTextCtrl* commentText_ = nullptr;
    wxButton* clear_ = nullptr;
    wxButton* insert_ = nullptr;
};

} // namespace brindle
