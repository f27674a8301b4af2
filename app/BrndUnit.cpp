// The main window's construction, command routing and the mirroring of the
// archive view model into the list, the tree and the status bar.
#include "app/BrndUnit.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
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
#include <chrono>
#include <filesystem>

#include "app/DragOut.h"
#include "app/MainIds.h"
#include "app/ShellCommands.h"
#include "app/ViewTexts.h"
#include "app/commands/Commands.h"
#include "app/commands/Enabling.h"
#include "app/dialogs/CheckOutUnit.h"
#include "app/dialogs/DragUnit.h"
#include "app/dialogs/EntryCommands.h"
#include "app/dialogs/FindCommands.h"
#include "app/dialogs/MsgUnit.h"
#include "app/dialogs/PasswordFormUnit.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace {

// The constructor passes these to SetMinSize, so the frame cannot be dragged smaller than this in
// either direction.
constexpr int kMinWidth = 259, kMinHeight = 200;
// PlaceWindow grows the window to at least this many device-independent pixels high; it never
// shrinks a taller window.
constexpr int kUsefulHeight = 420;
// Each lamp is a square bitmap of this side. The lamp status fields are 10 pixels wider than this,
// which leaves room for the 4-pixel offset the size handler gives each lamp.
constexpr int kLampSize = 12;
// 31 December 2026, 23:58: a date whose text is as long as any in the locale.
constexpr int32_t kWidestDosDate = (46 << 25) | (12 << 21) | (31 << 16) | (23 << 11) | (58 << 5);
// The leading spaces indent the caption, since the label is added to the folder pane's sizer with
// only a 2-pixel border.
constexpr const char* kFoldersCaption = "  Folders";

// Entry i labels the menu id idArrange1 + i, which SortClick turns into sort order i + 1. Both the
// View menu and the header context menu take their eight items from here, so the count must stay
// in step with the eight ids bound in BindCommands.
const char* const kArrangeCaptions[] = {"by &Name", "by &Path",         "by &Type",
                                        "by &Size", "by Pac&ked Size",  "by &Ratio",
                                        "by &Date", "by &Orginal Order"};

// The kinds read through libarchive, in every "All archives" group and their own.
#define LIBARCHIVE_PATTERNS                                                                        \
    "*.7z;*.xz;*.txz;*.lzma;*.bz2;*.tbz2;*.tbz;*.zst;*.tzst;*.lz4;*.lz;"                           \
    "*.iso;*.cpio;*.a;*.deb;*.rpm"
// The open dialog's filter, the default being "All Archives, encoded and .exe files".
const char* const kOpenFilter =
    "Zip/JAR (Java ARchiver) files, Quake3 files|*.zip;*.jar;*.pk3|"
    "Rar files|*.rar|Lha files|*.lzh;*.lha|Arj files|*.arj|Arc files|*.arc|Zoo files|*.zoo|"
    "Ace files|*.ace|Cab files|*.cab|TAR/GZIP files|*.tar;*.tar.gz;*.gz;*.z;*.tgz|"
    "Encoded files|*.xxe;*.uue|"
    "All archives|*.zip;*.jar;*.pk3;*.rar;*.lzh;*.lha;*.arj;*.arc;*.zoo;*.ace;*.cab;*.tar;"
    "*.tar.gz;*.gz;*.z;*.tgz;" LIBARCHIVE_PATTERNS "|"
    "All archives, encoded files|*.zip;*.jar;*.pk3;*.rar;*.lzh;*.lha;*.arj;*.arc;*.zoo;*.ace;"
    "*.cab;*.tar;*.tar.gz;*.gz;*.z;*.tgz;" LIBARCHIVE_PATTERNS ";*.xxe;*.uue|"
    "All Archives, encoded and .exe files|*.zip;*.jar;*.pk3;*.rar;*.lzh;*.lha;*.arj;*.arc;"
    "*.zoo;*.ace;*.cab;*.tar;*.tar.gz;*.gz;*.z;*.tgz;" LIBARCHIVE_PATTERNS ";*.xxe;*.uue;*.exe|"
    "7z, xz, bzip2, zstd, ISO, cpio, deb and rpm files|" LIBARCHIVE_PATTERNS "|"
    "All files|*";
#undef LIBARCHIVE_PATTERNS
// wxFileDialog counts description|pattern pairs from zero, so 12 picks the thirteenth pair of
// kOpenFilter. Adding or removing a group before that pair shifts the default to another group.
constexpr int kDefaultOpenFilter = 12;

// Commands the window carries out itself; the archive commands go to their
// modules (app/commands).
const int kWindowCommands[] = {
    idOpenArchive,     idCloseArchive,        idExit,          idSelectAll,    idInvertSelection,
    idUnSelectAll,     idViewToolbar,         idViewStatusBar, idFoldersBar,   idClassicStyle,
    idExplorerStyle,   idDefaultColumnWidths, idRefresh,       idLargeIcons,   idListStyle,
    idDetails,         idClearHistory,        idOpenRow,       idLargeButtons, idFlatButtons,
    idShowToolbarText, idShowToolTips,        idAlignLeft,     idAlignRight,   idAlignTop,
    idAlignBottom};

// True for the five recent-file ids, the eight arrange ids and every id in kWindowCommands.
// ApplyCommandStates counts such an id as carried out even when it has no entry in the command
// table. For example, idRecent1 + 4 is a window command, but idRecent1 + 5 is not.
bool IsWindowCommand(int id) {
    return (id >= idRecent1 && id < idRecent1 + 5) || (id >= idArrange1 && id < idArrange1 + 8) ||
           std::find(std::begin(kWindowCommands), std::end(kWindowCommands), id) !=
               std::end(kWindowCommands);
}

// Window messages run at most this often during an operation: often enough to
// repaint and take a click, rarely enough not to slow the run down.
constexpr auto kMessagePumpInterval = std::chrono::milliseconds(15);

// Archive kinds a file dropped on the empty window may be.
const char* const kDroppableExts[] = {".exe", ".rar", ".arj", ".arc", ".ace", ".lha",
                                      ".lzh", ".jar", ".tar", ".gz",  ".cab", ".zoo",
                                      ".xxe", ".uue", ".zip", ".tgz", ".pk3"};

// Model strings are held as UTF-8 std::string. Converting them with FromUTF8 keeps non-ASCII names
// intact whatever the current locale is.
wxString Utf8(const std::string& s) {
    return wxString::FromUTF8(s);
}

// Draws a filled circle with a black outline on a light grey square. Selecting wxNullBitmap
// detaches the bitmap from the memory DC, so the drawing is complete before the bitmap is handed
// to a wxStaticBitmap.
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

// Files dropped on the window go to the window's drop handling.
class TFileDrop : public wxFileDropTarget {
public:
    // The form is held by reference, so the target must not outlive the window. Both targets are
    // given to windows that this form owns.
    explicit TFileDrop(TMainForm& form) : form_(form) {}
    // A drop that arrives while a drag out of the window is running is refused. Otherwise the
    // names are copied as UTF-8, and the handling is deferred with CallAfter, so the toolkit's
    // drop call returns before any dialog or operation starts. Returning true reports the drop as
    // accepted.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        if (DragOutRunning()) return false;
        std::vector<std::string> paths;
        for (const wxString& n : names)
            paths.push_back(n.utf8_string());
        // The lambda captures a plain pointer and its own copy of the paths, because the
        // wxArrayString belongs to the drop call and is gone by the time CallAfter runs.
        TMainForm* form = &form_;
        form_.CallAfter([form, paths] { form->DropFiles(paths); });
        return true;
    }

private:
    TMainForm& form_;
};

