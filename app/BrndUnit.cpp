// The main window's construction, command routing and the mirroring of the
// archive view model into the list, the tree and the status bar.
#include "app/BrndUnit.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <filesystem>

#include "app/MainIds.h"
#include "app/ShellCommands.h"
#include "app/dialogs/DialogCommands.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace {

constexpr int kMinWidth = 259, kMinHeight = 200;
constexpr int kLampSize = 12;
constexpr const char* kFoldersCaption = "  Folders";

const char* const kArrangeCaptions[] = {"by &Name", "by &Path",         "by &Type",
                                        "by &Size", "by Pac&ked Size",  "by &Ratio",
                                        "by &Date", "by &Orginal Order"};

// The open dialog's filter, the default being "All Archives, encoded and .exe files".
const char* const kOpenFilter =
    "Zip/JAR (Java ARchiver) files, Quake3 files|*.zip;*.jar;*.pk3|"
    "Rar files|*.rar|Lha files|*.lzh;*.lha|Arj files|*.arj|Arc files|*.arc|Zoo files|*.zoo|"
    "Ace files|*.ace|Cab files|*.cab|TAR/GZIP files|*.tar;*.tar.gz;*.gz;*.z;*.tgz|"
    "Encoded files|*.xxe;*.uue|"
    "All archives|*.zip;*.jar;*.pk3;*.rar;*.lzh;*.lha;*.arj;*.arc;*.zoo;*.ace;*.cab;*.tar;"
    "*.tar.gz;*.gz;*.z;*.tgz|"
    "All archives, encoded files|*.zip;*.jar;*.pk3;*.rar;*.lzh;*.lha;*.arj;*.arc;*.zoo;*.ace;"
    "*.cab;*.tar;*.tar.gz;*.gz;*.z;*.tgz;*.xxe;*.uue|"
    "All Archives, encoded and .exe files|*.zip;*.jar;*.pk3;*.rar;*.lzh;*.lha;*.arj;*.arc;"
    "*.zoo;*.ace;*.cab;*.tar;*.tar.gz;*.gz;*.z;*.tgz;*.xxe;*.uue;*.exe|"
    "All files|*";
constexpr int kDefaultOpenFilter = 12;

// Commands whose operations come with later work: shown, but disabled.
const int kLaterCommands[] = {idNewArchive,
                              idFavorites,
                              idCreateShortcut,
                              idMoveArchive,
                              idCopyArchive,
                              idDeleteArchive,
                              idPrintListing,
                              idPrintHtml,
                              idPrintText,
                              idFindFiles,
                              idAdd,
                              idDelete,
                              idExtract,
                              idView,
                              idRename,
                              idVirusScan,
                              idCheckout,
                              idUUencode,
                              idMakeExe,
                              idExeToZip,
                              idTest,
                              idInstall,
                              idConverter,
                              idWriteSpan,
                              idReadSpan,
                              idConfiguration,
                              idIncludeStartMenu,
                              idIncludeDesktop,
                              idReuseWindows,
                              idViewLastOutput,
                              idHelpContents,
                              idTutorial,
                              idFaq,
                              idTipOfTheDay,
                              idAbout,
                              idHomePage};

// Commands that need an open archive (and that this window carries out).
const int kArchiveCommands[] = {idCloseArchive, idSelectAll,  idInvertSelection, idUnSelectAll,
                                idRefresh,      idProperties, idComment,         idRenameArchive};

wxString Utf8(const std::string& s) {
    return wxString::FromUTF8(s);
}

wxBitmap LampBitmap(const wxColour& colour) {
    wxBitmap bitmap(kLampSize, kLampSize);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    dc.SetBrush(wxBrush(colour));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawEllipse(0, 0, kLampSize, kLampSize);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A tree item's node in the model's folder tree.
struct TNodeData : wxTreeItemData {
    explicit TNodeData(int32_t node) : Node(node) {}
    int32_t Node;
};

} // namespace

// ---------------------------------------------------------------------------
// The virtual list

