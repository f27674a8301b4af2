/*
 * Runs tool dialogs from the main window. Each dialog is shown modally and destroyed at the end of
 * its scope before its work is reported, so the message box appears over the main window alone.
 */
#include "app/dialogs/ToolCommands.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/BrndUnit.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/UUEcodeUnit.h"
#include "app/dialogs/WriteDiskSpanForm.h"

namespace brindle {

void RunUUEncodeCommand(TMainForm& form) {
    TArchiveView& model = form.Model();
    // With no archive open, the command does nothing.
    if (!model.IsOpen()) return;
    TUUEncodeRequest request;
    {
        TUUEncodeForm dialog(&form, model.ArchiveName);
        if (dialog.ShowModal() != wxID_OK) return;
        request = dialog.Request();
    }
    std::string outName, error;
    bool encoded = false;
    {
        wxBusyCursor hourglass;
        // The busy cursor covers only the encoding, not the message that follows.
        encoded = EncodeArchive(request, outName, error);
    }
    // When the encoder reported no reason, the target name is shown with a generic message.
    if (encoded)
        BrindleMessage(&form, "Archive encoded as " + outName + ".", wxOK | wxICON_INFORMATION);
    else
        BrindleMessage(&form, error.empty() ? "Can't create file: " + outName : error,
                       wxOK | wxICON_ERROR);
}

namespace {

// Form must take (parent, archive name) and give an Outcome() with Text and Done; Done picks the
// icon.
template <typename Form> void RunSpanDialog(TMainForm& form) {
    TSpanOutcome outcome;
    {
        Form dialog(&form, form.Model().ArchiveName);
        if (dialog.ShowModal() != wxID_OK) return;
        outcome = dialog.Outcome();
    }
    BrindleMessage(&form, outcome.Text, wxOK | (outcome.Done ? wxICON_INFORMATION : wxICON_ERROR));
}

} // namespace

void RunReadSpanCommand(TMainForm& form) {
    RunSpanDialog<TReadSpanForm>(form);
}

void RunWriteSpanCommand(TMainForm& form) {
    RunSpanDialog<TWriteSpanForm>(form);
}

} // namespace brindle
