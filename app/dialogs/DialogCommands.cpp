/*
 * Each command takes the main window and returns early when there is nothing to act on (no open
 * archive, or no focused row in range). Otherwise it shows its dialog modally and acts on the
 * result through the window's model. Only the comment and rename commands change anything on disk
 * or in the view.
 */
#include "app/dialogs/DialogCommands.h"

#include <wx/msgdlg.h>

#include <filesystem>

#include "app/BrndUnit.h"
#include "app/dialogs/CommentUnit.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/FilePropUnit.h"
#include "app/dialogs/RenameUnit.h"
#include "app/dialogs/ZipPropUnit.h"

namespace brindle {

void RunCommentCommand(TMainForm& form) {
    TArchiveView& model = form.Model();
    if (!model.IsOpen()) return;
    const bool editable = model.IsZipKind();
    // Archives that are not ZIP get an empty comment in a read-only dialog, and the function
    // returns right after it closes.
    const std::string before = editable ? model.Marlin.ArchiveComment() : std::string();
    TCommentForm dialog(&form, std::filesystem::path(model.ArchiveName).parent_path().string());
    dialog.SetComment(before, editable);
    dialog.ShowModal();
    if (!editable || dialog.Comment() == before) return;
    // The error code is cleared first, so a nonzero value afterwards can only come from this
    // write.
    model.Marlin.LastErrCode = 0;
    model.Marlin.SetArchiveComment(dialog.Comment());
    // The archive keeps its old comment when the rewrite failed: say why.
    if (model.Marlin.LastErrCode != 0)
        BrindleMessage(&form, model.Marlin.LastMessage, wxOK | wxICON_ERROR);
}

void RunZipPropCommand(TMainForm& form) {
    if (!form.Model().IsOpen()) return;
    TZipPropForm(&form, ZipPropTexts(form.Model())).ShowModal();
}

void RunFilePropCommand(TMainForm& form) {
    // The focused row is -1 when none is focused; it is checked against the view's entries before
    // use.
    const long row = form.FileList().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const auto& entries = form.Model().ViewEntries;
    if (row < 0 || size_t(row) >= entries.size()) return;
    TFilePropForm(&form, FilePropTexts(entries[size_t(row)], DesktopTypeName)).ShowModal();
}

void RunRenameArchiveCommand(TMainForm& form) {
    TArchiveView& model = form.Model();
    if (!model.IsOpen()) return;
    const std::string oldPath = model.ArchiveName;
    TRenameForm dialog(&form, oldPath);
    if (dialog.ShowModal() != wxID_OK || dialog.NewPath() == oldPath) return;
    // The old path leaves the recent list before the archive is reopened under its new name.
    model.RemoveRecent(oldPath);
    form.OpenArchiveFile(dialog.NewPath());
}

} // namespace brindle
