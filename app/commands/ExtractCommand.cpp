// Extract: the Extract dialog collects destination, entries and options; the run
// goes through the window's operations with the output window emptied first; the
// destination enters the history once the run is over.
#include <wx/msgdlg.h>

#include "app/BrndUnit.h"
#include "app/commands/Commands.h"
#include "app/dialogs/ExtractUnit.h"
#include "app/dialogs/MsgUnit.h"

namespace brindle {

void ExtractCommand(TMainForm& form) {
    TArchiveView& view = form.Model();
    const bool onlyParent = view.SelectedCount() == 1 && !view.ViewEntries.empty() &&
                            view.ViewEntries.front().IsParentRow() &&
                            view.ViewEntries.front().Selected;
    if (!view.IsOpen() || view.ViewEntries.empty() || onlyParent) return;
    TExtractChoices choices;
    {
        TExtractForm dialog(&form, view, form.Settings());
        if (dialog.ShowModal() != wxID_OK) return;
        choices = dialog.Choices();
    }
    form.Settings().ExtractOverwrite = choices.Overwrite ? 1 : 0;
    if (choices.Destination.empty()) return;
    TExtractRequest request;
    if (!BuildExtractRequest(view, choices, request)) {
        form.ShowCenteredMessage(kNoMatchMessage, wxOK | wxICON_ERROR);
        return;
    }
    form.Output().Clear();
    form.EnableViewLastOutput();
    form.RunOperation([&] { return form.Operations().Extract(request); });
    PushDestinationHistory(form.Settings().Extract, choices.Destination);
}

} // namespace brindle
