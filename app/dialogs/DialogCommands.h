// The main window's commands that open one of the archive dialogs: each shows its
// dialog over the window and carries out what the dialog chose. The window binds
// each to its menu command with one line.
#pragma once

namespace brindle {

class TMainForm;

// "&Comment...": the ZIP comment is edited and written back to the archive when
// it changed; other kinds show theirs read-only.
void RunCommentCommand(TMainForm& form);
// "P&roperties...": the open archive's properties.
void RunZipPropCommand(TMainForm& form);
// The focused row's properties.
void RunFilePropCommand(TMainForm& form);
// "Re&name Archive...": renames the archive file and opens it under its new name.
void RunRenameArchiveCommand(TMainForm& form);

} // namespace brindle
