// The Add dialog: a small browser of the local disk in which files and folders
// are chosen, the action (add, freshen, move, update), the compression level,
// folder-name handling, hidden files, a password and disk spanning. It collects
// the choices; the Add command runs them. How the choices become ZIP runs is a
// plain function beside it, tested without windows.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "app/Settings.h"
#include "zipservice/Marlin.h"

class wxListCtrl;
class wxListEvent;
class wxChoice;
class wxCheckBox;
class wxTextCtrl;
class wxStaticText;
class wxButton;

namespace brindle {

// The texts of the action, compression and spanning choices, shared by both Add
// dialogs; their indexes are the choices' values.
inline constexpr const char* kAddActions[] = {"Add (and replace) files", "Freshen existing files",
                                              "Move files", "Update (and add) files"};
inline constexpr const char* kAddCompressions[] = {"Maximum (slowest)", "Normal", "Fast",
                                                   "Super fast", "None"};
inline constexpr const char* kAddSpanning[] = {"Automatic", "Custom", "No spanning..."};

enum TAddAction { aaAdd, aaFreshen, aaMove, aaUpdate };
enum TSpanChoice { spAutomatic, spCustom, spNone };

struct TAddChoices {
    std::string Folder;                      // the folder shown, with a trailing "/"
    std::vector<std::string> Files, Folders; // selected names in it
    TAddAction Action = aaAdd;
    int32_t Level = 9;
    bool HiddenFiles = true;
    bool SaveExtraDirInfo = false; // folders keep their own name, relative
    bool SaveFullDirInfo = false;  // folders keep their whole path
    TSpanChoice Spanning = spNone;
    int32_t MaxVolumeSize = 0, FreeOnFirstDisk = 0;
    std::string Password;
};

// One ZIP add: the folder the names are relative to and what to add there.
struct TAddRun {
    std::string BaseFolder;
    std::vector<std::string> Specs;
    zipservice::AddOpts Options;
};

// The runs the choices make: each selected folder on its own (relative to
// itself) unless a folder-info box keeps folder names, then one run for the
// files. ".pk3" archives are always stored.
std::vector<TAddRun> PlanAddRuns(const TAddChoices& choices);
// Runs one planned add through the ZIP service with the process's current folder
// at the run's base folder, which is put back afterwards; false when nothing was
// added.
bool RunAddRun(zipservice::TMarlin& zip, const TAddRun& run);
// The compression box's level: "Maximum (slowest)" 9, "Normal" 7, "Fast" 4,
// "Super fast" 2, "None" 0.
int32_t LevelOfCompressionIndex(int index);

class TAddForm : public wxDialog {
public:
    TAddForm(wxWindow* parent, TSettings& settings, const std::string& archiveName);
    TAddChoices Choices() const;
    void ShowFolder(const std::string& folder);
    const std::string& CurrentFolder() const { return folder_; }

private:
    void BuildControls();
    void ListActivated(wxListEvent& e);
    void UpClick(wxCommandEvent&);
    void SelectGroupClick(wxCommandEvent&);
    void SetPasswordClick(wxCommandEvent&);
    void AddClick(wxCommandEvent&);
    void UpdateAddButton();

    TSettings& settings_;
    std::string archiveName_;
    std::string folder_;
    std::string password_;
    std::vector<bool> rowIsFolder_;
    wxStaticText* currentfolder = nullptr;
    wxListCtrl* FileList = nullptr;
    wxChoice* ActionBox = nullptr;
    wxChoice* CompressionBox = nullptr;
    wxCheckBox* IncSystemHidden = nullptr;
    wxCheckBox* SaveExtraDirInfo = nullptr;
    wxCheckBox* CheckBox1 = nullptr;
    wxChoice* SpanningBox = nullptr;
    wxTextCtrl* MAXVSize = nullptr;
    wxTextCtrl* FREEon1st = nullptr;
    wxButton* AddButt = nullptr;
};

} // namespace brindle
