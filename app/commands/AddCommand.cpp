// Add on ZIP-like archives: spanned archives are refused; Add opens the Add
// dialog, runs its plan through the window's ZIP service and reopens the archive.
#include <wx/msgdlg.h>

#include "app/BrndUnit.h"
#include "app/commands/Commands.h"
#include "app/dialogs/AddUnit.h"
#include "app/dialogs/MsgUnit.h"

namespace brindle {

namespace {

constexpr const char* kSpannedMessage =
    "You cannot update this ZIP file because it spans disks. The ZIP file\rformat does not permit "
    "updating ZIPs that span disks. (You can\rreplace this ZIP by deleting it first).";

void AddThroughDialog(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen() || !view.IsZipKind() || RefusedAsSpanned(form)) return;
    TAddChoices choices;
    {
        TAddForm dialog(&form, form.Settings(), view.ArchiveName);
        if (dialog.ShowModal() != wxID_OK) return;
        choices = dialog.Choices();
    }
    form.EnableViewLastOutput();
    form.Output().Clear();
    zipservice::TMarlin& zip = form.Operations().Zip;
    zip.SetZipFileName(view.ArchiveName);
    zip.TempDir = form.Settings().Temp;
    zip.AddCompLevel = choices.Level;
    zip.SetPassword(choices.Password);
    form.RunOperation([&] {
        bool ok = true;
        for (const TAddRun& run : PlanAddRuns(choices))
            ok = RunAddRun(zip, run) && ok;
        return ok;
    });
    form.ReopenArchive();
}

} // namespace

bool RefusedAsSpanned(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (!view.Marlin.IsSpanned() || view.ViewEntries.empty()) return false;
    form.ShowCenteredMessage(kSpannedMessage, wxOK | wxICON_ERROR);
    return true;
}

void AddCommand(TMainForm& form) {
    AddThroughDialog(form);
}

} // namespace brindle
