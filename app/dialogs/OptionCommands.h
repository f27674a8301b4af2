// The main window's commands that open the program's own dialogs: configuration,
// toolbar buttons, tip of the day and about. The routing table binds each.
#pragma once

namespace brindle {

class TMainForm;

// "&Configuration...": on OK the window takes on and saves the new settings.
void RunConfigurationCommand(TMainForm& form);
// "&Select Buttons..." of the toolbar's pop-up menu.
void RunSelectButtonsCommand(TMainForm& form);
void RunTipCommand(TMainForm& form);
void RunAboutCommand(TMainForm& form);

} // namespace brindle
