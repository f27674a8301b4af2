/*
 * Each command builds its dialog on the stack over the main window. The configuration and button
 * commands copy the result into the window's settings and call ApplyConfiguration only after OK.
 * The tip and about commands ignore how their dialog closed.
 */
#include "app/dialogs/OptionCommands.h"

#include "app/BrndUnit.h"
#include "app/dialogs/AboutUnit.h"
#include "app/dialogs/ConfigurationUnit.h"
#include "app/dialogs/SelButtUnit.h"
#include "app/dialogs/TipUnit.h"

namespace brindle {

void RunConfigurationCommand(TMainForm& form) {
    TConfigurationForm dialog(&form, form.Settings());
    if (dialog.ShowModal() != wxID_OK) return;
    dialog.Store(form.Settings());
    form.ApplyConfiguration();
}

void RunSelectButtonsCommand(TMainForm& form) {
    TSelButtForm dialog(&form, form.Settings().Buttons);
    if (dialog.ShowModal() != wxID_OK) return;
    form.Settings().Buttons = dialog.Mask();
    form.ApplyConfiguration();
}

void RunTipCommand(TMainForm& form) {
    TTipForm dialog(&form, form.Settings());
    dialog.ShowModal();
}

void RunAboutCommand(TMainForm& form) {
    TAboutForm dialog(&form);
    dialog.ShowModal();
}

} // namespace brindle
