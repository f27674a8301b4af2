// The Extract dialog: destination folder (typed, from the history or picked in
// the folder tree), which entries (selected, all, or those matching a pattern)
// and the overwrite, skip-older and folder-name options. It only collects the
// choices; the Extract command runs them. The choice-to-request logic and the
// destination history are plain functions beside it, for tests without windows.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <string>

#include "app/ArchiveView.h"
#include "app/Operations.h"

class wxComboBox;
class wxGenericDirCtrl;
class wxRadioButton;
class wxCheckBox;
class wxTextCtrl;
class wxButton;
class wxTreeEvent;

namespace brindle {

enum class TFilesChoice { Selected, All, Pattern };

struct TExtractChoices {
    std::string Destination;
    TFilesChoice Files = TFilesChoice::All;
    std::string Pattern;
    bool Overwrite = false;
    bool SkipOlder = false;
    bool UseFolderNames = true;
};

inline constexpr const char* kNoMatchMessage =
    "No files in the open archive match the specified files.";

// The request for the chosen entries: selected rows as folder path + name
// ("*.*" added for a folder row), "*.*" for all, the rows matching a pattern ("."
// and "" mean "*.*"). False when the pattern matches no row.
bool BuildExtractRequest(const TArchiveView& view, const TExtractChoices& choices,
                         TExtractRequest& request);
// The destination enters the history at the top; an entry already there moves up.
// Folders differing only in case are different folders here.
void PushDestinationHistory(std::array<std::string, 5>& history, const std::string& destination);
// The destination offered first: the newest history entry when "Efolder" is set,
// else a folder beside the archive named after it up to its first ".".
std::string DefaultDestination(const TSettings& settings, const std::string& archiveName);
// Kinds whose entries carry no date worth comparing: "Skip older" is off for them.
bool SkipOlderAllowed(const std::string& kind);

class TExtractForm : public wxDialog {
public:
    TExtractForm(wxWindow* parent, const TArchiveView& view, const TSettings& settings);
    TExtractChoices Choices() const;

private:
    void BuildControls();
    void ExploreButtClick(wxCommandEvent&);
    void TreeListSelChanged(wxTreeEvent&);
    void NewFolderButtClick(wxCommandEvent&);
    void DestinationChange(wxCommandEvent&);
    void UpdateButtons();

    const TArchiveView& view_;
    const TSettings& settings_;
    wxComboBox* Destination = nullptr;
    wxGenericDirCtrl* TreeList = nullptr;
    wxRadioButton* SelectedFiles = nullptr;
    wxRadioButton* AllFilesButt = nullptr;
    wxRadioButton* CFiles = nullptr;
    wxTextCtrl* FileSpec = nullptr;
    wxCheckBox* OverwriteExisting = nullptr;
    wxCheckBox* SkipOlder = nullptr;
    wxCheckBox* UseFolderNames = nullptr;
    wxButton* ExtractButt = nullptr;
    wxButton* NewFolderButt = nullptr;
};

} // namespace brindle