// A tree item's node in the model's folder tree.
struct TNodeData : wxTreeItemData {
    // wxTreeCtrl owns the item data and deletes it with its item. SyncTree gives each item the
    // index of its node in model_.FolderTree(), with 0 for the root.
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

// The virtual list calls this only for cells it is about to paint. Asking for text alone skips the
// image lookup.
wxString TFileList::OnGetItemText(long item, long column) const {
    int image = -1;
    wxString text;
    form_.OnVMGetItemInfo(item, column, TMainForm::kMaskText, image, text);
    return text;
}

// Only the name column shows an icon; -1 tells the list to draw no image in any other column.
int TFileList::OnGetItemColumnImage(long item, long column) const {
    if (column != colName) return -1;
    int image = -1;
    wxString text;
    form_.OnVMGetItemInfo(item, column, TMainForm::kMaskImage, image, text);
    return image;
}

// Fills only the parts that the mask asks for. A row index outside ViewEntries leaves both outputs
// as the caller set them, so the list gets -1 and an empty string.
void TMainForm::OnVMGetItemInfo(long item, long subItem, int mask, int& image,
                                wxString& text) const {
    if (item < 0 || static_cast<size_t>(item) >= model_.ViewEntries.size()) return;
    const tfile& row = model_.ViewEntries[item];
    if (mask & kMaskImage) image = row.ImageIndex;
    // The text comes from RowInfo(item).Texts, indexed by column. A column outside
    // 0..kColumnCount-1 leaves the text empty instead of reading past the array.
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
    // The first show is not held back until the window manager has told the size
    // of its decorations: meanwhile the toolkit keeps the window realized 2 pixels
    // wide, and showing it then lays the toolbar out in those 2 pixels.
    m_deferShow = false;
    // The order of the calls matters. BindCommands needs list_ and tree_ from BuildPanes,
    // ApplySettings reads the menus, the toolbar, the status bar and the splitter, and
    // CloseArchiveCommand dereferences checkOut_, so each of these must come after what it uses.
    SetMinSize(wxSize(kMinWidth, kMinHeight));
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildPanes();
    BindCommands();
    // The model reports status text through this callback. It writes to the first status field,
    // which BuildStatusBar has already created.
    model_.OnStatusText = [this](const std::string& text) { SetStatusText(Utf8(text), sfFirst); };
    // The operations object is given the model, the settings and this window. RunOperation, the
    // interrupt handlers and DropFiles ask it whether a run is going on.
    ops_ = std::make_unique<TOperations>(model_, settings_, *this);
    // The output form is created once and parented to the main window. OutputLine appends every
    // line of an operation's output to it.
    output_ = new TMsgForm(this);
    checkOut_ = std::make_unique<TCheckOutRecord>();
    // The frame's own drop target catches drops outside the list. The list gets a second TFileDrop
    // in BindCommands, and both forward to DropFiles.
    SetDropTarget(new TFileDrop(*this));
    // The message-pump hook is installed before any archive can be opened, so every engine run can
    // repaint the window and take a click.
    InstallMessagePump();
    ApplySettings();
    BindShellCommands(*this);
    // Starts the window in the no-archive state: empty list and tree, the model's captions, and
    // archive commands disabled.
    CloseArchiveCommand();
}

// Clears the hook that InstallMessagePump set, so engine runs no longer yield to the toolkit once
// the window is gone.
TMainForm::~TMainForm() {
    platform::SetProcessMessagesHook({});
}

// Lets window messages run from inside engine runs, throttled; a click or key
// then reaches the interrupt and Cancel while the run goes on.
void TMainForm::InstallMessagePump() {
    // The lambda keeps the time of its last pump in its own mutable capture. A call within 15 ms
    // of that time returns at once. For example, calls at 0, 10 and 16 ms after a pump pump only
    // at 16 ms. Yield(true) returns without yielding when the application is already inside a
    // Yield, so a nested call does nothing.
    platform::SetProcessMessagesHook([last = std::chrono::steady_clock::now()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kMessagePumpInterval) return;
        last = now;
        if (wxTheApp) wxTheApp->Yield(true);
    });
}

// fileMenu_ is kept as a member because UpdateRecentMenu looks up the recent-file items in it. The
// text after a tab in a label is that item's accelerator.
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
    // The five recent items start with only their number. UpdateRecentMenu adds the paths. The
    // count of five must match IsWindowCommand, the RecentClick binding and UpdateRecentMenu.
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
    // Consecutive radio items form one group, and a separator ends the group. Classic and Explorer
    // therefore exclude each other, and Large Icons, List and Details form a second group.
    view->AppendRadioItem(idClassicStyle, "Classic Display Style");
    view->AppendRadioItem(idExplorerStyle, "Explorer Display Style");
    view->AppendSeparator();
    // The submenu is filled here but appended to View after the list styles, so its radio items
    // form their own group.
    auto* arrange = new wxMenu;
    for (int i = 0; i < 8; ++i)
        arrange->AppendRadioItem(idArrange1 + i, kArrangeCaptions[i]);
    view->AppendRadioItem(idLargeIcons, "Lar&ge Icons");
    view->AppendRadioItem(idListStyle, "&List");
    view->AppendRadioItem(idDetails, "&Details");
    view->AppendSeparator();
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

// Builds the toolbar from the current settings only. RebuildToolBar calls it again after the old
// bar has been removed.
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
    // Small buttons keep only the everyday eight; large ones follow the "Buttons"
    // mask, one character per button in toolbar order.
    const int smallSet[] = {idNewArchive, idAdd,    idOpenArchive, idExtract,
                            idFavorites,  idDelete, idView,        idCheckout};
    // The index is AlignToolbar, in the same order as idAlignLeft + i in the toolbar menu. The
    // clamp maps a stored value outside 0..3 to the nearest end; for example, 7 gives wxTB_BOTTOM
    // and -2 gives wxTB_LEFT.
    const long aligns[] = {wxTB_LEFT, wxTB_RIGHT, wxTB_TOP, wxTB_BOTTOM};
    long style = aligns[std::clamp(settings_.AlignToolbar, 0, 3)];
    if (settings_.FlatButtons == 1) style |= wxTB_FLAT;
    if (settings_.ShowToolbarText == 1) style |= wxTB_TEXT;
    wxToolBar* bar = CreateToolBar(style);
    // Large buttons are 32 pixels square and small ones 16. Only the bitmap size given to the
    // toolbar is DIP-scaled.
    const wxSize size = settings_.LargeButtons == 1 ? wxSize(32, 32) : wxSize(16, 16);
    bar->SetToolBitmapSize(FromDIP(size));
    for (size_t i = 0; i < std::size(buttons); ++i) {
        const TButton& b = buttons[i];
        // With large buttons, character i of the Buttons mask decides button i, and buttons past
        // the end of the mask are shown. For example, "1101" shows New and Open, hides Favorites,
        // shows Properties, and shows all ten buttons after those four. With small buttons, only
        // the eight in smallSet appear.
        const bool shown =
            settings_.LargeButtons == 1
                ? i >= settings_.Buttons.size() || settings_.Buttons[i] == '1'
                : std::find(std::begin(smallSet), std::end(smallSet), b.id) != std::end(smallSet);
        if (shown)
            bar->AddTool(b.id, b.caption, wxArtProvider::GetBitmap(b.art, wxART_TOOLBAR, size),
                         settings_.ToolbarTips == 1 ? b.caption : "");
        // The separator is added even when its button is hidden, so the groups stay apart whatever
        // the mask hides.
        if (b.id == idFavorites || b.id == idPrintListing || b.id == idView || b.id == idCheckout)
            bar->AddSeparator();
    }
    // Realize lays out the tools just added; without it the toolbar does not show them.
    bar->Realize();
}

