// The main window's commands that change entries of the open ZIP archive through
// a dialog: Delete and entry Rename. Engine kinds stay read-only here (the window
// keeps both commands off for them), so every archive these reach is a ZIP.
#pragma once

namespace brindle {

class TMainForm;

// "&Delete...": the Delete dialog chooses the entries, the ZIP service removes them
// (the archive is rewritten through a temporary file) and the archive reopens.
void RunDeleteCommand(TMainForm& form);
// "&Rename...": the focused entry (or folder) gets the name the dialog takes.
void RunRenameEntryCommand(TMainForm& form);

} // namespace brindle
