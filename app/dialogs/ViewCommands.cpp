/*
 * Carries out the View command in four steps: find the focused row of the file list, ask the View
 * dialog for a mode, extract that one entry into the model's temporary folder, then open the copy
 * in the chosen way. The dialog closes before extraction starts, and nothing is extracted when it
 * is cancelled. The extracted path is added to the view's ViewTempFiles before it is shown.
 * RunViewCommand is the only entry point; the two helpers run in order after the dialog returns
 * OK.
 */
#include "app/dialogs/ViewCommands.h"

#include <wx/utils.h>

#include "app/BrndUnit.h"
#include "app/Operations.h"
#include "app/dialogs/AViewUnit.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/ViewUnit.h"
#include "platform/FileSystem.h"

namespace brindle {

namespace {

// The entry alone, without its folders, in the temporary folder; empty when the
// extraction gave no file.
std::string ExtractForViewing(TMainForm& form, const tfile& entry) {
    const std::string temp = form.Model().TempFolder();
    TExtractRequest request;
    request.Specs = {entry.Path + entry.Name};
    request.Destination = temp;
    // Without folder names the file is expected at temp + entry.Name, which is exactly the path
    // checked below; Overwrite lets a second view of the same name replace the earlier copy.
    request.UseFolderNames = false;
    request.Overwrite = true;
    form.RunOperation([&] { return form.Operations().Extract(request); });
    const std::string file = temp + entry.Name;
    // The file's existence is the only success test; the operation's own result is not examined.
    return platform::FileExists(file) ? file : std::string();
}

void Show(TMainForm& form, TViewMode mode, const std::string& entryName, const std::string& file) {
    switch (mode) {
    case vmAssociated: wxLaunchDefaultApplication(ToWx(file)); return;
    case vmInternal: (new TAsciview(&form, entryName, file))->Show(); return;
    case vmViewer: {
        const std::string& viewer = form.Settings().Viewer;
        // An empty viewer path shows nothing and gives no message.
        if (viewer.empty()) return;
        const char* argv[] = {viewer.c_str(), file.c_str(), nullptr};
        wxExecute(argv, wxEXEC_ASYNC);
        return;
    }
    }
}

} // namespace

void RunViewCommand(TMainForm& form) {
    TArchiveView& view = form.Model();
    // The focused row is used, not the selection; -1 means no row has focus.
    const long row = form.FileList().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (row < 0 || size_t(row) >= view.ViewEntries.size() ||
        view.ViewEntries[size_t(row)].IsFolderRow()) {
        form.ShowCenteredMessage("No file selected for viewing.", wxOK | wxICON_INFORMATION);
        return;
    }
    const tfile entry = view.ViewEntries[size_t(row)];
    TViewMode mode;
    {
        TViewForm dialog(&form, form.Settings(), entry.Name);
        if (dialog.ShowModal() != wxID_OK) return;
        mode = dialog.Mode();
    }
    const std::string file = ExtractForViewing(form, entry);
    if (file.empty()) return;
    view.ViewTempFiles.push_back(file);
    Show(form, mode, entry.Name, file);
}

} // namespace brindle
