#include "app/DragOut.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/BrndUnit.h"
#include "app/Operations.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

bool dragRunning = false;

constexpr const char* kDragPasswordNotice =
    "Because this file has password, before you do first drag to expolrer you have to\renter "
    "password which will be used for all drag operations.";

// The first dragged row that is encrypted, or none.
const tfile* EncryptedRow(const std::vector<tfile>& rows, const std::vector<size_t>& dragged) {
    for (size_t row : dragged)
        if (rows[row].Encrypted) return &rows[row];
    return nullptr;
}

// Encrypted rows of a ZIP-like archive need the drag password, asked before the
// first drag that takes one and kept for the later ones (the engine's extractors
// ask for their own while they run). False when the user gave none.
bool HaveDragPassword(TMainForm& form, const std::vector<size_t>& dragged) {
    TArchiveView& view = form.Model();
    if (!view.IsZipKind()) return true;
    const tfile* encrypted = EncryptedRow(view.ViewEntries, dragged);
    if (!encrypted || !view.DragPassword.empty()) return true;
    form.ShowCenteredMessage(kDragPasswordNotice, wxOK | wxICON_INFORMATION);
    view.DragPassword = view.Marlin.AskExtractPassword(encrypted->Name, 2);
    return !view.DragPassword.empty();
}

// A folder of the drag's own, so copies never replace other files of the
// temporary folder, nor the copies of an earlier drag still lying on a desktop.
std::string MakeDragFolder(TArchiveView& view) {
    std::string folder = view.TempFolder() + "brindle-drag-XXXXXX";
    if (!::mkdtemp(folder.data())) return {};
    return folder + "/";
}

void ExtractRows(TMainForm& form, const std::vector<size_t>& dragged, const std::string& folder) {
    const std::vector<tfile>& rows = form.Model().ViewEntries;
    TExtractRequest request;
    for (size_t row : dragged)
        request.Specs.push_back(rows[row].Path + rows[row].Name);
    request.Destination = folder;
    request.UseFolderNames = false;
    request.Overwrite = true;
    TZipRoute& zip = form.Operations().Zip;
    zip.Password = form.Model().DragPassword;
    form.RunOperation([&] { return form.Operations().Extract(request); });
    zip.Password.clear();
}

// An encrypted row that did not come out tells that the remembered password is
// wrong: the next drag asks again.
void ForgetWrongPassword(TArchiveView& view, const std::vector<size_t>& dragged,
                         const std::string& folder) {
    for (size_t row : dragged) {
        const tfile& entry = view.ViewEntries[row];
        if (entry.Encrypted && !fs::exists(fs::symlink_status(folder + entry.Name)))
            view.DragPassword.clear();
    }
}

} // namespace

std::vector<size_t> DraggedRows(const std::vector<tfile>& rows) {
    std::vector<size_t> dragged;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Selected && !rows[i].IsFolderRow()) dragged.push_back(i);
    return dragged;
}

std::vector<std::string> DraggedFiles(const std::vector<tfile>& rows,
                                      const std::vector<size_t>& dragged,
                                      const std::string& folder) {
    std::vector<std::string> files;
    for (size_t row : dragged) {
        const std::string& name = rows[row].Name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            continue;
        const std::string file = folder + name;
        if (fs::is_regular_file(fs::symlink_status(file)) &&
            std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

void DragOutSelection(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (dragRunning || form.Operations().Running() || !view.IsOpen()) return;
    const std::vector<size_t> dragged = DraggedRows(view.ViewEntries);
    if (dragged.empty() || !HaveDragPassword(form, dragged)) return;
    const std::string folder = MakeDragFolder(view);
    if (folder.empty()) return;
    dragRunning = true;
    ExtractRows(form, dragged, folder);
    ForgetWrongPassword(view, dragged, folder);
    const std::vector<std::string> files = DraggedFiles(view.ViewEntries, dragged, folder);
    // The files before their folder: closing the archive removes them in this order.
    view.ViewTempFiles.insert(view.ViewTempFiles.end(), files.begin(), files.end());
    view.ViewTempFiles.push_back(folder);
    if (!files.empty()) {
        wxFileDataObject data;
        for (const std::string& file : files)
            data.AddFile(wxString::FromUTF8(file));
        wxDropSource source(data, &form.FileList());
        // The copies are ours to give away, so Shift may move them.
        source.DoDragDrop(wxGetKeyState(WXK_SHIFT) ? wxDrag_AllowMove : wxDrag_CopyOnly);
    }
    dragRunning = false;
    form.FileList().SetFocus();
}

bool DragOutRunning() {
    return dragRunning;
}

} // namespace brindle
