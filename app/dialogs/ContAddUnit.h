// "Add" from the file manager's "Compress to Zip + options": the files chosen
// there go into a new or existing ZIP archive with the action, compression,
// hidden-file, folder-name, password and spanning options picked here. The
// archive proposed is named after the first file. How the choices become ZIP
// service runs is plain logic beside the dialog, tested without windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/SwitchRun.h"
#include "app/dialogs/AddTargetForm.h"
#include "app/dialogs/AddUnit.h"

namespace brindle {

// "Add file "PATH" to: " for one path, else "Add N files to:".
std::string ContAddLabel(const std::vector<std::string>& paths);
// The runs that add the paths with the options of `choices` (its Folder, Files
// and Folders are ignored): each path relative to its own folder, every folder
// run before the first file run.
std::vector<TAddRun> PlanContextAdd(const std::vector<std::string>& paths,
                                    const TAddChoices& choices);
// Bytes of the files, folders counted with everything below them.
int64_t TotalAddSize(const std::vector<std::string>& paths);
// Runs the plan into the service's archive; a run is not started once
// `cancelled` says so. The ZIP service's error messages, one line each.
std::vector<std::string> RunContextAdd(zipservice::TMarlin& zip, const std::vector<TAddRun>& runs,
                                       const std::function<bool()>& cancelled);

class TContAddForm : public TAddTargetForm {
public:
    TContAddForm(wxWindow* parent, const std::vector<std::string>& paths);

private:
    // New and Open only change the target; the archive is made by the add.
    void NewClick() override;
    void OpenClick() override;
};

// "-a": the dialog for the paths, then the add with a progress window; the
// errors of the add make the result.
TSwitchResult RunContAddDialog(const std::vector<std::string>& paths, const std::string& tempDir);

} // namespace brindle
