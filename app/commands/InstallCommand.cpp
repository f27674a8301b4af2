// Install: the archive goes into a work folder with its folders, and after the
// user chose "&Install" in the installation dialog its set-up program (SETUP.EXE
// at the top or INSTALL.EXE anywhere) runs there while the window keeps
// repainting; the work folder goes afterwards. The program comes out of a
// downloaded archive, so nothing starts unasked.
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "app/BrndUnit.h"
#include "app/ViewTexts.h"
#include "app/commands/Commands.h"
#include "app/commands/WorkFolder.h"
#include "app/dialogs/InstallUnit.h"

namespace brindle {

namespace {

// The set-up program's stored name ("disk1\\install.exe"), empty without one.
std::string SetupProgram(const TArchiveView& view) {
    const auto row =
        std::find_if(view.ViewEntries.begin(), view.ViewEntries.end(), [](const tfile& r) {
            const std::string name = Lower(r.Name);
            return (r.Path.empty() && name == "setup.exe") || name == "install.exe";
        });
    return row == view.ViewEntries.end() ? std::string() : row->Path + row->Name;
}

std::string HostPath(std::string stored) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    return stored;
}

} // namespace

void InstallCommand(TMainForm& form) {
    const std::string stored = SetupProgram(form.Model());
    if (stored.empty()) return;
    {
        TInstallForm offer(&form, form.Settings());
        if (offer.ShowModal() != wxID_OK) return;
    }
    const TWorkFolder work(form);
    if (!work.Extracted()) {
        form.ShowError("The archive could not be extracted; nothing was installed.");
        return;
    }
    const std::string program = work.Path() + "/" + HostPath(stored);
    // Archives made elsewhere keep no mode bits; the user asked for this program
    // to run, so its owner may execute it.
    std::error_code ignored;
    std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, ignored);
    const char* argv[] = {program.c_str(), nullptr};
    long code = -1;
    form.RunOperation([&] {
        code = wxExecute(argv, wxEXEC_SYNC);
        return code != -1;
    });
    if (code == -1) form.ShowError("The set-up program could not be started: " + stored);
}

void OfferInstallOnOpen(TMainForm& form) {
    if (OffersInstallOnOpen(form.Settings(), form.Model().InstallAvailable)) InstallCommand(form);
}

} // namespace brindle
