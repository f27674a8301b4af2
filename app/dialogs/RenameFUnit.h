// Renaming one entry of the open ZIP archive: the new name is refused when another
// row already carries it (in any case), an unchanged name does nothing, anything
// else becomes one rename record for the ZIP service's Rename.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ArchiveView.h"

class wxTextCtrl;

namespace brindle {

// One entry's old and new stored name and the DOS date-time it keeps.
struct TEntryRename {
    std::string Source, Dest;
    int32_t DateTime = 0;
};
// Runs the renames on the archive; 0 when all went well, else the service's code.
using TEntryRenamer = std::function<int32_t(const std::vector<TEntryRename>&)>;

enum class TRenameCheck { Clash, Unchanged, Rename };
TRenameCheck CheckEntryRename(const std::vector<tfile>& entries, size_t row,
                              const std::string& newName);

// The record for row: both names carry the row's folder path, so an entry inside a
// folder is found by its full stored name.
TEntryRename EntryRename(const tfile& row, const std::string& newName);

class TRenameFForm : public wxDialog {
public:
    // The row's name is edited in place in entries once the rename succeeded.
    TRenameFForm(wxWindow* parent, std::vector<tfile>& entries, size_t row, TEntryRenamer renamer);

    static std::string ClashMessage(const std::string& name);
    static std::string FailureMessage(int32_t code);

private:
    void OKButtClick(wxCommandEvent&);

    std::vector<tfile>& entries_;
    size_t row_;
    TEntryRenamer renamer_;
    wxTextCtrl* fileName_ = nullptr;
};

} // namespace brindle
