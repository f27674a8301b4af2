// Starts the toolkit once for all widget tests; each test builds and destroys its
// own main window. Settings the window saves go to a folder of the run's own.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string config = "/tmp/brindle-gui-XXXXXX";
    if (::mkdtemp(config.data())) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    wxInitAllImageHandlers();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::system(("rm -rf " + config).c_str());
    return result;
}