TFileList::TFileList(wxWindow* parent, TMainForm& form)
    : wxListCtrl(parent, idFileList, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SUNKEN, wxDefaultValidator, kFileListName),
      form_(form) {}

wxString TFileList::OnGetItemText(long item, long column) const {
    int image = -1;
    wxString text;
    form_.OnVMGetItemInfo(item, column, TMainForm::kMaskText, image, text);
    return text;
}

int TFileList::OnGetItemColumnImage(long item, long column) const {
    if (column != colName) return -1;
    int image = -1;
    wxString text;
    form_.OnVMGetItemInfo(item, column, TMainForm::kMaskImage, image, text);
    return image;
}

void TMainForm::OnVMGetItemInfo(long item, long subItem, int mask, int& image,
                                wxString& text) const {
    if (item < 0 || static_cast<size_t>(item) >= model_.ViewEntries.size()) return;
    const tfile& row = model_.ViewEntries[item];
    if (mask & kMaskImage) image = row.ImageIndex;
    if ((mask & kMaskText) && subItem >= 0 && subItem < kColumnCount)
        text = Utf8(model_.RowInfo(item).Texts[subItem]);
}

// ---------------------------------------------------------------------------
// Construction

TMainForm::TMainForm(TSettingsStore& store, TSettings& settings)
    : wxFrame(nullptr, wxID_ANY, TArchiveView::kNoArchiveCaption, wxDefaultPosition,
              wxSize(settings.WindowWidth, settings.WindowHeight), wxDEFAULT_FRAME_STYLE,
              "TMainForm"),
      store_(store), settings_(settings), model_(settings, icons_) {
    SetMinSize(wxSize(kMinWidth, kMinHeight));
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildPanes();
    BindCommands();
    model_.OnStatusText = [this](const std::string& text) { SetStatusText(Utf8(text), sfFirst); };
    ApplySettings();
    BindShellCommands(*this);
    CloseArchiveCommand();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus() {
    auto* bar = new wxMenuBar;
    fileMenu_ = new wxMenu;
    fileMenu_->Append(idNewArchive, "&New Archive\tCtrl+N");
    fileMenu_->Append(idOpenArchive, "&Open Archive\tCtrl+O");
    fileMenu_->Append(idFavorites, "&Favorite Zip Folders...\tShift+F");
    fileMenu_->Append(idCloseArchive, "&Close Archive\tShift+L");
    fileMenu_->AppendSeparator();
    fileMenu_->Append(idProperties, "Properties...");
    fileMenu_->Append(idCreateShortcut, "Create &Shortcut");
    fileMenu_->Append(idMoveArchive, "&Move Archive\tF7");
    fileMenu_->Append(idCopyArchive, "Cop&y Archive\tF8");
    fileMenu_->Append(idDeleteArchive, "Delete Archive...");
    fileMenu_->Append(idRenameArchive, "&Rename Archive");
    auto* print = new wxMenu;
    print->Append(idPrintListing, "... to Printer\tCtrl+P");
    print->Append(idPrintHtml, "... to HTML document");
    print->Append(idPrintText, "... to TXT document");
    fileMenu_->AppendSubMenu(print, "Print file listing ...");
    fileMenu_->AppendSeparator();
    for (int i = 0; i < 5; ++i)
        fileMenu_->Append(idRecent1 + i, wxString::Format("&%d ", i + 1));
    fileMenu_->AppendSeparator();
    fileMenu_->Append(idExit, "E&xit\tAlt+F4");
    bar->Append(fileMenu_, "&File");

    auto* edit = new wxMenu;
    edit->Append(idSelectAll, "Select &All\tCtrl+A");
    edit->Append(idInvertSelection, "&Invert Selection");
    edit->Append(idUnSelectAll, "&UnSelect All\tCtrl+U");
    edit->AppendSeparator();
    edit->Append(idFindFiles, "&Find File(s) \tF3");
    bar->Append(edit, "&Edit");

    auto* view = new wxMenu;
    view->AppendCheckItem(idViewToolbar, "&Toolbar");
    view->AppendCheckItem(idViewStatusBar, "&Status Bar");
    view->AppendCheckItem(idFoldersBar, "Archive Folders Bar");
    view->AppendSeparator();
    view->AppendRadioItem(idClassicStyle, "Classic Display Style");
    view->AppendRadioItem(idExplorerStyle, "Explorer Display Style");
    view->AppendSeparator();
    auto* arrange = new wxMenu;
    for (int i = 0; i < 8; ++i)
        arrange->AppendRadioItem(idArrange1 + i, kArrangeCaptions[i]);
    view->AppendSubMenu(arrange, "Arrange &Icons");
    view->Append(idDefaultColumnWidths, "Default Columns Widths");
    view->AppendSeparator();
    view->Append(idRefresh, "&Refresh\tF5");
    bar->Append(view, "&View");

    auto* actions = new wxMenu;
    actions->Append(idAdd, "&Add...\tShift+A");
    actions->Append(idDelete, "&Delete...\tShift+D");
    actions->Append(idExtract, "&Extract...\tShift+E");
    actions->Append(idView, "&View...\tShift+V");
    actions->Append(idRename, "&Rename...\tShift+R");
    actions->AppendSeparator();
    actions->Append(idVirusScan, "Virus &Scan\tShift+S");
    actions->Append(idCheckout, "&Checkout...\tShift+C");
    actions->Append(idUUencode, "&UUencode...\tShift+U");
    actions->Append(idMakeExe, "Ma&ke .EXE File...\tShift+K");
    actions->Append(idExeToZip, ".EXE --> .ZIP\tShift+Z");
    actions->Append(idComment, "C&omment\tShift+G");
    actions->Append(idTest, "&Test\tShift+T");
    actions->Append(idInstall, "&Install...\tShift+I");
    bar->Append(actions, "&Actions");

    auto* tools = new wxMenu;
    tools->Append(idConverter, "&Archive Converter...");
    tools->Append(idWriteSpan, "Write ZIP disk span...");
    tools->Append(idReadSpan, "Read ZIP disk span...");
    bar->Append(tools, "&Tools");

    auto* options = new wxMenu;
    options->Append(idConfiguration, "&Configuration...");
    options->AppendCheckItem(idIncludeStartMenu, "Include Brindle in the &Start menu");
    options->AppendCheckItem(idIncludeDesktop, "Include Brindle on the &Desktop");
    options->AppendCheckItem(idReuseWindows, "&Reuse Brindle Windows");
    options->AppendSeparator();
    options->Append(idClearHistory, "C&lear History...");
    options->Append(idViewLastOutput, "Vie&w Last Output...");
    bar->Append(options, "&Options");

    auto* help = new wxMenu;
    help->Append(idHelpContents, "&Contents\tF1");
    help->Append(idTutorial, "&Brief Tutorial");
    help->Append(idFaq, "&Frequently Asked Questions");
    help->AppendSeparator();
    help->Append(idTipOfTheDay, "&Tip of the Day");
    help->Append(idHomePage, "&Brindle's Home Page");
    help->Append(idAbout, "&About Brindle...");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
}

void TMainForm::BuildToolBar() {
    struct TButton {
        int id;
        const char* caption;
        wxArtID art;
    };
    const TButton buttons[] = {
        {idNewArchive, "New", wxART_NEW},
        {idOpenArchive, "Open", wxART_FILE_OPEN},
        {idFavorites, "Favorites", wxART_ADD_BOOKMARK},
        {idProperties, "Properties", wxART_REPORT_VIEW},
        {idPrintListing, "Print", wxART_PRINT},
        {idAdd, "Add", wxART_PLUS},
        {idDelete, "Delete", wxART_DELETE},
        {idExtract, "Extract", wxART_FILE_SAVE_AS},
        {idView, "View", wxART_FIND},
        {idVirusScan, "Scan", wxART_WARNING},
        {idTest, "Test", wxART_TICK_MARK},
        {idCheckout, "CheckOut", wxART_EXECUTABLE_FILE},
        {idHelpContents, "Help", wxART_HELP},
        {idExit, "Exit", wxART_QUIT},
    };
    wxToolBar* bar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT);
    for (const TButton& b : buttons) {
        bar->AddTool(b.id, b.caption, wxArtProvider::GetBitmap(b.art, wxART_TOOLBAR));
        if (b.id == idFavorites || b.id == idPrintListing || b.id == idView || b.id == idCheckout)
            bar->AddSeparator();
    }
    bar->Realize();
}

