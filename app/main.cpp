// The program. "--install-desktop" and "--uninstall-desktop" set up or take away
// the desktop integration and need no display. Every other start reads its
// command line: a later start hands it to the running window when that window
// takes command lines ("Reuse Windows"); a switch runs without the main window and
// ends the program; an archive path opens in the main window; anything else ends
// the program at once.
#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/BrndUnit.h"
#include "app/CommandLine.h"
#include "app/FirstActivation.h"
#include "app/ShellCommands.h"
#include "app/ShellIntegration.h"
#include "app/Startup.h"
#include "app/SwitchRun.h"
#include "app/dialogs/ContAddUnit.h"
#include "app/dialogs/LnEUnit.h"
#include "app/dialogs/PasswordUnit.h"
#include "platform/SharedLibrary.h"

namespace {

namespace fs = std::filesystem;

int RunDesktopSwitch(const std::string& word) {
    brindle::TSettingsStore store;
    brindle::TSettings settings;
    store.Load(settings);
    brindle::TShellIntegration shell(brindle::ProgramPath());
    const bool ok = word == "--install-desktop" ? shell.Install(settings.AssociatedArchives)
                                                : shell.Uninstall();
    for (const std::string& e : shell.Errors())
        std::fprintf(stderr, "brindle: %s\n", e.c_str());
    return ok ? 0 : 1;
}

class TBrndApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override {
        if (exitCode_ >= 0) return exitCode_;
        const int loopResult = wxApp::OnRun();
        return exitCode_ >= 0 ? exitCode_ : loopResult;
    }

private:
    void RunSwitch(const brindle::TStartCommand& command);
    void OpenCommandLine(const std::vector<std::string>& params);
    void ActivateWindow();

    brindle::TSettingsStore store_;
    brindle::TSettings settings_;
    brindle::TInstanceLink link_;
    brindle::TMainForm* form_ = nullptr;
    std::vector<std::string> params_;
    int exitCode_ = -1; // set when the process ends without running the window
};

bool TBrndApp::OnInit() {
    // wxApp::OnInit would parse the command line as its own options; the
    // parameters are archive paths and our switches.
    for (int i = 1; i < argc; ++i)
        params_.push_back(argv[i].utf8_string());
    const brindle::TStartCommand command = brindle::ParseCommandLine(params_);
    if (command.Kind == brindle::TStartKind::Refused) {
        exitCode_ = 2;
        return true;
    }
    wxInitAllImageHandlers();
    // The ZIP service's password prompts show our dialog; without it they read
    // as cancelled.
    InstallPasswordDialog();
    // A switch does its work in this process whether or not a window runs: the
    // result is the same as handing it over, and the window stays as it was.
    if (brindle::IsSwitchRun(command.Kind)) {
        CallAfter([this, command] { RunSwitch(command); });
        return true;
    }
    store_.Load(settings_);
    if (link_.HandOver(brindle::AbsoluteParameters(params_, fs::current_path().string())) ==
        brindle::TInstanceLink::THandOver::HandedOver) {
        exitCode_ = 0;
        return true;
    }
    form_ = new brindle::TMainForm(store_, settings_);
    link_.AcceptsCommandLines = [this] { return settings_.ReuseWindows == 1; };
    link_.OnActivate = [this] { ActivateWindow(); };
    link_.OnOpenCommandLine = [this](const std::vector<std::string>& p) { OpenCommandLine(p); };
    link_.Serve();
    form_->Show();
    if (command.Kind == brindle::TStartKind::OpenArchive)
        form_->OpenExistingArchive(fs::absolute(command.Archive).string());
    // After the window is on the screen, so the questions have a parent to sit on.
    CallAfter(
        [this] { brindle::RunFirstActivation(form_, settings_, params_, brindle::ProgramPath()); });
    return true;
}

// A switch runs with no window of ours on the screen but its own dialogs.
void TBrndApp::RunSwitch(const brindle::TStartCommand& command) {
    brindle::TSwitchRun run;
    run.ChooseFolder = [](const std::string& archive) {
        wxDirDialog dialog(nullptr, wxString::FromUTF8("Extract " + archive + " to:"),
                           wxString::FromUTF8(fs::path(archive).parent_path().string()));
        dialog.SetTitle("Extract to...");
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
    };
    run.ContextAdd = [](const std::vector<std::string>& paths) {
        brindle::TSettingsStore store;
        brindle::TSettings settings;
        store.Load(settings);
        return brindle::RunContAddDialog(paths, settings.Temp);
    };
    std::optional<brindle::TSwitchProgress> progress;
    if (const char* caption = brindle::SwitchProgressCaption(command.Kind))
        progress.emplace(run, caption);
    const brindle::TSwitchResult result =
        run.Run(command, fs::current_path().string(), platform::ProgramFolder());
    progress.reset();
    std::string text;
    for (const std::string& e : result.Errors) {
        std::fprintf(stderr, "brindle: %s\n", e.c_str());
        text += e + "\n";
    }
    if (!text.empty()) wxMessageBox(wxString::FromUTF8(text), "Brindle", wxOK | wxICON_ERROR);
    exitCode_ = result.ExitCode;
    ExitMainLoop();
}

// The command line of a later start: an archive to open (switches never come
// here, see OnInit).
void TBrndApp::OpenCommandLine(const std::vector<std::string>& params) {
    if (brindle::ParseCommandLine(params).Kind != brindle::TStartKind::OpenArchive) return;
    if (form_->OpenExistingArchive(params.front())) form_->FileList().SetFocus();
}

void TBrndApp::ActivateWindow() {
    if (form_->IsIconized()) form_->Iconize(false);
    form_->Raise();
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TBrndApp);

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--install-desktop" ||
                      std::string(argv[1]) == "--uninstall-desktop"))
        return RunDesktopSwitch(argv[1]);
    return wxEntry(argc, argv);
}