// The bar has four fields. The two -1 widths share the free width equally, and the two lamp fields
// are fixed. The gauge and the Cancel button are children of the bar placed over the second field,
// and both stay hidden until RunOperation shows them.
void TMainForm::BuildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(kStatusFieldCount);
    const int widths[kStatusFieldCount] = {-1, -1, kLampSize + 10, kLampSize + 10};
    bar->SetStatusWidths(kStatusFieldCount, widths);
    // Both lamps always exist, and SetBusy shows exactly one of them. A click on either one brings
    // up the LampClick explanation.
    busyLamp_ = new wxStaticBitmap(bar, wxID_ANY, LampBitmap(*wxRED));
    readyLamp_ = new wxStaticBitmap(bar, wxID_ANY, LampBitmap(*wxGREEN));
    for (wxStaticBitmap* lamp : {busyLamp_, readyLamp_})
        lamp->Bind(wxEVT_LEFT_DOWN, &TMainForm::LampClick, this);
    progress_ = new wxGauge(bar, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                            wxDefaultValidator, kProgressName);
    cancelRun_ = new wxButton(bar, idCancelRun, "Cancel", wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT, wxDefaultValidator, kCancelRunName);
    progress_->Hide();
    cancelRun_->Hide();
    cancelRun_->Bind(wxEVT_BUTTON, &TMainForm::CancelRunClick, this);
    // Status fields cannot hold controls, so this handler places the gauge, the button and the
    // lamps over their field rectangles on every resize. e.Skip() lets the bar carry out its own
    // size handling as well.
    bar->Bind(wxEVT_SIZE, [this, bar](wxSizeEvent& e) {
        wxRect rect;
        const int buttonWidth = cancelRun_->GetBestSize().x;
        // Before the window has its size the bar may be a few pixels wide: nothing
        // is placed at a negative size.
        if (bar->GetFieldRect(sfSecond, rect) && rect.width > buttonWidth + 4 && rect.height > 4) {
            // The button sits at the right of the field and the gauge takes the rest, less a
            // 4-pixel gap, inset 2 pixels at top and bottom. For example, a field at x 300 that is
            // 200 wide and 20 high, with a button 60 wide, gets the button at x 440 and a gauge
            // 136 by 16 at x 300.
            cancelRun_->SetSize(rect.GetRight() - buttonWidth, rect.y, buttonWidth, rect.height);
            progress_->SetSize(rect.x, rect.y + 2, rect.width - buttonWidth - 4, rect.height - 4);
        }
        // Each lamp sits 4 pixels in from the left and 2 pixels down from the top of its field.
        if (bar->GetFieldRect(sfBusyLamp, rect)) busyLamp_->Move(rect.x + 4, rect.y + 2);
        if (bar->GetFieldRect(sfReadyLamp, rect)) readyLamp_->Move(rect.x + 4, rect.y + 2);
        e.Skip();
    });
    // Shows the green lamp at start. SetBusy(false) ends a busy cursor only if one is active, so
    // this call does not disturb the cursor.
    SetBusy(false);
}

// Puts the folder pane, with its caption and tree, on the left of a splitter, and the list pane,
// with its caption row and list, on the right.
void TMainForm::BuildPanes() {
    splitter_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSP_LIVE_UPDATE | wxSP_3DSASH);
    // While the sash is dragged, neither pane can be made narrower than 40 pixels.
    splitter_->SetMinimumPaneSize(40);

    folderPane_ = new wxPanel(splitter_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL, kFolderPaneName);
    auto* foldersLabel = new wxStaticText(folderPane_, wxID_ANY, kFoldersCaption);
    tree_ = new wxTreeCtrl(folderPane_, idFolderTree, wxDefaultPosition, wxDefaultSize,
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE, wxDefaultValidator,
                           kFolderTreeName);
    // The tree takes ownership of this image list. SyncTree gives every item image 0, and image 1
    // when the item is selected.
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
    // With ellipsizing at the start, a long folder path loses its beginning and keeps the deepest
    // folder names visible.
    folderCaption_ = new wxStaticText(listPane_, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxST_ELLIPSIZE_START, kFolderCaptionName);
    captionRow->Add(folderCaption_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    captionRow->Add(goUp_, 0, wxALL, 1);
    list_ = new TFileList(listPane_, *this);
    // SetImageList does not pass ownership, so the images stay owned by icons_. The rows'
    // ImageIndex values index into this list.
    list_->SetImageList(&icons_.Images(), wxIMAGE_LIST_SMALL);
    for (int c = 0; c < kColumnCount; ++c) {
        const TColumnInfo& info = kColumns[c];
        const wxListColumnFormat format = info.Align == TColumnInfo::Right    ? wxLIST_FORMAT_RIGHT
                                          : info.Align == TColumnInfo::Centre ? wxLIST_FORMAT_CENTRE
                                                                              : wxLIST_FORMAT_LEFT;
        // Each column starts at least 60 pixels wide. ApplySettings then replaces these widths
        // with the defaults or the saved widths.
        list_->AppendColumn(info.Caption, format, std::max(info.DefaultWidth, 60));
    }
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    listSizer->Add(captionRow, 0, wxEXPAND);
    listSizer->Add(list_, 1, wxEXPAND);
    listPane_->SetSizer(listSizer);

    // ApplySettings moves the sash to the saved PanelSize afterwards, when one is stored.
    splitter_->SplitVertically(folderPane_, listPane_, lastSashPosition_);
}

// Every id in the command table goes to RouteCommand. The window's own commands get their own
// handlers. The ranged Bind calls rely on the ids of each range being contiguous.
void TMainForm::BindCommands() {
    for (const TCommand& c : CommandTable())
        Bind(wxEVT_MENU, &TMainForm::RouteCommand, this, c.Id);
    // The range idLargeIcons..idDetails covers Large Icons, List and Details.
    Bind(wxEVT_MENU, &TMainForm::ViewStyleClick, this, idLargeIcons, idDetails);
    Bind(wxEVT_MENU, &TMainForm::ToolBarOptionClick, this, idLargeButtons, idAlignBottom);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Acts on the focused row, not on the selection. -1 means no row has focus, and then
            // nothing happens.
            const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            if (row >= 0) OpenRowCommand(*this, static_cast<size_t>(row));
        },
        idOpenRow);
    // A right click on a tool opens the toolbar options menu.
    Bind(wxEVT_TOOL_RCLICKED, &TMainForm::ToolBarContextMenu, this);
    list_->Bind(wxEVT_CONTEXT_MENU, &TMainForm::ListContextMenu, this);
    list_->Bind(wxEVT_KEY_DOWN, &TMainForm::ListKeyDown, this);
    // The generic list takes clicks in its inner windows.
    for (wxWindow* inner : list_->GetChildren()) {
        inner->Bind(wxEVT_LEFT_DOWN, &TMainForm::ListMouseDown, this);
        inner->Bind(wxEVT_LEFT_UP, &TMainForm::ListMouseUp, this);
    }
    // Starting a drag in the list hands the selected rows to DragOutSelection.
    list_->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) { DragOutSelection(*this); });
    // The list covers most of the frame, so it needs its own target. It forwards to the same
    // DropFiles as the frame's target.
    list_->SetDropTarget(new TFileDrop(*this));
    Bind(wxEVT_MENU, &TMainForm::FileOpenClick, this, idOpenArchive);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { CloseArchiveCommand(); }, idCloseArchive);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, idExit);
    // idRecent1..idRecent1 + 4 is the five recent items, and idArrange1..idArrange1 + 7 is the
    // eight sort orders.
    Bind(wxEVT_MENU, &TMainForm::RecentClick, this, idRecent1, idRecent1 + 4);
    Bind(wxEVT_MENU, &TMainForm::SortClick, this, idArrange1, idArrange1 + 7);
    Bind(wxEVT_MENU, &TMainForm::StyleClick, this, idClassicStyle, idExplorerStyle);
    Bind(wxEVT_MENU, &TMainForm::FoldersBarClick, this, idFoldersBar);
    // This range holds Select All, Invert Selection and UnSelect All. SelectionClick tells them
    // apart by id.
    Bind(wxEVT_MENU, &TMainForm::SelectionClick, this, idSelectAll, idUnSelectAll);
    Bind(wxEVT_MENU, &TMainForm::DefaultWidthsClick, this, idDefaultColumnWidths);
    Bind(wxEVT_MENU, &TMainForm::ToolbarStatusClick, this, idViewToolbar, idViewStatusBar);
    Bind(wxEVT_MENU, &TMainForm::ClearHistoryClick, this, idClearHistory);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // Refresh reads the open archive again through Fill. With nothing open it does
            // nothing.
            if (model_.IsOpen()) Fill();
        },
        idRefresh);
    Bind(wxEVT_BUTTON, &TMainForm::GoUpClick, this, idGoUp);
    list_->Bind(wxEVT_LIST_COL_CLICK, &TMainForm::ListColumnClick, this);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &TMainForm::ListItemActivated, this);
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, &TMainForm::ListSelectionChange, this);
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &TMainForm::ListSelectionChange, this);
    list_->Bind(wxEVT_LIST_ITEM_FOCUSED, &TMainForm::ListSelectionChange, this);
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &TMainForm::TreeSelChanged, this);
    // The handler is bound to the list pane, not the frame, so the path column is refitted when a
    // sash drag changes the pane's size as well.
    listPane_->Bind(wxEVT_SIZE, &TMainForm::FormResize, this);
    Bind(wxEVT_CLOSE_WINDOW, &TMainForm::FormClose, this);
}