void TMainForm::BuildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(kStatusFieldCount);
    const int widths[kStatusFieldCount] = {-1, -1, kLampSize + 10, kLampSize + 10};
    bar->SetStatusWidths(kStatusFieldCount, widths);
    busyLamp_ = new wxStaticBitmap(bar, wxID_ANY, LampBitmap(*wxRED));
    readyLamp_ = new wxStaticBitmap(bar, wxID_ANY, LampBitmap(*wxGREEN));
    for (wxStaticBitmap* lamp : {busyLamp_, readyLamp_})
        lamp->Bind(wxEVT_LEFT_DOWN, &TMainForm::LampClick, this);
    bar->Bind(wxEVT_SIZE, [this, bar](wxSizeEvent& e) {
        wxRect rect;
        if (bar->GetFieldRect(sfBusyLamp, rect)) busyLamp_->Move(rect.x + 4, rect.y + 2);
        if (bar->GetFieldRect(sfReadyLamp, rect)) readyLamp_->Move(rect.x + 4, rect.y + 2);
        e.Skip();
    });
    SetBusy(false);
}

void TMainForm::BuildPanes() {
    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter_->SetMinimumPaneSize(40);

    folderPane_ = new wxPanel(splitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, kFolderPaneName);
    auto* foldersLabel = new wxStaticText(folderPane_, wxID_ANY, kFoldersCaption);
    tree_ = new wxTreeCtrl(folderPane_, idFolderTree, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE, wxDefaultValidator,
                           kFolderTreeName);
    tree_->AssignImageList(MakeFolderImages());
    auto* folderSizer = new wxBoxSizer(wxVERTICAL);
    folderSizer->Add(foldersLabel, 0, wxEXPAND | wxALL, 2);
    folderSizer->Add(tree_, 1, wxEXPAND);
    folderPane_->SetSizer(folderSizer);

    listPane_ = new wxPanel(splitter_);
    auto* captionRow = new wxBoxSizer(wxHORIZONTAL);
    goUp_ = new wxBitmapButton(
        listPane_, idGoUp, wxArtProvider::GetBitmap(wxART_GO_DIR_UP, wxART_BUTTON),
        wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, kGoUpName);
    goUp_->SetToolTip("Go One Level Up");
    folderCaption_ = new wxStaticText(listPane_, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxST_ELLIPSIZE_START, kFolderCaptionName);
    captionRow->Add(folderCaption_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    captionRow->Add(goUp_, 0, wxALL, 1);
    list_ = new TFileList(listPane_, *this);
    list_->SetImageList(&icons_.Images(), wxIMAGE_LIST_SMALL);
    for (int c = 0; c < kColumnCount; ++c) {
        const TColumnInfo& info = kColumns[c];
        const wxListColumnFormat format = info.Align == TColumnInfo::Right    ? wxLIST_FORMAT_RIGHT
                                          : info.Align == TColumnInfo::Centre ? wxLIST_FORMAT_CENTRE
                                                                              : wxLIST_FORMAT_LEFT;
        list_->AppendColumn(info.Caption, format, std::max(info.DefaultWidth, 60));
    }
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    listSizer->Add(captionRow, 0, wxEXPAND);
    listSizer->Add(list_, 1, wxEXPAND);
    listPane_->SetSizer(listSizer);

    splitter_->SplitVertically(folderPane_, listPane_, lastSashPosition_);
}

void TMainForm::BindCommands() {
    Bind(wxEVT_MENU, &TMainForm::FileOpenClick, this, idOpenArchive);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CloseArchiveCommand(); }, idCloseArchive);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, idExit);
    Bind(wxEVT_MENU, &TMainForm::RecentClick, this, idRecent1, idRecent1 + 4);
    Bind(wxEVT_MENU, &TMainForm::SortClick, this, idArrange1, idArrange1 + 7);
    Bind(wxEVT_MENU, &TMainForm::StyleClick, this, idClassicStyle, idExplorerStyle);
    Bind(wxEVT_MENU, &TMainForm::FoldersBarClick, this, idFoldersBar);
    Bind(wxEVT_MENU, &TMainForm::SelectionClick, this, idSelectAll, idUnSelectAll);
    Bind(wxEVT_MENU, &TMainForm::DefaultWidthsClick, this, idDefaultColumnWidths);
    Bind(wxEVT_MENU, &TMainForm::ToolbarStatusClick, this, idViewToolbar, idViewStatusBar);
    Bind(wxEVT_MENU, &TMainForm::ClearHistoryClick, this, idClearHistory);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunZipPropCommand(*this); }, idProperties);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunCommentCommand(*this); }, idComment);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { RunRenameArchiveCommand(*this); }, idRenameArchive);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (model_.IsOpen()) Fill();
        },
        idRefresh);
    Bind(wxEVT_BUTTON, &TMainForm::GoUpClick, this, idGoUp);
    list_->Bind(wxEVT_LIST_COL_CLICK, &TMainForm::ListColumnClick, this);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &TMainForm::ListItemActivated, this);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &TMainForm::ListSelectionChange, this);
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &TMainForm::ListSelectionChange, this);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &TMainForm::TreeSelChanged, this);
    listPane_->Bind(wxEVT_SIZE, &TMainForm::FormResize, this);
    Bind(wxEVT_CLOSE_WINDOW, &TMainForm::FormClose, this);
}

