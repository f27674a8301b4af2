#include "app/dialogs/ViewCommands.h"

#include <wx/utils.h>

#include "app/BrndUnit.h"
#include "app/Operations.h"
#include "app/commands/Commands.h"
#include "app/dialogs/AViewUnit.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/ViewUnit.h"
#include "platform/FileSystem.h"

namespace brindle {

namespace {

void Show(TMainForm& form, TViewMode mode, const std::string& entryName, const std::string& file) {
    switch (mode) {
    case vmAssociated: wxLaunchDefaultApplication(ToWx(file)); return;
    case vmInternal: (new TAsciview(&form, entryName, file))->Show(); return;
    case vmViewer: {
        const std::string& viewer = form.Settings().Viewer;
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
    const std::string file = ExtractEntryToTemp(form, entry);
    if (file.empty()) return;
    view.ViewTempFiles.push_back(file);
    Show(form, mode, entry.Name, file);
}

} // namespace brindle
