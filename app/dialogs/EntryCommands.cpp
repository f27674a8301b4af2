#include "app/dialogs/EntryCommands.h"

#include <wx/msgdlg.h>

#include "app/BrndUnit.h"
#include "app/Operations.h"
#include "app/commands/Commands.h"
#include "app/dialogs/DeleteUnit.h"
#include "app/dialogs/MsgUnit.h"
#include "app/dialogs/RenameFUnit.h"

namespace brindle {

namespace {

long FocusedRow(TMainForm& form) {
    return form.FileList().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

// Whether the open archive is a ZIP the commands may change; a spanned one is
// refused with its reason.
bool ChangeableZip(TMainForm& form) {
    TArchiveView& view = form.Model();
    return view.IsOpen() && view.IsZipKind() && !view.ViewEntries.empty() &&
           !RefusedAsSpanned(form);
}

// The row to rename: the focused one, else the first selected; never the parent
// row.
long RenameRow(TMainForm& form) {
    const auto& entries = form.Model().ViewEntries;
    long row = FocusedRow(form);
    if (row < 0 || size_t(row) >= entries.size())
        row = form.FileList().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || size_t(row) >= entries.size() || entries[size_t(row)].IsParentRow()) return -1;
    return row;
}

// The dialog's records as the ZIP service takes them. A folder keeps its final
// separator, so the service renames every entry below it; its entries keep their
// own dates.
std::vector<zipservice::ZipRenameRec> ServiceRenames(const std::vector<TEntryRename>& list) {
    std::vector<zipservice::ZipRenameRec> records;
    for (const TEntryRename& r : list) {
        const bool folder = !r.Source.empty() && r.Source.back() == '\\';
        std::string dest = r.Dest;
        if (folder && (dest.empty() || dest.back() != '\\')) dest += '\\';
        records.push_back({r.Source, dest, folder ? 0u : uint32_t(r.DateTime)});
    }
    return records;
}

} // namespace

void RunDeleteCommand(TMainForm& form) {
    if (!ChangeableZip(form)) return;
    TArchiveView& view = form.Model();
    std::vector<std::string> specs;
    {
        TDeleteForm dialog(&form, view.ViewEntries, FocusedRow(form));
        if (dialog.ShowModal() != wxID_OK) return;
        specs = dialog.Specs();
    }
    form.EnableViewLastOutput();
    form.Output().Clear();
    zipservice::TMarlin& zip = form.Operations().Zip;
    zip.SetZipFileName(view.ArchiveName);
    zip.FSpecArgs = specs;
    form.RunOperation([&] {
        zip.Delete();
        return zip.ProcessedCount > 0;
    });
    form.ReopenArchive();
}

void RunRenameEntryCommand(TMainForm& form) {
    if (!ChangeableZip(form)) return;
    const long row = RenameRow(form);
    if (row < 0) return;
    TArchiveView& view = form.Model();
    const auto renamer = [&view](const std::vector<TEntryRename>& list) {
        auto records = ServiceRenames(list);
        return view.Marlin.Rename(records, 0);
    };
    TRenameFForm dialog(&form, view.ViewEntries, size_t(row), renamer);
    if (dialog.ShowModal() == wxID_OK) form.ReopenArchive();
}

} // namespace brindle
