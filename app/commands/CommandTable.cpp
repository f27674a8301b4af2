// The routing table: command id to the module that carries it out.
#include <algorithm>

#include "app/MainIds.h"
#include "app/commands/Commands.h"
#include "app/dialogs/DialogCommands.h"

namespace brindle {

const std::vector<TCommand>& CommandTable() {
    static const std::vector<TCommand> table = {
        {idExtract, ExtractCommand},
        {idTest, TestCommand},
        {idDelete, DeleteCommand},
        {idAdd, AddCommand},
        {idNewArchive, NewArchiveCommand},
        {idView, ViewCommand},
        {idViewLastOutput, ViewLastOutputCommand},
        {idVirusScan, VirusScanCommand},
        {idMoveArchive, MoveArchiveCommand},
        {idCopyArchive, CopyArchiveCommand},
        {idDeleteArchive, DeleteArchiveCommand},
        {idProperties, RunZipPropCommand},
        {idComment, RunCommentCommand},
        {idRenameArchive, RunRenameArchiveCommand},
        {idInstall, InstallCommand},
        {idExeToZip, ExeToZipCommand},
    };
    return table;
}

bool IsRouted(int id) {
    const auto& table = CommandTable();
    return std::any_of(table.begin(), table.end(), [id](const TCommand& c) { return c.Id == id; });
}

} // namespace brindle