// This needs every window that the Build functions create. The saved column widths are applied
// after the defaults, and only a saved width above 0 replaces a default. PlaceWindow comes after
// the widths because it sums them to choose the window's width.
void TMainForm::ApplySettings() {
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
    ApplyListStyle();
    // ApplyCommandStates keeps this item's current state, so it stays disabled until
    // EnableViewLastOutput turns it on.
    GetMenuBar()->Enable(idViewLastOutput, false); // until an operation has output
    UpdateRecentMenu();
    PlaceWindow();
    Layout();
}

// The saved place, else the middle of the screen; never so small that the
// toolbar or the list's columns are cut off (the default size is from days of
// smaller fonts).
void TMainForm::PlaceWindow() {
    // The width needed is the larger of the toolbar's best width and the total column width,
    // adding the sash position when the folder pane shows, plus the frame's border and 24 DIP. For
    // example, columns of 700, a sash of 150, a toolbar of 500 and a border of 16 give 890. IncTo
    // only grows: at 100% scaling, 1000×380 becomes 1000×420.
    int columns = 0;
    for (int c = 0; c < kColumnCount; ++c)
        columns += list_->GetColumnWidth(c);
    if (folderPane_->IsShown()) columns += splitter_->GetSashPosition();
    const int chrome = GetSize().x - GetClientSize().x + FromDIP(24);
    const int width = std::max(GetToolBar()->GetBestSize().x, columns) + chrome;
    wxSize size = GetSize();
    size.IncTo(wxSize(width, FromDIP(kUsefulHeight)));
    SetSize(size);
    // The saved position is used only when both coordinates are 0 or more; otherwise the window is
    // centred. Maximize comes after SetSize, so restoring the window returns it to the computed
    // size.
    if (settings_.WindowLeft >= 0 && settings_.WindowTop >= 0)
        Move(settings_.WindowLeft, settings_.WindowTop);
    else
        Centre();
    if (settings_.WindowMaximized) Maximize();
}

// Each command is on when the enabling table allows it for the open archive and
// something carries it out: the window itself or a command module.
void TMainForm::ApplyCommandStates() {
    // TArchiveState describes the open archive to CommandStates, which returns (id, on) pairs.
    // ReadOnly is true when the archive file exists and bit 1 of its platform attributes is set.
    TArchiveState state;
    state.Open = model_.IsOpen();
    state.Kind = model_.ArchiveKind;
    state.Extension =
        brindle::Lower(std::filesystem::path(model_.ArchiveName).extension().string());
    state.ReadOnly = state.Open && platform::FileExists(model_.ArchiveName) &&
                     (platform::FileAttributes(model_.ArchiveName) & 1) != 0;
    state.Spanned = model_.IsZipKind() && model_.Marlin.IsSpanned();
    state.VirusScanner = true; // the command itself says when no scanner is installed
    state.InstallAvailable = model_.InstallAvailable;
    std::vector<std::pair<int, bool>> states = CommandStates(state);
    // Every id strictly between idFirst and idCancelRun is visited. An id that has no pair from
    // CommandStates is on whenever something carries it out. One with a pair also needs that pair
    // to be true.
    for (int id = idFirst + 1; id < idCancelRun; ++id) {
        const auto it = std::find_if(states.begin(), states.end(),
                                     [id](const auto& p) { return p.first == id; });
        const bool carried = IsRouted(id) || IsWindowCommand(id);
        bool on = carried && (it == states.end() || it->second);
        // This item keeps whatever state it has now, so this loop never switches it on or off.
        if (id == idViewLastOutput) on = GetMenuBar()->IsEnabled(id);
        // The recent items and the shell command ids are left as they are. UpdateRecentMenu
        // enables the recent items by whether each path is empty.
        if ((id >= idRecent1 && id < idRecent1 + 5) || IsShellCommand(id)) continue;
        // Only ids present on the menu bar or the toolbar are touched. Context-menu items copy the
        // menu bar's state later, in ListContextMenu.
        if (GetMenuBar()->FindItem(id)) GetMenuBar()->Enable(id, on);
        if (GetToolBar()->FindById(id)) GetToolBar()->EnableTool(id, on);
    }
}

// The flag affects only whether the list takes input. The command states come from the model in
// ApplyCommandStates.
void TMainForm::EnableArchiveCommands(bool open) {
    ApplyCommandStates();
    list_->Enable(open);
}

void TMainForm::EnableViewLastOutput() {
    GetMenuBar()->Enable(idViewLastOutput, true);
}

void TMainForm::RouteCommand(wxCommandEvent& e) {
    // A disabled command does nothing, even when it comes from an accelerator or a toolbar button,
    // and so does any command while an operation runs. Every table entry with this id runs.
    if (!GetMenuBar()->IsEnabled(e.GetId()) || ops_->Running()) return;
    // A key pressed right after a click may come before the deferred read of the
    // selection: the command acts on the rows the list shows as selected.
    if (selectionReadPending_) ReadListSelection();
    for (const TCommand& c : CommandTable())
        if (c.Id == e.GetId()) c.Run(*this);
}

// ---------------------------------------------------------------------------
// Opening and filling

bool TMainForm::OpenArchiveFile(const std::string& path) {
    // An open archive is closed first, which offers to remove a checkout. The tree is cleared
    // because SyncTree builds the tree only when it is empty.
    if (model_.IsOpen()) CloseArchiveCommand();
    tree_->DeleteAllItems();
    const TOpenResult opened = model_.OpenArchive(path);
    SetTitle(Utf8(model_.WindowCaption));
    EnableArchiveCommands(true);
    UpdateRecentMenu();
    // AlreadyFilled means the model has read the rows itself, and success is then whether it is
    // still open. Any other result reads the rows through Fill, which closes the archive on
    // failure.
    const bool ok = opened == TOpenResult::AlreadyFilled ? model_.IsOpen() : Fill();
    if (ok) ShowModel();
    // The states are set again after the rows are read, so they use the archive kind and install
    // availability as they stand after the read.
    ApplyCommandStates();
    if (ok) AddOpenedFolderToFavorites(*this);
    if (ok) OfferInstallOnOpen(*this);
    return ok;
}

