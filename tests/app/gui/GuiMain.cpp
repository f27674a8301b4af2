// Starts the toolkit once for all widget tests; each test builds and destroys its
// own main window. Settings and favourites the window saves go to a folder of
// the run's own.
// Toolkit assertions and message boxes nothing answers fail the test at hand
// instead of opening a window that would wait for a user.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>

#include "DialogDriver.h"

namespace {

void AssertFailsTheTest(const wxString& file, int line, const wxString& func, const wxString& cond,
                        const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string config = "/tmp/brindle-gui-XXXXXX";
    if (::mkdtemp(config.data())) {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Opened archives add their folders to "favorites.dat" there.
        ::setenv("XDG_DOCUMENTS_DIR", config.c_str(), 1);
    }
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    wxInitAllImageHandlers();
    wxSetAssertHandler(AssertFailsTheTest);
    const testing_support::UnansweredDialogGuard nativeBoxes(false);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    std::system(("rm -rf " + config).c_str());
    return result;
}