void TMainForm::ApplySettings() {
    if (settings_.WindowLeft >= 0 && settings_.WindowTop >= 0)
        Move(settings_.WindowLeft, settings_.WindowTop);
    else
        Centre();
    if (settings_.WindowMaximized) Maximize();
    if (settings_.PanelSize > 0) lastSashPosition_ = settings_.PanelSize;
    splitter_->SetSashPosition(lastSashPosition_);
    GetMenuBar()->Check(idViewToolbar, settings_.ViewToolbar == 1);
    GetToolBar()->Show(settings_.ViewToolbar == 1);
    GetMenuBar()->Check(idViewStatusBar, settings_.ViewStatusLine == 1);
    GetStatusBar()->Show(settings_.ViewStatusLine == 1);
    GetMenuBar()->Check(model_.ExplorerStyle() ? idExplorerStyle : idClassicStyle, true);
    GetMenuBar()->Check(idFoldersBar, settings_.ViewFolders == 1);
    ShowFolderPane(model_.ExplorerStyle() && settings_.ViewFolders == 1);
    GetMenuBar()->Enable(idFoldersBar, model_.ExplorerStyle());
    SetDefaultColumnWidths();
    for (int c = 0; c < kColumnCount; ++c)
        if (settings_.ColumnWidths[c] > 0) list_->SetColumnWidth(c, settings_.ColumnWidths[c]);
    UpdateSortMarks();
    DisableLaterCommands();
    UpdateRecentMenu();
    Layout();
}

