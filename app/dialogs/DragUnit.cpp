/*
 * Handles files dropped on an open ZIP archive. RunDragDrop shows TDragForm, which reuses the
 * add-target controls and can switch the target through New or Open by way of the OpenInWindow
 * callback the caller installs. After OK it sets up the window's ZIP service and swaps in its own
 * message and progress handlers. It then runs the planned add through the window's operation
 * runner, restores the handlers, and reopens the target or closes it after a spanned add. The
 * dialog lives in its own scope, so it is destroyed before the add runs.
 */
#include "app/dialogs/DragUnit.h"

#include <wx/choice.h>

#include <algorithm>
#include <filesystem>

#include "app/BrndUnit.h"
#include "app/ShellCommands.h"
#include "app/ShellIntegration.h"
#include "app/ViewTexts.h"
#include "app/commands/Commands.h"
#include "app/dialogs/ContAddUnit.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/LnEUnit.h"
#include "app/dialogs/MsgUnit.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpenLastVolume = "Now, because you were creating spanning disks, you have "
                                        "to open \rthe last archive of this archive set.";

} // namespace

std::string DragLabel(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return "File dragged: " + paths.front();
    return "Files dragged: " + std::to_string(paths.size());
}

TDragForm::TDragForm(wxWindow* parent, TSettings& settings, const std::string& archive,
                     const std::vector<std::string>& paths)
    : TAddTargetForm(parent, "Drag and Drop", "TDragForm", true), settings_(settings) {
    Propose(DragLabel(paths), archive, settings.DefaultCompression);
    // Quake 3 packages are always stored.
    ComboBox2->Enable(brindle::Lower(fs::path(archive).extension().string()) != ".pk3");
}

void TDragForm::NewClick() {
    const std::string name = AskNewName(StartupBaseFolderPath(settings_));
    // An existing file is used only when OpenExistingInstead agrees; otherwise, or when no name
    // was given, nothing changes.
    if (name.empty() || (fs::exists(name) && !OpenExistingInstead(name))) return;
    OpenAsTarget(name);
}

void TDragForm::OpenClick() {
    const std::string name = AskExistingName(StartupBaseFolderPath(settings_));
    if (!name.empty()) OpenAsTarget(name);
}

void TDragForm::OpenAsTarget(const std::string& archive) {
    // Without a callback the target is set directly. With one, the target is set only when the
    // window managed to open the archive.
    if (!OpenInWindow || OpenInWindow(archive)) SetTarget(archive);
}

void TDragForm::HelpClick() {
    OpenHelpPage(this, "index.html");
}

void RunDragDrop(TMainForm& form, const std::vector<std::string>& paths) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen() || !view.IsZipKind() || RefusedAsSpanned(form)) return;
    TAddChoices choices;
    std::string target;
    {
        TDragForm dialog(&form, form.Settings(), view.ArchiveName, paths);
        dialog.OpenInWindow = [&form](const std::string& archive) {
            // A target that does not exist yet (from New) first closes the current archive. The
            // callback's result is that of OpenArchiveFile.
            if (!fs::exists(archive)) form.CloseArchiveCommand();
            return form.OpenArchiveFile(archive);
        };
        if (dialog.ShowModal() != wxID_OK) return;
        choices = dialog.Choices();
        target = dialog.Target();
    }
    form.EnableViewLastOutput();
    form.Output().Clear();
    zipservice::TMarlin& zip = form.Operations().Zip;
    zip.SetZipFileName(target);
    zip.TempDir = form.Settings().Temp;
    zip.AddCompLevel = choices.Level;
    zip.SetPassword(choices.Password);
    if (choices.Spanning == spCustom) {
        zip.MaxVolumeSize = choices.MaxVolumeSize;
        zip.KeepFreeOnDisk1 = choices.FreeOnFirstDisk;
    }
    // Both handlers are saved and restored after the run, because the replacements capture locals
    // such as done and blocks by reference, and those are gone once this function returns.
    const auto savedMessage = zip.OnMessage;
    const auto savedProgress = zip.OnProgress;
    zip.OnMessage = [&form](zipservice::TMarlin& z, int32_t code, const std::string& message) {
        form.OutputLine(message);
        if (code > 0 && !z.Unattended)
            form.ShowCenteredMessage("Error Msg: " + message, wxOK | wxICON_INFORMATION);
    };
    // Progress counts blocks of kProgressBlock bytes. The +1 keeps blocks at least 1 when nothing
    // is to be added, and done is capped at blocks, so the percentage stays within 0 to 100.
    const int64_t blocks = TotalAddSize(paths) / kProgressBlock + 1;
    int64_t done = 0;
    zip.OnProgress = [&](zipservice::TMarlin&, zipservice::ProgressType type,
                         const std::string& name, int32_t) {
        if (type == zipservice::pgFileStart) form.ShowFileStatus("Adding \"" + name + "\"");
        if (type == zipservice::pgBytesDone) done = std::min(done + 1, blocks);
        if (type == zipservice::pgBatchEnd) form.ShowFileStatus({});
        form.ShowProgress(static_cast<int32_t>(done * 100 / blocks));
    };
    // The runner is told the add succeeded when RunContextAdd returns an empty result.
    // Cancellation is polled through the service's CancelRequested flag.
    form.RunOperation([&] {
        return RunContextAdd(zip, PlanContextAdd(paths, choices),
                             [&zip] { return zip.CancelRequested; })
            .empty();
    });
    zip.OnMessage = savedMessage;
    zip.OnProgress = savedProgress;
    // Without spanning the target is reopened to show the new entries. After a spanned add the
    // user is told to open the last volume, and the archive is closed.
    if (choices.Spanning == spNone) {
        form.OpenArchiveFile(target);
        return;
    }
    form.ShowCenteredMessage(kOpenLastVolume, wxOK | wxICON_INFORMATION);
    form.CloseArchiveCommand();
}

} // namespace brindle
