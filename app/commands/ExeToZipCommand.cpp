// EXE to ZIP: the ZIP service turns the open self-extracting archive back into a
// ".zip" of the same base name, which then opens in the window; the ".exe" leaves
// the recent list once it is gone.
#include <filesystem>

#include "app/BrndUnit.h"
#include "app/commands/Commands.h"
#include "platform/FileSystem.h"

namespace brindle {

void ExeToZipCommand(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen() || !view.IsZipKind()) return;
    const std::string exe = view.ArchiveName;
    zipservice::TMarlin& zip = form.Operations().Zip;
    zip.SetZipFileName(exe);
    if (zip.StripSfx() != 0) {
        form.ShowError(zip.LastMessage);
        return;
    }
    if (!platform::FileExists(exe)) view.RemoveRecent(exe);
    form.OpenArchiveFile(std::filesystem::path(exe).replace_extension(".zip").string());
}

} // namespace brindle