void TMainForm::DisableLaterCommands() {
    for (int id : kLaterCommands) {
        GetMenuBar()->Enable(id, false);
        GetToolBar()->EnableTool(id, false);
    }
}

void TMainForm::EnableArchiveCommands(bool open) {
    for (int id : kArchiveCommands)
        GetMenuBar()->Enable(id, open);
    list_->Enable(open);
}

// ---------------------------------------------------------------------------
// Opening and filling

bool TMainForm::OpenArchiveFile(const std::string& path) {
    if (model_.IsOpen()) CloseArchiveCommand();
    tree_->DeleteAllItems();
    const TOpenResult opened = model_.OpenArchive(path);
    SetTitle(Utf8(model_.WindowCaption));
    EnableArchiveCommands(true);
    UpdateRecentMenu();
    const bool ok = opened == TOpenResult::AlreadyFilled ? model_.IsOpen() : Fill();
    if (ok) ShowModel();
    return ok;
}

bool TMainForm::Fill() {
    SetBusy(true);
    const bool ok = model_.FillFileList();
    SetBusy(false);
    if (!ok) {
        ShowCenteredMessage(TArchiveView::kOpenFailedMessage, wxOK | wxICON_ERROR);
        UpdateRecentMenu();
        CloseArchiveCommand();
        return false;
    }
    ShowModel();
    return true;
}

