/*
 * Binds the main window's outward-facing menu commands to their handlers, and keeps each one's
 * enabled and checked state current through update-UI handlers that run as menus open. The listing
 * commands build a TListing from the window's model, then print it or write it to a chosen file
 * and open that file with xdg-open. The shortcut, menu-entry and desktop-launcher commands each
 * build a fresh TShellIntegration for ProgramPath and act on the desktop directly. Failures reach
 * the user through Message; a help page that fails to start is reported later, on the main thread,
 * through CallAfter.
 */
#include "app/ShellCommands.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "app/BrndUnit.h"
#include "app/ListingExport.h"
#include "app/MainIds.h"
#include "app/ShellIntegration.h"
#include "platform/Process.h"
#include "platform/SharedLibrary.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

void Message(wxWindow* parent, const std::string& text, long style) {
    wxString shown = wxString::FromUTF8(text);
    // Each CR in the text becomes a line break, so messages separated with "\r" show on separate
    // lines.
    shown.Replace("\r", "\n");
    wxMessageDialog(parent, shown, "Brindle", style | wxCENTRE).ShowModal();
}

TListing CurrentListing(TMainForm& form) {
    TArchiveView& model = form.Model();
    // Only Zip-kind archives pass their archive comment; every other kind gets an empty comment.
    return MakeListing(model, model.IsZipKind() ? model.Marlin.ArchiveComment() : std::string());
}

// "... to HTML document" and "... to TXT document": ask for the file, write it,
// open it with the desktop's program for its type.
void ExportCommand(TMainForm& form, const char* filter, const std::string& ext,
                   std::string (*document)(const TListing&)) {
    const TListing listing = CurrentListing(form);
    // The dialog opens in the archive's own folder, with a name ProposedExportName builds from the
    // archive's file name and ext.
    wxFileDialog dialog(&form, "Save file listing to...",
                        wxString::FromUTF8(fs::path(listing.ArchiveName).parent_path().string()),
                        wxString::FromUTF8(ProposedExportName(listing.ArchiveFileName, ext)),
                        filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // A cancelled dialog writes nothing and opens nothing.
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = WithExportExtension(dialog.GetPath().utf8_string(), ext);
    try {
        WriteExport(path, document(listing));
    } catch (const std::runtime_error& e) {
        // A failed write shows its message and returns before xdg-open, so no viewer starts for a
        // file that was never written.
        Message(&form, e.what(), wxOK | wxICON_ERROR);
        return;
    }
    // The empty callback means a viewer that fails to start is not reported.
    platform::StartProgramThen({"xdg-open", path}, {});
}

void PrintCommand(TMainForm& form) {
    // The confirmation shows only when PrintListing returns true.
    if (PrintListing(&form, CurrentListing(form)))
        Message(&form, kPrintedMessage, wxOK | wxICON_INFORMATION);
}

void ShortcutCommand(TMainForm& form) {
    const std::string archive = form.Model().ArchiveName;
    // An empty path from CreateArchiveShortcut means the launcher file could not be written.
    if (TShellIntegration(ProgramPath()).CreateArchiveShortcut(archive).empty())
        Message(&form, "Can't create shortcut.", wxOK | wxICON_ERROR);
    else
        Message(&form, "A shortcut to " + archive + " has been created on the desktop.",
                wxOK | wxICON_INFORMATION);
}

} // namespace

std::string ProgramPath() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    // When the /proc link cannot be read, the fallback is the program folder plus "/brindle".
    return error ? platform::ProgramFolder() + "/brindle" : exe.string();
}

namespace {

// The commands bound here; their enabled and checked states are kept here too.
constexpr int kShellCommands[] = {
    idPrintListing, idPrintHtml,      idPrintText,        idHelpContents,   idTutorial,
    idFaq,          idCreateShortcut, idIncludeStartMenu, idIncludeDesktop, idReuseWindows};

} // namespace

bool IsShellCommand(int id) {
    return std::find(std::begin(kShellCommands), std::end(kShellCommands), id) !=
           std::end(kShellCommands);
}

void BindShellCommands(TMainForm& form) {
    TMainForm* f = &form;
    // Wraps a no-argument action as the menu handler for one id; the event itself is ignored.
    const auto bind = [f](int id, std::function<void()> action) {
        f->Bind(
            wxEVT_MENU, [action](wxCommandEvent&) { action(); }, id);
    };
    bind(idPrintListing, [f] { PrintCommand(*f); });
    bind(idPrintHtml,
         [f] { ExportCommand(*f, "HTML document (*.html)|*.html", ".html", HtmlListing); });
    bind(idPrintText, [f] { ExportCommand(*f, "TXT file (*.txt)|*.txt", ".txt", TextListing); });
    bind(idHelpContents, [f] { OpenHelpPage(f, "index.html"); });
    bind(idTutorial, [f] { OpenHelpPage(f, "tutor.html"); });
    bind(idFaq, [f] { OpenHelpPage(f, "faq.html"); });
    bind(idCreateShortcut, [f] { ShortcutCommand(*f); });
    bind(idIncludeStartMenu, [] {
        // The current state is read and its opposite written, so each click flips the entry
        // whatever changed it last.
        TShellIntegration shell(ProgramPath());
        shell.SetStartMenuEntry(!shell.StartMenuEntryShown());
    });
    bind(idIncludeDesktop, [] {
        TShellIntegration shell(ProgramPath());
        shell.SetDesktopLauncher(!shell.DesktopLauncherExists());
    });
    bind(idReuseWindows,
         [f] { f->Settings().ReuseWindows = f->Settings().ReuseWindows == 1 ? 0 : 1; });

    // The states follow the archive and the desktop, whatever changed them.
    for (int id : {idPrintListing, idPrintHtml, idPrintText, idCreateShortcut})
        f->Bind(
            wxEVT_UPDATE_UI, [f](wxUpdateUIEvent& e) { e.Enable(f->Model().IsOpen()); }, id);
    // The help pages stay enabled with no archive open; a missing page is reported only when
    // chosen.
    for (int id : {idHelpContents, idTutorial, idFaq})
        f->Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
    f->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& e) {
            e.Enable(true);
            // The check mark is read from the installed desktop entry on every update, so edits
            // made outside the program show too.
            e.Check(TShellIntegration::StartMenuEntryShown());
        },
        idIncludeStartMenu);
    f->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& e) {
            e.Enable(true);
            e.Check(TShellIntegration::DesktopLauncherExists());
        },
        idIncludeDesktop);
    f->Bind(
        wxEVT_UPDATE_UI,
        [f](wxUpdateUIEvent& e) {
            e.Enable(true);
            // Only exactly 1 shows as checked, matching the toggle above.
            e.Check(f->Settings().ReuseWindows == 1);
        },
        idReuseWindows);
}

void OpenHelpPage(wxWindow* parent, const std::string& page) {
    static constexpr const char* kHelpError = "Error loading HELP.";
    const std::string path = HelpPagePath(platform::ProgramFolder(), page);
    // A missing page shows the error at once over parent and starts no process.
    if (!fs::exists(path)) return Message(parent, kHelpError, wxOK | wxICON_ERROR);
    // The answer comes on the judging thread; the box is shown on the window's.
    platform::StartProgramThen({"xdg-open", path}, [](bool started) {
        // Nothing happens after a successful start, or when the application object is gone.
        if (started || !wxTheApp) return;
        // The top window is used rather than parent, which may already be closed when the answer
        // arrives.
        wxTheApp->CallAfter(
            [] { Message(wxTheApp->GetTopWindow(), kHelpError, wxOK | wxICON_ERROR); });
    });
}

} // namespace brindle
