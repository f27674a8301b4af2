// The routing table: command id to the module that carries it out.
#include <algorithm>

#include "app/MainIds.h"
#include "app/commands/Commands.h"
#include "app/dialogs/CheckOutUnit.h"
#include "app/dialogs/DialogCommands.h"
#include "app/dialogs/EntryCommands.h"
#include "app/dialogs/ExeFormUnit.h"
#include "app/dialogs/FindCommands.h"
#include "app/dialogs/OptionCommands.h"
#include "app/dialogs/ToolCommands.h"
#include "app/dialogs/ViewCommands.h"

namespace brindle {

// Maps each routed command id to the function that carries it out. The table is a function-local
// static, so it is built on the first call and shared by every later caller, with no dependence on
// the order in which files are initialized.
const std::vector<TCommand>& CommandTable() {
    // Each handler takes the main form. Order in the list does not matter to IsRouted, which only
    // asks whether an id appears.
    static const std::vector<TCommand> table = {
        {idExtract, ExtractCommand},
        {idTest, TestCommand},
        {idDelete, RunDeleteCommand},
        {idRename, RunRenameEntryCommand},
        {idAdd, AddCommand},
        {idNewArchive, NewArchiveCommand},
        {idView, RunViewCommand},
        {idViewLastOutput, ViewLastOutputCommand},
        {idVirusScan, VirusScanCommand},
        {idMoveArchive, MoveArchiveCommand},
        {idCopyArchive, CopyArchiveCommand},
        {idDeleteArchive, DeleteArchiveCommand},
        {idProperties, RunZipPropCommand},
        {idFileProperties, RunFilePropCommand},
        {idComment, RunCommentCommand},
        {idRenameArchive, RunRenameArchiveCommand},
        {idConfiguration, RunConfigurationCommand},
        {idSelectButtons, RunSelectButtonsCommand},
        {idTipOfTheDay, RunTipCommand},
        {idAbout, RunAboutCommand},
        {idUUencode, RunUUEncodeCommand},
        {idFindFiles, RunFindCommand},
        {idFavorites, RunFavoritesCommand},
        {idConverter, RunConverterCommand},
        {idInstall, InstallCommand},
        {idExeToZip, ExeToZipCommand},
        {idReadSpan, RunReadSpanCommand},
        {idWriteSpan, RunWriteSpanCommand},
        {idCheckout, RunCheckOutCommand},
        {idMakeExe, RunMakeExeCommand},
    };
    return table;
}

// Tells whether the window dispatches this id through the table. It is a linear scan over the
// thirty entries that compares Id only, and an unknown id gives false.
bool IsRouted(int id) {
    const auto& table = CommandTable();
    return std::any_of(table.begin(), table.end(), [id](const TCommand& c) { return c.Id == id; });
}

} // namespace brindle
