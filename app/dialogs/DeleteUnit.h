// The Delete dialog: which entries of the open ZIP archive go (the whole archive,
// the selected rows or the rows matching a pattern), turned into the name list the
// ZIP service's Delete takes. The list is built by plain functions a test drives
// without a window.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "app/ArchiveView.h"

class wxRadioButton;
class wxTextCtrl;

namespace brindle {

enum class TDeleteMode { EntireArchive, SelectedFiles, MatchingFiles };

// ".bak" -> "*.bak", "old." -> "old.*", lower-cased.
std::string DeletePattern(const std::string& typed);

// The names to delete: each chosen row as folder path + name, "*.*" added for a
// folder row. The parent row "..\" is never a name. MatchingFiles keeps the rows
// whose name matches DeletePattern(pattern).
std::vector<std::string> DeleteSpecs(const std::vector<tfile>& entries, TDeleteMode mode,
                                     const std::string& pattern);

// "&Selected files" is offered when rows are selected and the focused one is not
// the parent row.
bool SelectionDeletable(const std::vector<tfile>& entries, long focusedRow);

class TDeleteForm : public wxDialog {
public:
    static constexpr const char* kNothingMatches =
        "No files in the open archive match the specified files.";

    TDeleteForm(wxWindow* parent, const std::vector<tfile>& entries, long focusedRow);

    // The names chosen by Delete (empty after Cancel).
    const std::vector<std::string>& Specs() const { return specs_; }

private:
    void DeleteButtClick(wxCommandEvent&);
    void FileSpecChange(wxCommandEvent&);
    void CFilesClick(wxCommandEvent&);
    TDeleteMode Mode() const;

    const std::vector<tfile>& entries_;
    wxRadioButton* deleteEntire_ = nullptr;
    wxRadioButton* selectedFiles_ = nullptr;
    wxRadioButton* cFiles_ = nullptr;
    wxTextCtrl* fileSpec_ = nullptr;
    std::vector<std::string> specs_;
};

} // namespace brindle
