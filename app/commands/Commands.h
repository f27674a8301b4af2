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
struct tfile;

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
void NewArchiveCommand(TMainForm& form);
void ViewLastOutputCommand(TMainForm& form);
void VirusScanCommand(TMainForm& form);
void MoveArchiveCommand(TMainForm& form);
void CopyArchiveCommand(TMainForm& form);
void DeleteArchiveCommand(TMainForm& form);
void InstallCommand(TMainForm& form);
// After an archive opened: the installation offered when it holds a set-up
// program and "Automatic Package Installation" is on.
void OfferInstallOnOpen(TMainForm& form);
void ExeToZipCommand(TMainForm& form);
// Opens a file row: extracted to the temporary folder, then an inner archive
// opens in the window and anything else goes to the desktop's program for it.
// Extracts the entry alone, without its folders, into the temporary folder;
// returns the file, or empty when the extraction gave none.
std::string ExtractEntryToTemp(TMainForm& form, const tfile& entry);
void OpenRowCommand(TMainForm& form, size_t row);

} // namespace brindle
