// Add on ZIP-like archives: spanned archives are refused; Add opens the Add
// dialog, runs its plan through the window's ZIP service and reopens the archive.
#include <wx/msgdlg.h>

#include <filesystem>

#include "app/BrndUnit.h"
#include "app/commands/Commands.h"
#include "app/dialogs/AddUnit.h"
#include "app/dialogs/MsgUnit.h"

namespace brindle {

namespace {

constexpr const char* kSpannedMessage =
    "You cannot update this ZIP file because it spans disks. The ZIP file\rformat does not permit "
    "updating ZIPs that span disks. (You can\rreplace this ZIP by deleting it first).";

// Runs one add; what went wrong when the service failed without showing the user
// a message of its own (a failure it only records, a folder that is gone), else
// empty.
std::string FailureOfRun(TMainForm& form, const TAddRun& run) {
    zipservice::TMarlin& zip = form.Operations().Zip;
    zip.LastErrCode = 0;
    const int32_t shownBefore = form.Operations().ZipErrorsShown();
    const bool added = RunAddRun(zip, run);
    if (form.Operations().ZipErrorsShown() != shownBefore) return {};
    if (zip.LastErrCode != 0) return zip.LastMessage;
    if (!added && !std::filesystem::is_directory(run.BaseFolder))
        return run.BaseFolder + ": no such folder.";
    return {};
}

std::string Joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : separator) + line;
    return text;
}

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
    const std::string archive = view.ArchiveName; // closed again when nothing was made
    std::vector<std::string> unreported;
    form.RunOperation([&] {
        for (const TAddRun& run : PlanAddRuns(choices))
            if (const std::string failure = FailureOfRun(form, run); !failure.empty())
                unreported.push_back(failure);
        return unreported.empty();
    });
    form.ReopenArchive();
    if (!unreported.empty())
        form.ShowCenteredMessage("The files could not be added to " + archive + ".\r\r" +
                                     Joined(unreported, "\r"),
                                 wxOK | wxICON_ERROR);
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
