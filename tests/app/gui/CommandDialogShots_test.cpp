// Renders the dialogs of the window's archive commands as the user sees them,
// each on top of the main window with an archive open, for the documentation
// (docs/dialogs/<Unit>.png when BRINDLE_DIALOG_SHOTS names that folder). Every
// dialog must also come up at a size that shows its controls whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DialogDriver.h"
#include "app/BrndUnit.h"
#include "app/dialogs/AddUnit.h"
#include "app/dialogs/CFolderUnit2.h"
#include "app/dialogs/ExtractUnit.h"
#include "app/dialogs/MsgUnit.h"
#include "app/dialogs/PasswordFormUnit.h"
#include "app/dialogs/SelGroupUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;

namespace {

TEST(CommandDialogShots, EachDialogRendersWhole) {
    TempDir temp;
    TSettingsStore store{(temp.path() / "settings.ini").string()};
    TSettings settings;
    auto* form = new TMainForm(store, settings);
    form->Show();
    ASSERT_TRUE(form->OpenArchiveFile(BRINDLE_TEST_DATA "/corpus/zip/bsdtar_deflate.zip"));
    testing_support::Settle();
    const std::string archive = form->Model().ArchiveName;
    struct Shot {
        const char* unit;
        std::function<wxDialog*()> make;
    } shots[] = {
        {"ExtractUnit", [&] { return new TExtractForm(form, form->Model(), settings); }},
        {"AddUnit", [&] { return new TAddForm(form, settings, archive); }},
        {"PasswordFormUnit", [&] { return new TPasswordForm(form); }},
        {"SelGroupUnit", [&] { return new TSelGroupForm(form); }},
        {"MsgUnit",
         [&] {
             auto* output = new TMsgForm(form);
             output->Clear();
             output->AddLine(" Testing archive: bsdtar_deflate.zip");
             return output;
         }},
        {"CFolderUnit2", [&] { return new TNFolderForm2(form, temp.path().string()); }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.unit);
        wxDialog* dialog = s.make();
        dialog->Show();
        testing_support::SaveShot(*dialog, s.unit);
        const wxSize best = dialog->GetBestSize();
        EXPECT_GE(dialog->GetSize().x, best.x);
        EXPECT_GE(dialog->GetSize().y, best.y);
        dialog->Destroy();
        testing_support::Settle();
    }
    form->Close(true);
    testing_support::Settle();
}

} // namespace
