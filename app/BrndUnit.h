// The main window: menu bar, toolbar, status bar with two panels and two lamps, and
// a splitter with the archive folder tree beside the virtual file list. It routes
// view commands to the archive view model and archive commands to their modules
// (app/commands), mirrors the model into its controls, and is the host of the
// operations it runs: prompts, output lines, progress with Cancel, interrupt.
// Commands without a module behind them are shown disabled.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ArchiveView.h"
#include "app/Icons.h"
#include "app/Operations.h"
#include "app/Settings.h"

class wxSplitterWindow;
class wxStaticText;
class wxBitmapButton;
class wxPanel;
class wxStaticBitmap;
class wxGauge;
class wxButton;

namespace brindle {

class TMainForm;
class TMsgForm;
struct TCheckOutRecord;

// The file list in virtual mode: it keeps no items, only the count, and asks the
// window for each cell.
class TFileList : public wxListCtrl {
public:
    TFileList(wxWindow* parent, TMainForm& form);

private:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    int OnGetItemImage(long item) const override { return OnGetItemColumnImage(item, 0); }
    TMainForm& form_;
};

class TMainForm : public wxFrame, public TOperationHost {
public:
    // The mask bits of a cell query.
    enum : int { kMaskText = 1, kMaskImage = 2 };

    TMainForm(TSettingsStore& store, TSettings& settings);
    ~TMainForm() override;

    TArchiveView& Model() { return model_; }
    TSettings& Settings() { return settings_; }
    TOperations& Operations() { return *ops_; }
    TMsgForm& Output() { return *output_; }
    TFileList& FileList() { return *list_; }
    wxTreeCtrl& FolderTree() { return *tree_; }

    // Opens the archive and fills the list (what File > Open does with the chosen
    // file); false when it could not be opened.
    bool OpenArchiveFile(const std::string& path);
    // Opens an archive the user named (command line, recent list): a missing
    // file or a folder is refused with a message and left out of the recent list.
    bool OpenExistingArchive(const std::string& path);
    void CloseArchiveCommand();

    // The cell query of the virtual list: the text of column subItem of row item
    // when the mask asks for text, the row's icon when it asks for the image.
    void OnVMGetItemInfo(long item, long subItem, int mask, int& image, wxString& text) const;

    // The lamps' state, for the window and its tests.
    bool Busy() const { return busy_; }

    // ---- For the command modules ------------------------------------------
    // A message box captioned "Brindle", centred over the window; the button id.
    int ShowCenteredMessage(const std::string& text, long style);
    // Runs an operation: toolbar, File and Actions menus off, busy lamp, the
    // progress bar with Cancel over the second panel; all restored afterwards.
    bool RunOperation(const std::function<bool()>& work);
    // Reads the open archive again after it changed (add, delete).
    void ReopenArchive();
    void EnableViewLastOutput();
    void RefreshRecentMenu() { UpdateRecentMenu(); }
    // Files dropped on the window: added to the open archive through the drag
    // dialog, or, without one, a dropped archive is opened.
    void DropFiles(const std::vector<std::string>& paths);
    // The checkout of the open archive, offered for removal when it closes.
    TCheckOutRecord& CheckOut() { return *checkOut_; }
    // Shows the window as the settings now say (toolbar, status bar, display and
    // list style, grid lines), saves them and reads an open archive again.
    void ApplyConfiguration();

    // ---- TOperationHost ------------------------------------------------------
    TOverwriteAnswer AskOverwrite(const std::string& text) override;
    bool AskPassword(std::string& password) override;
    bool AskNextVolume(const std::string& text) override;
    void OutputLine(const std::string& line) override;
    void ShowFileStatus(const std::string& text) override;
    void ShowProgress(int32_t percent) override;
    void ShowError(const std::string& text) override;
    void ShowInformation(const std::string& text) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPanes();
    void BindCommands();
    void ApplySettings();
    void PlaceWindow();
    void ApplyCommandStates();
    void EnableArchiveCommands(bool open);
    void RouteCommand(wxCommandEvent& e);
    void ListContextMenu(wxContextMenuEvent& e);
    void ToolBarContextMenu(wxCommandEvent& e);
    void ToolBarOptionClick(wxCommandEvent& e);
    void ViewStyleClick(wxCommandEvent& e);
    void ApplyListStyle();
    void RebuildToolBar();
    void ShowDisplayStyle(bool explorer);
    void ListKeyDown(wxKeyEvent& e);
    void ListMouseDown(wxMouseEvent& e);
    void InterruptQuestion();
    void CancelRunClick(wxCommandEvent&);
    void InstallMessagePump();

    void FileOpenClick(wxCommandEvent&);
    void RecentClick(wxCommandEvent& e);
    void SortClick(wxCommandEvent& e);
    void StyleClick(wxCommandEvent& e);
    void FoldersBarClick(wxCommandEvent&);
    void SelectionClick(wxCommandEvent& e);
    void DefaultWidthsClick(wxCommandEvent&);
    void ToolbarStatusClick(wxCommandEvent& e);
    void ClearHistoryClick(wxCommandEvent&);
    void GoUpClick(wxCommandEvent&);
    void ListColumnClick(wxListEvent& e);
    void ListItemActivated(wxListEvent& e);
    void ActivateRow(long row);
    void ListMouseUp(wxMouseEvent& e);
    void ListSelectionChange(wxListEvent&);
    void ReadListSelection();
    void TreeSelChanged(wxTreeEvent& e);
    void FormResize(wxSizeEvent& e);
    void FormClose(wxCloseEvent& e);
    void LampClick(wxMouseEvent&);

    // Runs a fill with the lamps and cursor showing busy, then shows its result.
    bool Fill();
    void ShowModel();
    void SyncTree();
    void UpdateSortMarks();
    void UpdateRecentMenu();
    void UpdateStatus();
    void SetBusy(bool busy);
    void ShowFolderPane(bool show);
    int DefaultColumnWidth(int column) const;
    void SetDefaultColumnWidths();
    void FitPathColumn();
    void FocusListWithoutSelection();

    TSettingsStore& store_;
    TSettings& settings_;
    TWxIconSource icons_;
    TArchiveView model_;
    wxSplitterWindow* splitter_ = nullptr;
    wxPanel* folderPane_ = nullptr;
    wxPanel* listPane_ = nullptr;
    wxTreeCtrl* tree_ = nullptr;
    TFileList* list_ = nullptr;
    wxStaticText* folderCaption_ = nullptr;
    wxBitmapButton* goUp_ = nullptr;
    wxStaticBitmap* busyLamp_ = nullptr;
    wxStaticBitmap* readyLamp_ = nullptr;
    wxMenu* fileMenu_ = nullptr;
    std::unique_ptr<TOperations> ops_;
    TMsgForm* output_ = nullptr;
    std::unique_ptr<TCheckOutRecord> checkOut_;
    wxGauge* progress_ = nullptr;
    wxButton* cancelRun_ = nullptr;
    bool busy_ = false;
    bool syncingTree_ = false;
    bool syncingSelection_ = false;
    bool selectionReadPending_ = false;
    int32_t lastSashPosition_ = 180;
};

} // namespace brindle