// Hands the rows to the list (count only, no scrolling) and the folders to the
// tree, then refreshes captions, checks and status texts.
void TMainForm::ShowModel() {
    list_->SetItemCount(static_cast<long>(model_.ViewEntries.size()));
    list_->Refresh();
    folderCaption_->SetLabel(Utf8(model_.FolderCaption));
    goUp_->Enable(model_.IsOpen() && model_.ExplorerStyle() && model_.CanGoUp());
    if (model_.ExplorerStyle()) SyncTree();
    UpdateSortMarks();
    UpdateStatus();
}

// Builds the tree control from the model once per archive, then selects the
// current folder's node.
void TMainForm::SyncTree() {
    const std::vector<TFolderNode>& nodes = model_.FolderTree();
    syncingTree_ = true;
    if (tree_->IsEmpty() && !nodes.empty()) {
        std::vector<wxTreeItemId> items(nodes.size());
        items[0] = tree_->AddRoot(Utf8(nodes[0].Caption), 0, 1, new TNodeData(0));
        for (size_t i = 1; i < nodes.size(); ++i)
            items[i] = tree_->AppendItem(items[nodes[i].Parent], Utf8(nodes[i].Caption), 0, 1,
                                         new TNodeData(static_cast<int32_t>(i)));
        tree_->Expand(items[0]);
    }
    // Find the node of the current folder by walking the same shape.
    const int32_t want = model_.CurrentFolderNode();
    std::vector<int32_t> pathToRoot;
    for (int32_t n = want; n > 0; n = nodes[n].Parent)
        pathToRoot.push_back(n);
    wxTreeItemId item = tree_->GetRootItem();
    for (auto it = pathToRoot.rbegin(); item.IsOk() && it != pathToRoot.rend(); ++it) {
        const TFolderNode& parent = nodes[nodes[*it].Parent];
        const auto index = std::find(parent.Children.begin(), parent.Children.end(), *it) -
                           parent.Children.begin();
        wxTreeItemIdValue cookie;
        wxTreeItemId child = tree_->GetFirstChild(item, cookie);
        for (auto k = 0; child.IsOk() && k < index; ++k)
            child = tree_->GetNextChild(item, cookie);
        tree_->Expand(item);
        item = child;
    }
    if (item.IsOk()) {
        tree_->Expand(item);
        tree_->SelectItem(item);
    }
    syncingTree_ = false;
}

void TMainForm::UpdateSortMarks() {
    const int32_t order = model_.SortOrder();
    if (order >= 1 && order <= 8) GetMenuBar()->Check(idArrange1 + order - 1, true);
    const TSortArrow arrow = SortArrow(order);
    if (arrow.Column >= 0)
        list_->ShowSortIndicator(arrow.Column, arrow.Up);
    else
        list_->RemoveSortIndicator();
}

void TMainForm::UpdateRecentMenu() {
    const auto& recent = model_.RecentFiles();
    for (int i = 0; i < 5; ++i) {
        wxMenuItem* item = fileMenu_->FindItem(idRecent1 + i);
        item->SetItemLabel(wxString::Format("&%d ", i + 1) + Utf8(recent[i]));
        item->Enable(!recent[i].empty());
    }
}

void TMainForm::UpdateStatus() {
    SetStatusText(Utf8(model_.StatusText), sfFirst);
    SetStatusText(Utf8(model_.TotalsText), sfSecond);
}

void TMainForm::SetBusy(bool busy) {
    busy_ = busy;
    busyLamp_->Show(busy);
    readyLamp_->Show(!busy);
    if (busy)
        wxBeginBusyCursor();
    else if (wxIsBusy())
        wxEndBusyCursor();
}

