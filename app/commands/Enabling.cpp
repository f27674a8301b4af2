// The enabling table: what every kind allows, then what ZIP kinds add, then
// what read-only files, engine kinds and spanned or self-extracting archives take
// away again.
#include "app/commands/Enabling.h"

#include <algorithm>
#include <map>

#include "app/ArchiveView.h"
#include "app/MainIds.h"

namespace brindle {

namespace {

// On for every open archive.
const int kEveryKind[] = {idFindFiles,     idCheckout,        idPrintListing, idPrintHtml,
                          idPrintText,     idUnSelectAll,     idRefresh,      idCloseArchive,
                          idProperties,    idCreateShortcut,  idMoveArchive,  idCopyArchive,
                          idRenameArchive, idDeleteArchive,   idExtract,      idView,
                          idSelectAll,     idInvertSelection, idRename,       idComment};
// The rest of the table: off unless a rule below turns them on.
const int kOtherCommands[] = {idAdd,       idDelete, idMakeExe,  idExeToZip,
                              idVirusScan, idTest,   idUUencode, idInstall};

} // namespace

std::vector<std::pair<int, bool>> CommandStates(const TArchiveState& s) {
    std::map<int, bool> on;
    for (int id : kEveryKind)
        on[id] = s.Open;
    for (int id : kOtherCommands)
        on[id] = false;
    if (!s.Open) return {on.begin(), on.end()};

    const bool zipKind = !TArchiveView::IsEngineKind(s.Kind);
    if (zipKind) {
        on[idAdd] = on[idDelete] = true;
        on[idMakeExe] = s.Kind == ".zip";
    }
    on[idVirusScan] = s.VirusScanner;
    if (s.ReadOnly)
        for (int id : {idMoveArchive, idAdd, idDelete, idDeleteArchive, idRenameArchive, idRename})
            on[id] = false;
    if (!zipKind)
        for (int id : {idComment, idRename, idAdd, idDelete, idMakeExe, idExeToZip})
            on[id] = false;
    if (zipKind && s.Spanned) on[idRename] = on[idMakeExe] = false;
    if (zipKind && s.Extension == ".exe") {
        on[idMakeExe] = false;
        on[idExeToZip] = true;
    }
    on[idTest] = s.Kind != ".cab" && s.Kind != ".enc";
    on[idUUencode] = s.Kind != ".enc";
    on[idInstall] = s.InstallAvailable;
    return {on.begin(), on.end()};
}

} // namespace brindle
