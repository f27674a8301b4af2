#include "app/FirstActivation.h"

#include "app/CommandLine.h"
#include "app/ShellIntegration.h"
#include "app/dialogs/AssociateUnit.h"
#include "app/dialogs/TipUnit.h"

namespace brindle {

void RunFirstActivation(wxWindow* parent, TSettings& settings,
                        const std::vector<std::string>& params, const std::string& programPath) {
    TShellIntegration shell(programPath);
    // A failed association leaves the desktop as it was; the start goes on.
    CheckAssociation(parent, settings, shell, params);
    if (ShowTipAtStart(settings.TipOfTheDay, params)) {
        TTipForm tip(parent, settings);
        tip.ShowModal();
    }
}

} // namespace brindle