void TMainForm::CloseArchiveCommand() {
    model_.CloseArchive();
    list_->SetItemCount(0);
    list_->Refresh();
    tree_->DeleteAllItems();
    folderCaption_->SetLabel(Utf8(model_.FolderCaption));
    goUp_->Enable(false);
    SetTitle(Utf8(model_.WindowCaption));
    EnableArchiveCommands(false);
    UpdateStatus();
}

// ---------------------------------------------------------------------------
// Commands

void TMainForm::FileOpenClick(wxCommandEvent&) {
    const std::string folder = settings_.StartupBaseFolder == 0   ? platform::ProgramFolder()
                               : settings_.StartupBaseFolder == 2 ? settings_.StartupFolder
                                                                  : settings_.LastOpenDir;
    wxFileDialog dialog(this, "Open Archive", Utf8(folder), wxEmptyString, kOpenFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    dialog.SetFilterIndex(kDefaultOpenFilter);
    if (dialog.ShowModal() != wxID_OK) return;
    if (OpenArchiveFile(dialog.GetPath().utf8_string())) list_->SetFocus();
}

void TMainForm::RecentClick(wxCommandEvent& e) {
    const std::string path = model_.RecentFiles()[e.GetId() - idRecent1];
    if (!path.empty()) OpenArchiveFile(path);
}

void TMainForm::SortClick(wxCommandEvent& e) {
    if (model_.SetSortOrder(e.GetId() - idArrange1 + 1)) ShowModel();
}

void TMainForm::ListColumnClick(wxListEvent& e) {
    const int column = e.GetColumn();
    if (column < 0 || column >= kColumnCount) return;
    if (model_.SetSortOrder(kColumns[column].SortOrder)) ShowModel();
}

void TMainForm::StyleClick(wxCommandEvent& e) {
    const bool explorer = e.GetId() == idExplorerStyle;
    GetMenuBar()->Check(e.GetId(), true);
    GetMenuBar()->Enable(idFoldersBar, explorer);
    ShowFolderPane(explorer && settings_.ViewFolders == 1);
    folderCaption_->Show(explorer);
    goUp_->Show(explorer);
    listPane_->Layout();
    if (model_.SetExplorerStyle(explorer) && model_.IsOpen()) ShowModel();
}

void TMainForm::FoldersBarClick(wxCommandEvent&) {
    settings_.ViewFolders = settings_.ViewFolders == 1 ? 0 : 1;
    GetMenuBar()->Check(idFoldersBar, settings_.ViewFolders == 1);
    ShowFolderPane(settings_.ViewFolders == 1);
}

void TMainForm::ShowFolderPane(bool show) {
    if (show && !splitter_->IsSplit()) {
        folderPane_->Show();
        splitter_->SplitVertically(folderPane_, listPane_, lastSashPosition_);
    } else if (!show && splitter_->IsSplit()) {
        lastSashPosition_ = splitter_->GetSashPosition();
        splitter_->Unsplit(folderPane_);
    }
}

void TMainForm::SelectionClick(wxCommandEvent& e) {
    if (e.GetId() == idSelectAll)
        model_.SelectAll();
    else if (e.GetId() == idInvertSelection)
        model_.InvertSelection();
    else
        model_.UnSelectAll();
    // The list reports each change back; the model already holds the answer.
    syncingSelection_ = true;
    for (size_t i = 0; i < model_.ViewEntries.size(); ++i)
        list_->SetItemState(static_cast<long>(i),
                            model_.ViewEntries[i].Selected ? wxLIST_STATE_SELECTED : 0,
                            wxLIST_STATE_SELECTED);
    syncingSelection_ = false;
    list_->SetFocus();
    model_.UpdateSelectionStatus();
    UpdateStatus();
}

void TMainForm::ListSelectionChange(wxListEvent&) {
    if (syncingSelection_) return;
    std::vector<size_t> rows;
    for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<size_t>(i));
    model_.SetSelection(rows);
    SetStatusText(Utf8(model_.StatusText), sfFirst);
}

