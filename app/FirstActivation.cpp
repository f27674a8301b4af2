// Plain message dialogs stand in for the question and the tip until their own
// windows are wired here; the decisions come from CommandLine and the
// association work from TShellIntegration.
#include "app/FirstActivation.h"

#include <wx/richmsgdlg.h>

#include "app/CommandLine.h"
#include "app/ShellIntegration.h"
#include "app/Startup.h"

namespace brindle {

namespace {

constexpr const char* kAssociationQuestion =
    "For full access to Brindle's shell interface, Brindle must be properly asociated with Zip "
    "files. However, Brindle is not currently associated with Zip files.\n\n\n"
    "Associate Brindle with Zip files now?";

} // namespace

TAssociationAnswer AskAssociation(wxWindow* parent) {
    wxRichMessageDialog dialog(parent, kAssociationQuestion, "Brindle",
                               wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
    dialog.ShowCheckBox("Never display this message");
    const bool yes = dialog.ShowModal() == wxID_YES;
    return {yes, dialog.IsCheckBoxChecked()};
}

void ShowTipOfTheDay(wxWindow* parent, TSettings& settings) {
    wxRichMessageDialog dialog(parent, TipText(settings.CurrentTip), "Brindle Tip of the Day",
                               wxOK | wxICON_INFORMATION);
    dialog.ShowModal();
    const int32_t count = static_cast<int32_t>(kTips.size());
    const int32_t shown = settings.CurrentTip >= 1 && settings.CurrentTip <= count
                              ? settings.CurrentTip
                              : 1; // TipText starts over at 1 as well
    settings.CurrentTip = shown % count + 1;
}

void RunFirstActivation(wxWindow* parent, TSettings& settings,
                        const std::vector<std::string>& params, const std::string& programPath) {
    TShellIntegration shell(programPath);
    const bool associated = shell.IsAssociated(settings.AssociatedArchives);
    if (OfferAssociationAtStart(settings.CheckForZipAssociation, associated, params)) {
        const TAssociationAnswer answer = AskAssociation(parent);
        settings.AssociateWithZip = answer.Associate ? 1 : 0;
        settings.CheckForZipAssociation = answer.NeverAgain ? 1 : 0;
    }
    if (settings.AssociateWithZip == 1 && !associated) {
        shell.Associate(settings.AssociatedArchives);
        shell.InstallTemplate();
    }
    if (ShowTipAtStart(settings.TipOfTheDay, params)) ShowTipOfTheDay(parent, settings);
}

} // namespace brindle