bool TMainForm::OpenExistingArchive(const std::string& path) {
    // A missing path is also removed from the recent list, so its menu entry goes away.
    if (!platform::FileExists(path)) { // folders included
        ShowCenteredMessage("File not found: " + path, wxOK | wxICON_ERROR);
        model_.RemoveRecent(path);
        UpdateRecentMenu();
        return false;
    }
    return OpenArchiveFile(path);
}

// The busy lamp and cursor are shown for the time the model reads the rows. On failure the error
// is shown, the recent menu is redrawn, and the window returns to the no-archive state.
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
    // A virtual list only needs the row count; it asks OnGetItemText for visible cells. Refresh is
    // needed because rows at the same indexes may now hold other entries.
    list_->SetItemCount(static_cast<long>(model_.ViewEntries.size()));
    list_->Refresh();
    folderCaption_->SetLabel(Utf8(model_.FolderCaption));
    // Go Up works only for an open archive in Explorer style that is below its top folder.
    goUp_->Enable(model_.IsOpen() && model_.ExplorerStyle() && model_.CanGoUp());
    if (model_.ExplorerStyle()) SyncTree();
    UpdateSortMarks();
    UpdateStatus();
}

// Builds the tree control from the model once per archive, then selects the
// current folder's node.
void TMainForm::SyncTree() {
    // syncingTree_ makes TreeSelChanged ignore the selection events that building and selecting
    // cause, so the model is not told to change folder again. The build assumes node 0 is the root
    // and that every node's parent has a lower index, because items[nodes[i].Parent] must already
    // exist when node i is appended.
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
    // Collects the node's ancestors, up to but not including the root. For example, node 5 with
    // parent 3, whose parent is 0, gives [5, 3], and the reversed walk goes to 3 and then to 5.
    std::vector<int32_t> pathToRoot;
    for (int32_t n = want; n > 0; n = nodes[n].Parent)
        pathToRoot.push_back(n);
    wxTreeItemId item = tree_->GetRootItem();
    // At each level the child item taken is the one at the node's position in its parent's
    // Children list. That matches the tree when Children lists nodes in the order their items were
    // appended.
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
    // If the walk left the tree, nothing is selected.
    if (item.IsOk()) {
        tree_->Expand(item);
        tree_->SelectItem(item);
    }
    syncingTree_ = false;
}

// Sort orders 1 to 8 check idArrange1 + order - 1; any other order leaves the radio items as they
// are. The header arrow points up when Up differs from SortReversed. For example, Up with a
// reversed sort shows a descending arrow.
void TMainForm::UpdateSortMarks() {
    const int32_t order = model_.SortOrder();
    if (order >= 1 && order <= 8) GetMenuBar()->Check(idArrange1 + order - 1, true);
    const TSortArrow arrow = SortArrow(order);
    if (arrow.Column >= 0)
        list_->ShowSortIndicator(arrow.Column, arrow.Up != model_.SortReversed());
    else
        list_->RemoveSortIndicator();
}

// This reads recent[0] to recent[4], so RecentFiles must always hold five entries. An empty entry
// shows as "&n " alone and is disabled.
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

// Calls to wxBeginBusyCursor nest, so every SetBusy(true) needs a matching SetBusy(false). The
// wxIsBusy check means SetBusy(false) never ends a cursor when none is active, as after
// RunOperation.
void TMainForm::SetBusy(bool busy) {
    busy_ = busy;
    busyLamp_->Show(busy);
    readyLamp_->Show(!busy);
    if (busy)
        wxBeginBusyCursor();
    else if (wxIsBusy())
        wxEndBusyCursor();
}

// The checkout removal offer comes before the model closes. The captions, the title and the status
// texts are then taken from the closed model.
void TMainForm::CloseArchiveCommand() {
    OfferCheckOutRemoval(*this, *checkOut_);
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
    // Start folder 0 is the program folder and 2 is the configured startup folder. Any other value
    // means the last folder an archive was opened from.
    const std::string folder = settings_.StartupBaseFolder == 0   ? platform::ProgramFolder()
                               : settings_.StartupBaseFolder == 2 ? settings_.StartupFolder
                                                                  : settings_.LastOpenDir;
    wxFileDialog dialog(this, "Open Archive", Utf8(folder), wxEmptyString, kOpenFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    dialog.SetFilterIndex(kDefaultOpenFilter);
    if (dialog.ShowModal() != wxID_OK) return;
    // The list takes focus only when the archive opened.
    if (OpenArchiveFile(dialog.GetPath().utf8_string())) list_->SetFocus();
}

void TMainForm::RecentClick(wxCommandEvent& e) {
    // The id gives an index from 0 to 4 into the recent files. An empty slot does nothing.
    const std::string path = model_.RecentFiles()[e.GetId() - idRecent1];
    if (!path.empty()) OpenExistingArchive(path);
}

void TMainForm::SortClick(wxCommandEvent& e) {
    // For example, "by &Size" is idArrange1 + 3, which gives order 4. The view is redrawn only
    // when SetSortOrder returns true.
    if (model_.SetSortOrder(e.GetId() - idArrange1 + 1)) ShowModel();
}

void TMainForm::ListColumnClick(wxListEvent& e) {
    const int column = e.GetColumn();
    if (column < 0 || column >= kColumnCount) return;
    // Each column carries the sort order it stands for, and the model toggles that order. A column
    // outside the table is ignored.
    model_.ToggleSortOrder(kColumns[column].SortOrder);
    ShowModel();
}

void TMainForm::StyleClick(wxCommandEvent& e) {
    // The menu and panes change first. The rows are redrawn only when the model reports a change
    // and an archive is open.
    const bool explorer = e.GetId() == idExplorerStyle;
    ShowDisplayStyle(explorer);
    if (model_.SetExplorerStyle(explorer) && model_.IsOpen()) ShowModel();
}

// The folder bar item works only in Explorer style. The folder pane needs both Explorer style and
// ViewFolders, and Classic style hides the caption and Go Up. Calling Layout makes the caption
// row's sizer account for the hidden or shown controls.
void TMainForm::ShowDisplayStyle(bool explorer) {
    GetMenuBar()->Check(explorer ? idExplorerStyle : idClassicStyle, true);
    GetMenuBar()->Enable(idFoldersBar, explorer);
    GetMenuBar()->Check(idFoldersBar, settings_.ViewFolders == 1);
    ShowFolderPane(explorer && settings_.ViewFolders == 1);
    folderCaption_->Show(explorer);
    goUp_->Show(explorer);
    listPane_->Layout();
}

// The configuration dialog changed the settings: the window takes on every look
// setting at once, the settings are saved, and an open archive is read again so
// that its rows follow the display style.
void TMainForm::ApplyConfiguration() {
    // The toolbar is rebuilt from the new settings, the menus and panes follow them, the settings
    // are saved, and the archive is read again. The size event then lays out the frame around the
    // new toolbar and status bar.
    RebuildToolBar();
    GetMenuBar()->Check(idViewToolbar, settings_.ViewToolbar == 1);
    GetMenuBar()->Check(idViewStatusBar, settings_.ViewStatusLine == 1);
    GetStatusBar()->Show(settings_.ViewStatusLine == 1);
    ShowDisplayStyle(model_.ExplorerStyle());
    ApplyListStyle();
    store_.Save(settings_);
    ReopenArchive();
    SendSizeEvent();
}

void TMainForm::FoldersBarClick(wxCommandEvent&) {
    // Any stored value other than 1 turns the pane on. The item is enabled only in Explorer style,
    // so the pane is shown only there.
    settings_.ViewFolders = settings_.ViewFolders == 1 ? 0 : 1;
    GetMenuBar()->Check(idFoldersBar, settings_.ViewFolders == 1);
    ShowFolderPane(settings_.ViewFolders == 1);
}

void TMainForm::ShowFolderPane(bool show) {
    // Unsplit hides the removed pane, so the pane must be shown again before it is split back in.
    // The sash position is kept on hiding and used on showing, so the pane comes back at its old
    // width.
    if (show && !splitter_->IsSplit()) {
        folderPane_->Show();
        splitter_->SplitVertically(folderPane_, listPane_, lastSashPosition_);
    } else if (!show && splitter_->IsSplit()) {
        lastSashPosition_ = splitter_->GetSashPosition();
        splitter_->Unsplit(folderPane_);
    }
}

void TMainForm::SelectionClick(wxCommandEvent& e) {
    // The ids are a contiguous range of three, so the last branch is UnSelect All.
    if (e.GetId() == idSelectAll)
        model_.SelectAll();
    else if (e.GetId() == idInvertSelection)
        model_.InvertSelection();
    else
        model_.UnSelectAll();
    // The list reports each change back; the model already holds the answer.
    syncingSelection_ = true;
    // Each row's selection flag is pushed to the list, one call per row. The syncing flag keeps
    // ListSelectionChange from queuing a read of what the model already holds.
    for (size_t i = 0; i < model_.ViewEntries.size(); ++i)
        list_->SetItemState(static_cast<long>(i),
                            model_.ViewEntries[i].Selected ? wxLIST_STATE_SELECTED : 0,
                            wxLIST_STATE_SELECTED);
    syncingSelection_ = false;
    list_->SetFocus();
    // The model computes its selection status first, then both status fields are written from it.
    model_.UpdateSelectionStatus();
    UpdateStatus();
}

// A virtual list selects a Shift range without an event per row, and the one
// event it sends comes before the range is marked: the selection is read once
// the click or key has been handled.
void TMainForm::ListSelectionChange(wxListEvent&) {
    // One read serves any burst of events. While a read is queued, further events add nothing, and
    // events caused by SelectionClick or FocusListWithoutSelection are ignored.
    if (syncingSelection_ || selectionReadPending_) return;
    selectionReadPending_ = true;
    CallAfter([this] {
        selectionReadPending_ = false;
        // If a sync is in progress when the queued call runs, the read is skipped, because the
        // model is already in step.
        if (!syncingSelection_) ReadListSelection();
    });
}

// Hands the model the selected row indexes in ascending order. Only the first field is rewritten,
// which leaves the totals field alone.
void TMainForm::ReadListSelection() {
    std::vector<size_t> rows;
    for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<size_t>(i));
    model_.SetSelection(rows);
    SetStatusText(Utf8(model_.StatusText), sfFirst);
}

