// The main window's commands that act on archives. Each lives in its own module
// of this folder as one function over the window; the window binds the table
// below and routes every menu, toolbar, context-menu and key event of a command
// id to its function. A new command is a new module plus one line in the table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brindle {

class TMainForm;

using TCommandFn = void (*)(TMainForm&);

struct TCommand {
    int Id;
    TCommandFn Run;
};

const std::vector<TCommand>& CommandTable();
// Whether a command id has a module behind it (commands without one stay off).
bool IsRouted(int id);

void ExtractCommand(TMainForm& form);
void TestCommand(TMainForm& form);
void AddCommand(TMainForm& form);
// A spanned ZIP cannot be updated: says so and answers true.
bool RefusedAsSpanned(TMainForm& form);
// The Add dialog opened on the folder of dropped files with them selected.
void AddDroppedFiles(TMainForm& form, const std::vector<std::string>& paths);
void NewArchiveCommand(TMainForm& form);
void ViewCommand(TMainForm& form);
void ViewLastOutputCommand(TMainForm& form);
void VirusScanCommand(TMainForm& form);
void MoveArchiveCommand(TMainForm& form);
void CopyArchiveCommand(TMainForm& form);
void DeleteArchiveCommand(TMainForm& form);
void InstallCommand(TMainForm& form);
void ExeToZipCommand(TMainForm& form);
// Opens a file row: extracted to the temporary folder, then an inner archive
// opens in the window and anything else goes to the desktop's program for it.
void OpenRowCommand(TMainForm& form, size_t row);

} // namespace brindle
