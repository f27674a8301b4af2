/*
 * Implements the comment dialog: a multi-line edit that SetComment makes read-only or editable,
 * and ReadCommentFile, which "&Insert from file" uses to replace the text with a file's contents.
 * Clear and Insert are enabled only while the text is editable, so a read-only comment cannot be
 * changed through them. Typed text is kept to kMaxCommentLength characters by CommentTextChange,
 * while inserted text has already been cut by ReadCommentFile. The caller reads the result with
 * Comment once the dialog has closed.
 */
#include "app/dialogs/CommentUnit.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

namespace names = dialog_names;

namespace {
// Minimum client size in pixels; the constructor keeps the fitted size when it is larger.
constexpr int kMinWidth = 359, kMinHeight = 200;
}

// The file is read as raw bytes, so no line-end translation happens before the loop below; the
// thrown message is what InsertClick shows in its error box.
std::string ReadCommentFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("The file " + path + " could not be read.");
    std::ostringstream raw;
    raw << in.rdbuf();
    std::string text;
    for (char c : raw.str()) {
        // Dropping every '\r' turns "a\r\nb" into "a\nb"; a lone '\r' disappears without becoming
        // a line end.
        if (c == '\r') continue;
        text += c;
    }
    if (text.size() > kMaxCommentLength) {
        // Cut before a character, never inside one.
        size_t cut = kMaxCommentLength;
        // Bytes of the form 10xxxxxx continue a UTF-8 character: if the byte at index 4096 is one,
        // cut steps back to that character's lead byte and the whole character is dropped; an
        // ASCII byte there gives a cut at exactly 4096.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

TCommentForm::TCommentForm(wxWindow* parent, const std::string& folder)
    : wxDialog(parent, wxID_ANY, "Comment", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      folder_(folder) {
    // Starts read-only; SetComment decides whether it may be edited.
    commentText_ =
        new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(420), FromDIP(220)),
                       wxTE_MULTILINE | wxTE_RICH2 | wxVSCROLL | wxTE_READONLY, wxDefaultValidator,
                       names::kCommentText);
    auto* close = new wxButton(this, wxID_OK, "C&lose");
    clear_ = new wxButton(this, wxID_ANY, "&Clear", wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, names::kClearButt);
    insert_ = new wxButton(this, wxID_ANY, "&Insert from file", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, names::kInsertButt);
    auto* font = new wxButton(this, wxID_ANY, "&Font", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, names::kFontButt);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(clear_, 0, wxRIGHT, 6);
    buttons->Add(insert_, 0, wxRIGHT, 6);
    buttons->Add(font, 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(close);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(commentText_, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    SetMinSize(wxSize(std::max(kMinWidth, GetMinWidth()), std::max(kMinHeight, GetMinHeight())));
    // Escape ends the dialog like Close, with wxID_OK, so callers cannot tell the two apart.
    SetEscapeId(wxID_OK);
    close->SetDefault();
    clear_->Bind(wxEVT_BUTTON, &TCommentForm::ClearClick, this);
    insert_->Bind(wxEVT_BUTTON, &TCommentForm::InsertClick, this);
    font->Bind(wxEVT_BUTTON, &TCommentForm::FontClick, this);
    // Only user edits and Clear reach this handler; ChangeValue calls, including the one inside
    // the handler, send no wxEVT_TEXT.
    commentText_->Bind(wxEVT_TEXT, &TCommentForm::CommentTextChange, this);
    PlaceOverOwner(*this);
}

// Editability also switches Clear and Insert, so they never alter a read-only comment.
void TCommentForm::SetComment(const std::string& text, bool editable) {
    commentText_->SetEditable(editable);
    commentText_->ChangeValue(ToWx(text));
    clear_->Enable(editable);
    insert_->Enable(editable);
}

// The text comes back as UTF-8, the same encoding ToWx receives in SetComment.
std::string TCommentForm::Comment() const {
    return commentText_->GetValue().utf8_string();
}

// A multi-line edit has no length limit of its own on this toolkit: what goes
// beyond what the archive can keep is cut off while typing, so what the user
// sees is what will be stored.
void TCommentForm::CommentTextChange(wxCommandEvent&) {
    const wxString text = commentText_->GetValue();
    // Left keeps the first kMaxCommentLength characters; because ChangeValue raises no event, this
    // truncation does not call the handler again.
    if (text.length() > kMaxCommentLength) commentText_->ChangeValue(text.Left(kMaxCommentLength));
}

void TCommentForm::ClearClick(wxCommandEvent&) {
    commentText_->Clear();
}

void TCommentForm::InsertClick(wxCommandEvent&) {
    wxFileDialog open(this, "Select text file for insertion...", ToWx(folder_), "",
                      "Text files...|*.txt;*.diz", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (open.ShowModal() != wxID_OK) return;
    try {
        // The file replaces the whole comment rather than being inserted at the cursor.
        commentText_->ChangeValue(ToWx(ReadCommentFile(open.GetPath().utf8_string())));
    } catch (const std::exception& e) {
        // On a read failure the current text is left unchanged.
        BrindleMessage(this, e.what(), wxOK | wxICON_ERROR);
    }
}

void TCommentForm::FontClick(wxCommandEvent&) {
    wxFontData data;
    data.SetInitialFont(commentText_->GetFont());
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK) return;
    // The font changes only how the text is shown; Comment returns plain text without it.
    commentText_->SetFont(dialog.GetFontData().GetChosenFont());
}

} // namespace brindle