void TMainForm::ListItemActivated(wxListEvent& e) {
    // The index is -1 when no item is given, and then nothing happens.
    if (e.GetIndex() >= 0) ActivateRow(e.GetIndex());
}

// When OpenRow returns true the model has changed its view itself, and the list is redrawn with
// focus and no selection. Otherwise OpenRowCommand handles the row.
void TMainForm::ActivateRow(long row) {
    if (model_.OpenRow(static_cast<size_t>(row))) {
        ShowModel();
        FocusListWithoutSelection();
        return;
    }
    OpenRowCommand(*this, static_cast<size_t>(row));
}

// "As Web page": a single click on a row opens it as a double click would.
void TMainForm::ListMouseUp(wxMouseEvent& e) {
    // Skip comes first, so the list still selects the row on this click.
    e.Skip();
    if (settings_.AsWebPage != 1 || ops_->Running()) return;
    // The click arrives in one of the list's inner windows (rows or header):
    // the visible rows' rectangles in the list's own coordinates tell which row.
    const auto* inner = static_cast<wxWindow*>(e.GetEventObject());
    // The position is turned from the inner window's coordinates into the list's coordinates
    // through screen coordinates, because GetItemRect works in the list's coordinates.
    const wxPoint at = list_->ScreenToClient(inner->ClientToScreen(e.GetPosition()));
    // The +1 takes in a partly shown row at the bottom. For example, a top row of 10 with 20 per
    // page checks rows 10 to 30, or only 10 to 24 if the list has 25 rows.
    const long last =
        std::min<long>(list_->GetItemCount(), list_->GetTopItem() + list_->GetCountPerPage() + 1);
    // A click on the header or below the last row matches no rectangle and does nothing. A hit is
    // activated through CallAfter, once the list has finished with the click.
    for (long row = list_->GetTopItem(); row < last; ++row) {
        wxRect rect;
        if (list_->GetItemRect(row, rect) && rect.Contains(at)) {
            CallAfter([this, row] { ActivateRow(row); });
            return;
        }
    }
}

void TMainForm::GoUpClick(wxCommandEvent&) {
    // ListKeyDown calls this with a dummy event for Backspace and Alt+Up, so it must not use its
    // event.
    if (!model_.IsOpen() || !model_.CanGoUp()) return;
    model_.GoUp();
    ShowModel();
    FocusListWithoutSelection();
}

// The rows that are selected lose both their selection and their focus flag, and the model is
// cleared to match. The syncing flag keeps these changes from queuing a read.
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

// Events are ignored while SyncTree runs, when no archive is open, and for items without node
// data. Go Up is enabled unless the root, node 0, is chosen. The tree is disabled while the model
// switches folder, so it takes no clicks during the switch.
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

// The table's widths are from days of smaller fonts: a column is made at least
// as wide as its caption and a long cell in the desktop's font, so a size of
// tens of megabytes ("50,331,648") or a full date is not cut off.
int TMainForm::DefaultColumnWidth(int column) const {
    // The sample texts follow the column order. The last sample is empty, so that column's width
    // comes from its caption or the table's default.
    const std::string widest[kColumnCount] = {"a typical file name.txt",
                                              DosDateTimeText(kWidestDosDate),
                                              "50,331,648",
                                              "100%",
                                              "50,331,648",
                                              ""};
    // For example, if "50,331,648" is 60 pixels wide, its caption 40 and the table default 70, at
    // 100% scaling the width is the largest of 70, 60 + 16 = 76 and 40 + 16 = 56, which is 76.
    const int cell = list_->GetTextExtent(Utf8(widest[column])).x;
    const int caption = list_->GetTextExtent(kColumns[column].Caption).x + FromDIP(16);
    // The name column also makes room for its 20 DIP icon.
    const int icon = column == colName ? FromDIP(20) : 0;
    return std::max({kColumns[column].DefaultWidth, cell + icon + FromDIP(16), caption});
}

// The columns before colPath get their computed widths. The path column starts at the list's
// client width less 400, but never below 40; for example, 900 gives 500 and 420 gives 40.
void TMainForm::SetDefaultColumnWidths() {
    for (int c = 0; c < colPath; ++c)
        list_->SetColumnWidth(c, DefaultColumnWidth(c));
    list_->SetColumnWidth(colPath, std::max(list_->GetClientSize().x - 400, 40));
}

// The path column takes the room the other five leave.
void TMainForm::FitPathColumn() {
    // For example, a client width of 800 with 520 taken by the other columns gives the path column
    // 260. Any result below 40 becomes 40.
    int others = 0;
    for (int c = 0; c < colPath; ++c)
        others += list_->GetColumnWidth(c);
    list_->SetColumnWidth(colPath, std::max(list_->GetClientSize().x - others - 20, 40));
}

void TMainForm::FormResize(wxSizeEvent& e) {
    e.Skip();
    // The fit is deferred, so the list has its new size from the pane's layout before the path
    // column is sized.
    CallAfter([this] { FitPathColumn(); });
}

