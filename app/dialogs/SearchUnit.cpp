/*
 * Finds the folders that hold ZIP or RAR archives. TArchiveSearch walks the chosen roots on its
 * own thread and writes the current folder, the counts and the folders found under one mutex,
 * while the dialog polls Progress from a 100 ms timer. When the worker reports Done, the dialog
 * copies Folders into the favourites and closes. Stop, or closing the window, joins the worker and
 * leaves the favourites as they were.
 */
#include "app/dialogs/SearchUnit.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/FavorOptUnit.h"

namespace brindle {

namespace fs = std::filesystem;
namespace names = dialog_names;

namespace {

// Kernel views of processes and devices hold no archives and some never end.
bool IsVirtualFolder(const fs::path& p) {
    // Only exact paths match: a walk from "/" meets these as its direct children, but a deeper
    // folder with the same name is still searched.
    return p == "/proc" || p == "/sys" || p == "/dev" || p == "/run";
}

// For example, "/home/u" becomes "/home/u/", "/" stays "/", and an empty string becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

// Only the last four characters count, after lowering: "A.ZIP" matches, and a name shorter than
// four characters never does.
bool IsSearchedArchive(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string ext = Lower(name.substr(name.size() - 4));
    return ext == ".zip" || ext == ".rar";
}

// Stop comes first so that any earlier worker has ended before stop_ is cleared and the shared
// state is reset; clearing stop_ before that would let the old walk run on.
void TArchiveSearch::Start(std::vector<std::string> roots) {
    Stop();
    stop_ = false;
    {
        std::lock_guard guard(lock_);
        progress_ = {};
        folders_.clear();
    }
    worker_ = std::thread([this, roots = std::move(roots)] { Run(roots); });
}

// With no worker, or one already joined, joinable is false and this returns at once.
void TArchiveSearch::Stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

TArchiveSearch::TProgress TArchiveSearch::Progress() const {
    std::lock_guard guard(lock_);
    return progress_;
}

std::vector<std::string> TArchiveSearch::Folders() const {
    std::lock_guard guard(lock_);
    return folders_;
}

// Done is set even when Stop cut the walk short, so a poller always sees the end.
void TArchiveSearch::Run(const std::vector<std::string>& roots) {
    for (const std::string& root : roots)
        if (!stop_) SearchFolder(root);
    std::lock_guard guard(lock_);
    progress_.Done = true;
}

// Depth first, one folder at a time, so Stop is seen between folders.
void TArchiveSearch::SearchFolder(const std::string& root) {
    std::vector<fs::path> pending = {fs::path(root)};
    while (!pending.empty() && !stop_) {
        const fs::path folder = pending.back();
        pending.pop_back();
        {
            std::lock_guard guard(lock_);
            // A folder is counted before it is listed, so an unreadable one still adds to
            // FoldersSearched.
            progress_.Folder = folder.string();
            ++progress_.FoldersSearched;
        }
        std::error_code error;
        // An unreadable folder sets error at construction and the body never runs; an error while
        // advancing ends only this folder's listing.
        for (fs::directory_iterator it(folder, error), end; !error && it != end && !stop_;
             it.increment(error)) {
            std::error_code kind;
            // The link test comes before is_directory, which follows links, so a linked folder is
            // never entered; a failed test counts as false.
            if (it->is_symlink(kind)) continue;
            if (it->is_directory(kind)) {
                if (!IsVirtualFolder(it->path())) pending.push_back(it->path());
                continue;
            }
            if (!IsSearchedArchive(it->path().filename().string())) continue;
            std::lock_guard guard(lock_);
            ++progress_.FilesFound;
            // This runs once per matching file, so a folder holding three archives is passed three
            // times.
            AddFavoriteFolder(folders_, WithSlash(folder.string()), SIZE_MAX);
        }
    }
}

std::vector<std::string> SearchRoots() {
    std::vector<std::string> roots = {"/"};
    // HOME is added only when it is set and non-empty, and it gets a trailing "/".
    if (const char* home = std::getenv("HOME"); home && *home) roots.push_back(WithSlash(home));
    return roots;
}

TSearchForm::TSearchForm(wxWindow* parent, TFavorites& favorites, std::string lastOpenDir)
    : wxDialog(parent, wxID_ANY, "Brindle Search"), favorites_(favorites),
      lastOpenDir_(std::move(lastOpenDir)), timer_(this) {
    auto* intro = new wxStaticText(
        this, wxID_ANY,
        "Brindle can automatically search for Zip files,  or, if  you want  to  search  for  a "
        "file yourselft, click \"Let me find it\".");
    intro->Wrap(FromDIP(360));
    sAll_ = new wxRadioButton(this, wxID_ANY, "&Search hard disk(s) on this PC", wxDefaultPosition,
                              wxDefaultSize, wxRB_GROUP, wxDefaultValidator, names::kSearchAll);
    sDisk_ = new wxRadioButton(this, wxID_ANY, "Search &disk:", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, names::kSearchDisk);
    wxArrayString roots;
    for (const std::string& r : SearchRoots())
        roots.Add(ToWx(r));
    // The list is filled from SearchRoots in the same order, so its selection index picks the
    // matching root in Button1Click.
    drives_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, roots, 0,
                           wxDefaultValidator, names::kDriveList);
    drives_->SetSelection(0);
    sMan_ = new wxRadioButton(this, wxID_ANY, "&Let me find it (not automatic)", wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, names::kSearchManual);
    label3_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(FromDIP(360), -1),
                               wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE, names::kSearchFolder);
    label2_ = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                               names::kSearchCounts);
    button1_ = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, names::kSearchStart);
    button2_ = new wxButton(this, wxID_CANCEL, "&Cancel");

    auto* diskRow = new wxBoxSizer(wxHORIZONTAL);
    diskRow->Add(sDisk_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    diskRow->Add(drives_, 1);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(button1_);
    buttons->AddButton(button2_);
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(intro, 0, wxALL, 10);
    top->Add(sAll_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(diskRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(sMan_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(label3_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(label2_, 0, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    SetMinSize(GetSize());

    sAll_->SetValue(true);
    button1_->SetDefault();
    button1_->Bind(wxEVT_BUTTON, &TSearchForm::Button1Click, this);
    Bind(wxEVT_TIMER, &TSearchForm::TimerTick, this);
    // Closing while the worker runs (Cancel is off, but Escape or the title bar
    // still close) stops it first.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        timer_.Stop();
        search_.Stop();
        e.Skip();
    });
    PlaceOverOwner(*this);
}

void TSearchForm::Button1Click(wxCommandEvent&) {
    // While a search runs, OK is relabelled Stop, so this branch is the Stop action.
    if (searching_) {
        // Stop: the favourite folders keep what they held before the search.
        timer_.Stop();
        search_.Stop();
        EndModal(wxID_CANCEL);
        return;
    }
    if (sMan_->GetValue()) {
        ChooseFileYourself();
        return;
    }
    searching_ = true;
    button1_->SetLabel("&Stop");
    button2_->Disable();
    const std::vector<std::string> roots = SearchRoots();
    // "Search hard disk(s)" always searches "/", the first root; otherwise the chosen entry is
    // used, so selection 1 is the home folder.
    search_.Start({sAll_->GetValue() ? roots.front() : roots[size_t(drives_->GetSelection())]});
    // The worker is polled, not awaited: each tick refreshes the labels and checks Done.
    timer_.Start(100);
}

void TSearchForm::ChooseFileYourself() {
    wxFileDialog open(this, "Kestrel Wizard - Select Zip File", ToWx(lastOpenDir_), wxEmptyString,
                      "Zip files|*.zip", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (open.ShowModal() != wxID_OK) return;
    // Only the chosen file's folder is added, merged into the favourites rather than replacing
    // them as a finished search does.
    AddFavoriteFolder(favorites_.Folders, fs::path(open.GetPath().utf8_string()).parent_path());
    EndModal(wxID_OK);
}

void TSearchForm::TimerTick(wxTimerEvent&) {
    const TArchiveSearch::TProgress p = search_.Progress();
    // Progress is shown before the Done test so that the final counts appear too.
    ShowProgress(p);
    if (!p.Done) return;
    timer_.Stop();
    search_.Stop();
    // The favourite folders are replaced entirely by those found.
    favorites_.Folders = search_.Folders();
    EndModal(wxID_OK);
}

void TSearchForm::ShowProgress(const TArchiveSearch::TProgress& p) {
    label3_->SetLabelText("Searching " + ToWx(p.Folder));
    // The int64_t counts are cast to long long to match %lld.
    label2_->SetLabelText(wxString::Format("Searched %lld, %lld file(s) found...",
                                           (long long)p.FoldersSearched, (long long)p.FilesFound));
}

} // namespace brindle
