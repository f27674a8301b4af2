// The archive search: finds the folders that hold ZIP or RAR files below chosen
// roots, on a worker thread so that the window stays live and Stop acts at once.
// TArchiveSearch is the plain search a test drives without a window; TSearchForm
// runs it and puts the folders found into the favourite folders.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Settings.h"

class wxRadioButton;
class wxChoice;
class wxStaticText;
class wxButton;

namespace brindle {

// Whether a file name ends in ".zip" or ".rar", in any case.
bool IsSearchedArchive(const std::string& name);

class TArchiveSearch {
public:
    struct TProgress {
        std::string Folder; // the folder being searched
        int64_t FoldersSearched = 0;
        int64_t FilesFound = 0;
        bool Done = false;
    };

    ~TArchiveSearch() { Stop(); }
    // Searches each root recursively on a worker thread; symbolic links are not
    // followed, unreadable folders are skipped.
    void Start(std::vector<std::string> roots);
    // Asks the worker to end and waits for it.
    void Stop();
    TProgress Progress() const;
    // The folders found so far, each with a final "/", in order of discovery and
    // each once.
    std::vector<std::string> Folders() const;

private:
    void Run(const std::vector<std::string>& roots);
    void SearchFolder(const std::string& folder);

    std::thread worker_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    TProgress progress_;
    std::vector<std::string> folders_;
};

// The roots offered in the drive list: the file system's root and the home folder.
std::vector<std::string> SearchRoots();

class TSearchForm : public wxDialog {
public:
    TSearchForm(wxWindow* parent, TFavorites& favorites, std::string lastOpenDir);

private:
    void Button1Click(wxCommandEvent&);
    void ChooseFileYourself();
    void TimerTick(wxTimerEvent&);
    void ShowProgress(const TArchiveSearch::TProgress& p);

    TFavorites& favorites_;
    std::string lastOpenDir_;
    wxRadioButton* sAll_ = nullptr;
    wxRadioButton* sDisk_ = nullptr;
    wxRadioButton* sMan_ = nullptr;
    wxChoice* drives_ = nullptr;
    wxStaticText* label2_ = nullptr;
    wxStaticText* label3_ = nullptr;
    wxButton* button1_ = nullptr;
    wxButton* button2_ = nullptr;
    wxTimer timer_;
    TArchiveSearch search_;
    bool searching_ = false;
};

} // namespace brindle