void TMainForm::ToolbarStatusClick(wxCommandEvent& e) {
    // IsChecked gives the item's new check state. The setting is stored along with the bar's
    // visibility.
    const bool show = e.IsChecked();
    if (e.GetId() == idViewToolbar) {
        settings_.ViewToolbar = show ? 1 : 0;
        GetToolBar()->Show(show);
    } else {
        settings_.ViewStatusLine = show ? 1 : 0;
        GetStatusBar()->Show(show);
    }
    // The size event lets the frame lay out its client area again around the shown or hidden bar.
    SendSizeEvent();
}

void TMainForm::ClearHistoryClick(wxCommandEvent&) {
    // No is the default button, so Enter alone keeps the history.
    if (ShowCenteredMessage("Clear the list of recently opened archives?",
                            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxID_YES)
        return;
    model_.ClearRecent();
    UpdateRecentMenu();
}

void TMainForm::LampClick(wxMouseEvent&) {
    // ShowCenteredMessage turns each \r in the text into a line break.
    ShowCenteredMessage("The red light on the right of the Brindle's status \rline is on when "
                        "Brindle is busy (for example \rwhile busy archiving files). The green "
                        "light is \ron when Brindle is not busy, and ready for action.",
                        wxOK | wxICON_INFORMATION);
}

// \r marks a line break in message texts. With wxHELP the dialog's fourth button is labelled
// "&All", and AskOverwrite maps its wxID_HELP to All. Returns the ShowModal code of the button
// pressed.
int TMainForm::ShowCenteredMessage(const std::string& text, long style) {
    wxString shown = Utf8(text);
    shown.Replace("\r", "\n");
    wxMessageDialog dialog(this, shown, "Brindle", style | wxCENTRE);
    if (style & wxHELP) dialog.SetHelpLabel("&All"); // the overwrite prompt's fourth answer
    return dialog.ShowModal();
}

// The archive is closed first, which may ask about removing a checkout. The sash is saved only
// when the folder pane shows. The position and size are saved only when the window is not
// maximized, so the restored size is kept. A column hidden by List or Large Icons style is saved
// as 0, which ApplySettings treats as unset. e.Skip() lets the default handling destroy the
// window.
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

// ---------------------------------------------------------------------------
// Operations

bool TMainForm::RunOperation(const std::function<bool()>& work) {
    // The two status texts are kept and put back after the run. Only the toolbar and the File and
    // Actions menus are disabled. The lamps are switched by hand, without a busy cursor.
    const wxString first = GetStatusBar()->GetStatusText(sfFirst);
    const wxString second = GetStatusBar()->GetStatusText(sfSecond);
    wxMenuBar& menus = *GetMenuBar();
    const int fileMenu = menus.FindMenu("File"), actionsMenu = menus.FindMenu("Actions");
    GetToolBar()->Disable();
    menus.EnableTop(fileMenu, false);
    menus.EnableTop(actionsMenu, false);
    SetStatusText(wxEmptyString, sfSecond);
    progress_->SetValue(0);
    progress_->Show();
    cancelRun_->Show();
    busy_ = true;
    busyLamp_->Show(true);
    readyLamp_->Show(false);
    bool ok = false;
    try {
        // While work runs, the message-pump hook lets the Cancel button and clicks or keys in the
        // list reach their handlers. Any exception counts as failure.
        ok = work();
    } catch (...) {
        ok = false;
    }
    progress_->Hide();
    cancelRun_->Hide();
    SetBusy(false);
    menus.EnableTop(fileMenu, true);
    menus.EnableTop(actionsMenu, true);
    GetToolBar()->Enable();
    SetStatusText(first, sfFirst);
    SetStatusText(second, sfSecond);
    return ok;
}

// With no archive name this does nothing, and a file that has gone closes the archive. The tree is
// cleared so SyncTree builds it again. Fill runs whatever OpenArchive returns.
void TMainForm::ReopenArchive() {
    const std::string path = model_.ArchiveName;
    if (path.empty()) return;
    if (!platform::FileExists(path)) {
        CloseArchiveCommand();
        return;
    }
    tree_->DeleteAllItems();
    model_.OpenArchive(path);
    Fill();
    ApplyCommandStates();
}

void TMainForm::CancelRunClick(wxCommandEvent&) {
    // Cancel raises the interrupt at once, without asking.
    ops_->Interrupt(true);
}

// A click in the list or a key while a run is going asks whether to go on;
// the run stops at its next check unless the answer is Yes.
void TMainForm::InterruptQuestion() {
    // The interrupt is raised before the question and lowered only on Yes, so any other way of
    // closing the box leaves the run interrupted.
    ops_->Interrupt(true);
    if (ShowCenteredMessage("Archive Operation Interrupted. Continue?",
                            wxYES_NO | wxICON_WARNING) == wxID_YES)
        ops_->Interrupt(false);
}

// During a run the click is not skipped, so the list does not act on it.
void TMainForm::ListMouseDown(wxMouseEvent& e) {
    if (ops_->Running()) {
        InterruptQuestion();
        return;
    }
    e.Skip();
}

// During a run a key only brings up the interrupt question. Otherwise Delete runs the delete
// command only while its menu item is enabled, Backspace or Alt+Up goes one folder up, and any
// other key gets the list's own handling.
void TMainForm::ListKeyDown(wxKeyEvent& e) {
    if (ops_->Running()) {
        InterruptQuestion();
        return;
    }
    const int key = e.GetKeyCode();
    if (key == WXK_DELETE && GetMenuBar()->IsEnabled(idDelete)) {
        RunDeleteCommand(*this);
    } else if (key == WXK_BACK || (key == WXK_UP && e.AltDown())) {
        // GoUpClick does not use its event, so an empty one is enough.
        wxCommandEvent up;
        GoUpClick(up);
    } else {
        e.Skip();
    }
}

// Yes, No and the "&All" button map to their answers. Cancel or closing the box gives Cancel.
TOverwriteAnswer TMainForm::AskOverwrite(const std::string& text) {
    switch (ShowCenteredMessage(text, wxYES_NO | wxCANCEL | wxHELP | wxICON_QUESTION)) {
    case wxID_YES: return TOverwriteAnswer::Yes;
    case wxID_NO: return TOverwriteAnswer::No;
    case wxID_HELP: return TOverwriteAnswer::All;
    default: return TOverwriteAnswer::Cancel;
    }
}

// password is both input and output. The result is whatever the password dialog returns.
bool TMainForm::AskPassword(std::string& password) {
    return brindle::AskPassword(this, "Password", password);
}

// Only OK goes on to the next volume; Cancel or closing the box returns false.
bool TMainForm::AskNextVolume(const std::string& text) {
    return ShowCenteredMessage(text, wxOK | wxCANCEL | wxICON_QUESTION) == wxID_OK;
}

void TMainForm::OutputLine(const std::string& line) {
    output_->AddLine(line);
}

void TMainForm::ShowFileStatus(const std::string& text) {
    SetStatusText(Utf8(text), sfFirst);
}

// The gauge's range is 0 to 100, so the value is clamped; for example, 130 shows as 100 and -5 as
// 0.
void TMainForm::ShowProgress(int32_t percent) {
    progress_->SetValue(std::clamp(percent, 0, 100));
}

void TMainForm::ShowError(const std::string& text) {
    ShowCenteredMessage(text, wxOK | wxICON_ERROR);
}

void TMainForm::ShowInformation(const std::string& text) {
    ShowCenteredMessage(text, wxOK | wxICON_INFORMATION);
}

// Drops are ignored while an operation runs. With an archive open, the files are added only while
// Add is enabled. With none open, only a single file with a listed extension is opened. For
// example, "Data.ZIP" gives ".zip" and opens, "x.tar.gz" gives ".gz" and opens, and two files do
// nothing.
void TMainForm::DropFiles(const std::vector<std::string>& paths) {
    if (paths.empty() || ops_->Running()) return;
    if (model_.IsOpen()) {
        if (GetMenuBar()->IsEnabled(idAdd)) RunDragDrop(*this, paths);
        return;
    }
    const std::string ext =
        brindle::Lower(std::filesystem::path(paths.front()).extension().string());
    const bool archive = std::find(std::begin(kDroppableExts), std::end(kDroppableExts), ext) !=
                         std::end(kDroppableExts);
    if (paths.size() == 1 && archive) OpenExistingArchive(paths.front());
}

// ---------------------------------------------------------------------------
// Context menus, list styles, toolbar options

void TMainForm::ListContextMenu(wxContextMenuEvent& e) {
    // A point counts as the header when it is at or below the list's top edge, on no row, within
    // two character heights of the top, and an archive is open. With a character height of 16 that
    // means y from 0 to 31. The menu's commands are handled by the same handlers as the menu bar.
    wxMenu menu;
    const wxPoint at = list_->ScreenToClient(e.GetPosition());
    int flags = 0;
    const bool onHeader = at.y >= 0 && list_->HitTest(at, flags) < 0 &&
                          at.y < list_->GetCharHeight() * 2 && model_.IsOpen();
    if (onHeader) {
        for (int i = 0; i < 8; ++i)
            menu.AppendRadioItem(idArrange1 + i, kArrangeCaptions[i]);
        // The clamp checks item 1 or 8 when the sort order is out of range, so some radio item is
        // always checked.
        menu.Check(idArrange1 + std::clamp(model_.SortOrder(), 1, 8) - 1, true);
        menu.AppendSeparator();
        menu.Append(idProperties, "Properties...");
    } else {
        menu.Append(idOpenRow, "&Open");
        menu.AppendSeparator();
        menu.Append(idAdd, "&Add...");
        menu.Append(idDelete, "&Delete...");
        menu.Append(idExtract, "&Extract...");
        menu.Append(idView, "&View...");
        menu.AppendSeparator();
        menu.Append(idSelectAll, "&Select All");
        menu.Append(idInvertSelection, "Invert Selection");
        menu.AppendSeparator();
        menu.Append(idVirusScan, "Vi&rus Scan");
        menu.Append(idMakeExe, "Ma&ke .EXE File");
        menu.Append(idTest, "&Test...");
        menu.Append(idComment, "Archive Co&mment...");
        menu.Append(idCheckout, "&CheckOut...");
        menu.Append(idInstall, "&Install...");
        menu.AppendSeparator();
        menu.Append(idFileProperties, "File &Properties");
        menu.Enable(idOpenRow, model_.IsOpen() && list_->GetNextItem(-1, wxLIST_NEXT_ALL,
                                                                     wxLIST_STATE_FOCUSED) >= 0);
        // Open needs a focused row, and File Properties needs a command module to handle it. The
        // loop below leaves both of these alone.
        menu.Enable(idFileProperties, IsRouted(idFileProperties));
    }
    // Every other item that is also on the menu bar takes its enabled state from the menu bar,
    // which ApplyCommandStates keeps up to date.
    for (wxMenuItem* item : menu.GetMenuItems())
        if (item->GetId() != idOpenRow && item->GetId() != idFileProperties &&
            GetMenuBar()->FindItem(item->GetId()))
            item->Enable(GetMenuBar()->IsEnabled(item->GetId()));
    PopupMenu(&menu);
}

// The check and radio marks show the current settings. ToolBarOptionClick handles these items by
// id and rebuilds the bar.
void TMainForm::ToolBarContextMenu(wxCommandEvent&) {
    wxMenu menu;
    menu.AppendCheckItem(idLargeButtons, "L&arge Buttons")->Check(settings_.LargeButtons == 1);
    menu.AppendCheckItem(idFlatButtons, "&Flat Buttons")->Check(settings_.FlatButtons == 1);
    menu.AppendCheckItem(idShowToolbarText, "Show Te&xt")->Check(settings_.ShowToolbarText == 1);
    menu.AppendCheckItem(idShowToolTips, "Show ToolTip&s")->Check(settings_.ToolbarTips == 1);
    menu.AppendSeparator();
    const char* const aligns[] = {"Align &Left", "Align &Right", "Align &Top", "Align &Bottom"};
    for (int i = 0; i < 4; ++i)
        menu.AppendRadioItem(idAlignLeft + i, aligns[i])->Check(settings_.AlignToolbar == i);
    menu.AppendSeparator();
    menu.Append(idSelectButtons, "&Select Buttons...");
    // The Buttons mask applies only to large buttons in BuildToolBar, so choosing buttons is
    // offered only then.
    menu.Enable(idSelectButtons, IsRouted(idSelectButtons) && settings_.LargeButtons == 1);
    PopupMenu(&menu);
}

void TMainForm::ToolBarOptionClick(wxCommandEvent& e) {
    const int id = e.GetId();
    // Any stored value other than 1 becomes 1, so a value outside 0 and 1 turns the option on.
    auto toggle = [](int32_t& value) { value = value == 1 ? 0 : 1; };
    if (id == idLargeButtons) toggle(settings_.LargeButtons);
    if (id == idFlatButtons) toggle(settings_.FlatButtons);
    if (id == idShowToolbarText) toggle(settings_.ShowToolbarText);
    if (id == idShowToolTips) toggle(settings_.ToolbarTips);
    // The offset from idAlignLeft, 0 to 3, is the index that BuildToolBar uses in its aligns
    // table.
    if (id >= idAlignLeft && id <= idAlignBottom) settings_.AlignToolbar = id - idAlignLeft;
    RebuildToolBar();
}

// CreateToolBar in BuildToolBar expects the frame to have no toolbar, so the old one is detached
// before it is deleted. New tools start enabled, so the command states are applied again, and the
// size event lays out the client area around the new bar.
void TMainForm::RebuildToolBar() {
    wxToolBar* old = GetToolBar();
    SetToolBar(nullptr);
    delete old;
    BuildToolBar();
    GetToolBar()->Show(settings_.ViewToolbar == 1);
    ApplyCommandStates();
    SendSizeEvent();
}

void TMainForm::ViewStyleClick(wxCommandEvent& e) {
    // Large Icons stores 0, List 2 and Details 3. ApplyListStyle treats any value other than 0 or
    // 2, such as 1, as Details.
    settings_.ListStyle = e.GetId() == idLargeIcons ? 0 : e.GetId() == idListStyle ? 2 : 3;
    ApplyListStyle();
}

// Details shows every column under its header; List and Large Icons show the
// names only.
void TMainForm::ApplyListStyle() {
    const int style = settings_.ListStyle;
    GetMenuBar()->Check(style == 0 ? idLargeIcons : style == 2 ? idListStyle : idDetails, true);
    const bool details = style != 0 && style != 2;
    // The header and grid flags are cleared before they are set again, so a switch between styles
    // leaves none of the old ones.
    long flags = list_->GetWindowStyleFlag() & ~(wxLC_NO_HEADER | wxLC_HRULES | wxLC_VRULES);
    if (!details) flags |= wxLC_NO_HEADER;
    if (details && settings_.GridLines == 1) flags |= wxLC_HRULES | wxLC_VRULES;
    list_->SetWindowStyleFlag(flags);
    // Details brings back the saved widths, else the defaults; the path column
    // takes the rest.
    for (int c = 1; c < kColumnCount; ++c) {
        const int saved = settings_.ColumnWidths[c];
        list_->SetColumnWidth(c, !details ? 0 : saved > 0 ? saved : DefaultColumnWidth(c));
    }
    if (details) FitPathColumn();
    list_->Refresh();
}

} // namespace brindle
