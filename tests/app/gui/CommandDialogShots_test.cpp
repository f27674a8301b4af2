// Renders the dialogs of the window's archive commands as the user sees them,
// each on top of the main window with an archive open, for the documentation
// (docs/dialogs/<Unit>.png when BRINDLE_DIALOG_SHOTS names that folder). Every
// dialog must also come up at a size that shows its controls whole. One case per
// dialog, so each picture can be taken by a process of its own.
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

// The dialogs by unit name; each is made over a window with an archive open.
struct ShotCase {
    const char* unit;
    std::function<wxDialog*(TMainForm&, TSettings&, const std::string& folder)> make;
};

const ShotCase kShots[] = {
    {"ExtractUnit", [](TMainForm& form, TSettings& s,
                       const std::string&) { return new TExtractForm(&form, form.Model(), s); }},
    {"AddUnit",
     [](TMainForm& form, TSettings& s, const std::string&) {
         return new TAddForm(&form, s, form.Model().ArchiveName);
     }},
    {"PasswordFormUnit",
     [](TMainForm& form, TSettings&, const std::string&) { return new TPasswordForm(&form); }},
    {"SelGroupUnit",
     [](TMainForm& form, TSettings&, const std::string&) { return new TSelGroupForm(&form); }},
    {"MsgUnit",
     [](TMainForm& form, TSettings&, const std::string&) {
         auto* output = new TMsgForm(&form);
         output->Clear();
         output->AddLine(" Testing archive: bsdtar_deflate.zip");
         output->AddLine(" There was no errors in then archive: bsdtar_deflate.zip");
         return output;
     }},
    {"CFolderUnit2", [](TMainForm& form, TSettings&,
                        const std::string& folder) { return new TNFolderForm2(&form, folder); }},
};

class CommandDialogShots : public testing::TestWithParam<ShotCase> {};

// The picture is taken while the dialog runs modally, as the user sees it; the
// dialog comes up at least at the size its controls ask for.
TEST_P(CommandDialogShots, RendersWhole) {
    TempDir temp;
    TSettingsStore store{(temp.path() / "settings.ini").string()};
    TSettings settings;
    auto* form = new TMainForm(store, settings);
    form->Show();
    ASSERT_TRUE(form->OpenArchiveFile(BRINDLE_TEST_DATA "/corpus/zip/bsdtar_deflate.zip"));
    testing_support::Settle();
    std::unique_ptr<wxDialog> dialog(GetParam().make(*form, settings, temp.path().string()));
    const char* unit = GetParam().unit;
    testing_support::WhenShown<wxDialog>([unit](wxDialog& d) {
        testing_support::SaveShot(d, unit);
        const wxSize best = d.GetBestSize();
        EXPECT_GE(d.GetSize().x, best.x);
        EXPECT_GE(d.GetSize().y, best.y);
    });
    dialog->ShowModal();
    dialog.reset();
    form->Close(true);
    testing_support::Settle();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, CommandDialogShots, testing::ValuesIn(kShots),
                         [](const testing::TestParamInfo<ShotCase>& info) {
                             return std::string(info.param.unit);
                         });

} // namespace
