// The self-extractor dialog's rules without a window: the proposed name keeps the
// folder's case, the choices become the service's settings (a grayed overwrite
// box asks), and the build is placed by the free space the target has.
#include <gtest/gtest.h>

#include "app/dialogs/ExeFormLogic.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "zipservice/Marlin.h"

using namespace brindle;
using namespace testing_support;

TEST(ExeFormLogic, ProposedNameReplacesOnlyTheExtension) {
    EXPECT_EQ(ProposedExeName("/Home/Docs/Pack.ZIP"), "/Home/Docs/Pack.exe");
    EXPECT_EQ(ProposedExeName("a.zip"), "a.exe");
}

TEST(ExeFormLogic, ChoicesSetTheServiceUp) {
    TempDir dir;
    const std::string zip =
        dir.Write("p.zip", ZipBuilder().Add({.name = "a", .data = "x"}).Comment("!").Build());
    const std::pair<TOverwriteChoice, zipservice::OvrOpts> kModes[] = {
        {TOverwriteChoice::Always, zipservice::OvrAlways},
        {TOverwriteChoice::Never, zipservice::OvrNever},
        {TOverwriteChoice::Confirm, zipservice::OvrConfirm}};
    for (const auto& [choice, mode] : kModes) {
        TExeChoices c;
        c.Caption = "cap";
        c.Overwrite = choice;
        c.ShowSuccess = false;
        c.AutoRun = true;
        zipservice::TMarlin m;
        ApplyExeChoices(c, zip, "/stubs/BRNDSE.DAT", m);
        EXPECT_EQ(m.SFXOverWriteMode, mode);
        EXPECT_EQ(m.SFXCaption, "cap");
        EXPECT_EQ(m.SFXDefaultDir, "%temp%");
        EXPECT_EQ(m.SFXPath, "/stubs/BRNDSE.DAT");
        EXPECT_EQ(m.SFXMessage, ""); // a one-character comment is no message
        EXPECT_EQ(m.SFXOptions,
                  (zipservice::SFXOpts{zipservice::SFXAskFiles, zipservice::SFXCheckSize,
                                       zipservice::SFXAutoRun, zipservice::SFXNoSuccessMsg}));
    }
}

TEST(ExeFormLogic, PlaceFollowsTheTargetsFreeSpace) {
    struct Case {
        int64_t archive, free;
        bool same;
        TExePlace place;
    };
    const Case kCases[] = {
        {1000000, 5000000, true, TExePlace::Direct},
        {1000000, 1099999, true, TExePlace::ThroughTemp},
        {1000000, 1100000, true, TExePlace::Direct},
        {1000000, 99999, true, TExePlace::NoSpace},
        {1000000, 99999, false, TExePlace::Direct}, // another file system: the archive stays
        {1000000, -1, true, TExePlace::Direct},     // unknown: the write itself will tell
    };
    for (const Case& c : kCases)
        EXPECT_EQ(PlaceExe(c.archive, c.free, c.same), c.place) << c.archive << " " << c.free;
}
