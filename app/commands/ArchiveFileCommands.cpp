// Commands on the archive file as a whole and on single rows: New, Move, Copy and
// Delete Archive, View and opening a row. Deleting goes to the desktop's trash
// while undo is allowed, through the one function the trash module provides.
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "app/BrndUnit.h"
#include "app/ViewTexts.h"
#include "app/commands/Commands.h"
#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"
#include "platform/Trash.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

wxString Utf8(const std::string& s) {
    return wxString::FromUTF8(s);
}

// StartupBaseFolder 0 picks the program folder and 2 the StartupFolder setting. Any other value
// picks LastOpenDir.
std::string StartFolder(const TSettings& s) {
    return s.StartupBaseFolder == 0   ? platform::ProgramFolder()
           : s.StartupBaseFolder == 2 ? s.StartupFolder
                                      : s.LastOpenDir;
}

// Copies the archive into a chosen folder; with move the old file goes. The copy
// becomes the open archive.
void CopyOrMove(TMainForm& form, bool move) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen()) return;
    const std::string path = view.ArchiveName;
    wxDirDialog dialog(&form, (move ? "Move " : "Copy ") + Utf8(path) + " &to:",
                       Utf8(fs::path(path).parent_path().string()));
    dialog.SetTitle(move ? "Move" : "Copy");
    if (dialog.ShowModal() != wxID_OK) return;
    const fs::path folder = dialog.GetPath().utf8_string();
    // Picking the archive's own folder returns silently instead of reaching copy_file, which fails
    // when source and target are the same file.
    if (folder == fs::path(path).parent_path()) return;
    const fs::path target = folder / fs::path(path).filename();
    std::error_code ec;
    // overwrite_existing replaces a same-named file in the chosen folder. Any copy failure shows
    // the same access-denied text, whatever the error code was.
    fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        form.ShowCenteredMessage("Error Copying File...\r\rCannot copy " +
                                     fs::path(path).filename().string() +
                                     ": Access is denied.\r\rMake sure that disk is not full or "
                                     "write-protected.",
                                 wxOK | wxICON_ERROR);
        return;
    }
    // The source is removed only after the copy succeeded. A failed removal is ignored, which
    // leaves both files in place while the copy is opened.
    if (move) fs::remove(path, ec);
    form.OpenArchiveFile(target.string());
}

} // namespace

void NewArchiveCommand(TMainForm& form) {
    wxFileDialog dialog(&form, "New Archive", Utf8(StartFolder(form.Settings())), wxEmptyString,
                        "Zip file (*.zip)|*.zip", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string name = dialog.GetPath().utf8_string();
    // A name with no extension gets ".zip", so "a" becomes "a.zip". A name with any extension,
    // "a.ZIP" included, stays as it is.
    if (fs::path(name).extension().empty()) name += ".zip";
    // For an existing file the user is first offered to open it. If they decline, a second
    // question decides whether the file is deleted before the name is opened.
    if (platform::FileExists(name)) {
        const std::string openIt =
            "Cannot create \"" + name + "\". file already exists." + "Open existing file?";
        if (form.ShowCenteredMessage(openIt, wxYES_NO | wxICON_WARNING) == wxID_YES) {
            form.OpenArchiveFile(name);
            return;
        }
        if (form.ShowCenteredMessage("Overwrite \"" + name + "\"?", wxYES_NO | wxICON_WARNING) !=
            wxID_YES)
            return;
        std::error_code ec;
        fs::remove(name, ec);
    }
    // The current archive is closed before the new name is opened. With AutoAdd 1, an archive that
    // opens with no entries goes straight on to the Add dialog.
    form.CloseArchiveCommand();
    form.OpenArchiveFile(name);
    if (form.Model().IsOpen() && form.Model().ViewEntries.empty() && form.Settings().AutoAdd == 1)
        AddCommand(form);
}

void MoveArchiveCommand(TMainForm& form) {
    CopyOrMove(form, true);
}

void CopyArchiveCommand(TMainForm& form) {
    CopyOrMove(form, false);
}

void DeleteArchiveCommand(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen()) return;
    const std::string path = view.ArchiveName;
    if (form.ShowCenteredMessage("Are you sure you want to delete the entire archive " + path + "?",
                                 wxYES_NO | wxICON_WARNING) != wxID_YES)
        return;
    form.CloseArchiveCommand();
    // The view's HowToDelete setting chooses between the desktop trash and a permanent removal.
    // The recent-files entry is dropped only when that call reports success.
    const bool allowUndo = view.Marlin.HowToDelete == zipservice::htdAllowUndo;
    std::error_code ec;
    const bool deleted = allowUndo ? platform::MoveToTrash(path) : fs::remove(path, ec);
    if (deleted) view.RemoveRecent(path);
    form.RefreshRecentMenu();
}

std::string ExtractEntryToTemp(TMainForm& form, const tfile& entry) {
    // Extracts a single entry, without its folder names and overwriting, into the view's temp
    // folder. It returns the path of the file there, or an empty string when no file with the
    // entry's name exists afterwards.
    const std::string temp = form.Model().TempFolder();
    TExtractRequest request;
    request.Specs = {entry.Path + entry.Name};
    request.Destination = temp;
    request.UseFolderNames = false;
    request.Overwrite = true;
    form.RunOperation([&] { return form.Operations().Extract(request); });
    const std::string file = temp + entry.Name;
    return platform::FileExists(file) ? file : std::string();
}

void OpenRowCommand(TMainForm& form, size_t row) {
    TArchiveView& view = form.Model();
    if (row >= view.ViewEntries.size()) return;
    const std::string file = ExtractEntryToTemp(form, view.ViewEntries[row]);
    if (file.empty()) return;
    // Rows with these extensions are compared lower-cased, so "DATA.ZIP" matches ".zip". Such rows
    // open as archives in this window instead of being handed to another program.
    static const char* const kArchiveExts[] = {".zip", ".rar", ".arj", ".ace", ".arc", ".zoo",
                                               ".cab", ".lzh", ".tar", ".gz",  ".uue", ".xxe"};
    const std::string ext = Lower(fs::path(file).extension().string());
    if (std::find(std::begin(kArchiveExts), std::end(kArchiveExts), ext) !=
        std::end(kArchiveExts)) {
        form.OpenArchiveFile(file);
        return;
    }
    // The temp file is recorded in ViewTempFiles before the launch, whether or not a program opens
    // it.
    view.ViewTempFiles.push_back(file);
    if (wxLaunchDefaultApplication(Utf8(file))) return;
    // No program is associated with the type: the "Viewer" setting gets the file.
    const std::string& viewer = form.Settings().Viewer;
    if (viewer.empty()) return;
    // The viewer gets the file as its single argument and runs asynchronously, so the window does
    // not wait for it to end.
    const char* argv[] = {viewer.c_str(), file.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
}

} // namespace brindle
