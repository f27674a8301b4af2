// "Drag and Drop": files dropped on the window while an archive is open go
// through this dialog, which shows what was dropped and proposes adding it to the
// open archive with the default compression. "&New..." and "&Open..." choose
// another archive and open it in the main window first. The controls are those
// of the file manager's "Add" dialog (TAddTargetForm); the add runs through the
// window's ZIP service, its messages in the output window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/dialogs/AddTargetForm.h"

namespace brindle {

class TMainForm;

// "File dragged: PATH" for one dropped item, else "Files dragged: N".
std::string DragLabel(const std::vector<std::string>& paths);

class TDragForm : public TAddTargetForm {
public:
    TDragForm(wxWindow* parent, TSettings& settings, const std::string& archive,
              const std::vector<std::string>& paths);

    // Opens an archive in the main window, creating it when it does not exist;
    // false when it could not be opened (the target then stays).
    std::function<bool(const std::string& archive)> OpenInWindow;

private:
    void NewClick() override;
    void OpenClick() override;
    void HelpClick() override;
    void OpenAsTarget(const std::string& archive);

    TSettings& settings_;
};

// The drop on an open ZIP archive: the dialog over the window, then the add
// and the archive shown again (or, after spanning, closed with a word on why).
void RunDragDrop(TMainForm& form, const std::vector<std::string>& paths);

} // namespace brindle