void TMainForm::ListItemActivated(wxListEvent& e) {
    if (e.GetIndex() < 0) return;
    if (model_.OpenRow(static_cast<size_t>(e.GetIndex()))) {
        ShowModel();
        FocusListWithoutSelection();
    }
}

void TMainForm::GoUpClick(wxCommandEvent&) {
    if (!model_.IsOpen() || !model_.CanGoUp()) return;
    model_.GoUp();
    ShowModel();
    FocusListWithoutSelection();
}

void TMainForm::FocusListWithoutSelection() {
    syncingSelection_ = true;
    for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        list_->SetItemState(i, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    syncingSelection_ = false;
    list_->SetFocus();
    model_.UnSelectAll();
    UpdateStatus();
}

void TMainForm::TreeSelChanged(wxTreeEvent& e) {
    if (syncingTree_ || !model_.IsOpen() || !e.GetItem().IsOk()) return;
    const auto* data = static_cast<const TNodeData*>(tree_->GetItemData(e.GetItem()));
    if (!data) return;
    const int32_t node = data->Node;
    goUp_->Enable(node != 0);
    tree_->Disable();
    model_.SelectTreeNode(node);
    tree_->Enable();
    ShowModel();
}

void TMainForm::DefaultWidthsClick(wxCommandEvent&) {
    SetDefaultColumnWidths();
}

void TMainForm::SetDefaultColumnWidths() {
    for (int c = 0; c < colPath; ++c)
        list_->SetColumnWidth(c, kColumns[c].DefaultWidth);
    list_->SetColumnWidth(colPath, std::max(list_->GetClientSize().x - 400, 40));
}

// The path column takes the room the other five leave.
void TMainForm::FitPathColumn() {
    int others = 0;
    for (int c = 0; c < colPath; ++c)
        others += list_->GetColumnWidth(c);
    list_->SetColumnWidth(colPath, std::max(list_->GetClientSize().x - others - 20, 40));
}

void TMainForm::FormResize(wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { FitPathColumn(); });
}

void TMainForm::ToolbarStatusClick(wxCommandEvent& e) {
    const bool show = e.IsChecked();
    if (e.GetId() == idViewToolbar) {
        settings_.ViewToolbar = show ? 1 : 0;
        GetToolBar()->Show(show);
    } else {
        settings_.ViewStatusLine = show ? 1 : 0;
        GetStatusBar()->Show(show);
    }
    SendSizeEvent();
}

void TMainForm::ClearHistoryClick(wxCommandEvent&) {
    model_.ClearRecent();
    UpdateRecentMenu();
}

void TMainForm::LampClick(wxMouseEvent&) {
    ShowCenteredMessage("The red light on the right of the Brindle's status \rline is on when "
                        "Brindle is busy (for example \rwhile busy archiving files). The green "
                        "light is \ron when Brindle is not busy, and ready for action.",
                        wxOK | wxICON_INFORMATION);
}

void TMainForm::ShowCenteredMessage(const std::string& text, long style) {
    wxString shown = Utf8(text);
    shown.Replace("\r", "\n");
    wxMessageDialog dialog(this, shown, "Brindle", style | wxCENTRE);
    dialog.ShowModal();
}

void TMainForm::FormClose(wxCloseEvent& e) {
    if (model_.IsOpen()) CloseArchiveCommand();
    if (splitter_->IsSplit()) settings_.PanelSize = splitter_->GetSashPosition();
    settings_.WindowMaximized = IsMaximized() ? 1 : 0;
    if (!IsMaximized()) {
        const wxRect r = GetRect();
        settings_.WindowLeft = r.x, settings_.WindowTop = r.y;
        settings_.WindowWidth = r.width, settings_.WindowHeight = r.height;
    }
    for (int c = 0; c < kColumnCount; ++c)
        settings_.ColumnWidths[c] = list_->GetColumnWidth(c);
    store_.Save(settings_);
    e.Skip();
}

} // namespace brindle
