// The program: loads the settings, shows the main window and opens the archive
// named on the command line.
#include <wx/app.h>
#include <wx/image.h>

#include <filesystem>

#include "app/BrndUnit.h"

namespace {

class TBrndApp : public wxApp {
public:
    bool OnInit() override {
        // wxApp::OnInit would parse the command line as its own options; the
        // arguments are archive paths.
        wxInitAllImageHandlers();
        store_.Load(settings_);
        auto* form = new brindle::TMainForm(store_, settings_);
        form->Show();
        if (argc > 1)
            form->OpenArchiveFile(std::filesystem::absolute(argv[1].utf8_string()).string());
        return true;
    }

private:
    brindle::TSettingsStore store_;
    brindle::TSettings settings_;
};

} // namespace

wxIMPLEMENT_APP(TBrndApp);
