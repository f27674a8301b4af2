// Renaming the archive file itself: the name splits at its first "." into the base
// the user edits and the extension that stays ("a.b.zip" -> "a" and ".b.zip"); the
// file moves within its own folder, never over another file.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

namespace brindle {

struct TArchiveNameParts {
    std::string Base, Extension; // Extension begins with its "." (or is empty)
};
TArchiveNameParts SplitArchiveName(const std::string& fileName);

struct TArchiveRenameResult {
    bool Renamed = false;
    std::string NewPath;
    std::string Error; // the reason when not renamed
};

// Moves path to its folder + newBase + its extension. Refused (with a reason) when
// the base is empty or names another folder, when the file is missing, when the
// target exists already or when the move fails.
TArchiveRenameResult RenameArchiveFile(const std::string& path, const std::string& newBase);

class TRenameForm : public wxDialog {
public:
    TRenameForm(wxWindow* parent, const std::string& archivePath);
    // The archive's path once OK renamed it.
    const std::string& NewPath() const { return newPath_; }

private:
    void OKClick(wxCommandEvent&);

    std::string archivePath_;
    std::string newPath_;
    wxTextCtrl* edit1_ = nullptr;
};

} // namespace brindle
