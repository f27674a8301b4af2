// How the configuration dialog turns settings into controls and back: the list
// style radio that skips the small-icons value, folders with and without their
// final separator, the scanner presets, the toolbar mask that cannot become
// empty, and the tip index that wraps.
#include <gtest/gtest.h>

#include "app/dialogs/ConfigurationLogic.h"

using namespace brindle;

TEST(ConfigurationLogic, ViewStyleRadioSkipsSmallIcons) {
    // stored value -> radio item -> stored again
    const int cases[][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 2}, {3, 2, 3}, {7, 2, 3}, {-1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ViewStyleItem(c[0]), c[1]) << c[0];
        EXPECT_EQ(ViewStyleValue(ViewStyleItem(c[0])), c[2]) << c[0];
    }
}

TEST(ConfigurationLogic, FoldersShowWithoutAndStoreWithFinalSeparator) {
    EXPECT_EQ(ShownFolder("/var/tmp/"), "/var/tmp");
    EXPECT_EQ(ShownFolder("/var/tmp"), "/var/tmp");
    EXPECT_EQ(ShownFolder("/"), "/"); // the root keeps its only character
    EXPECT_EQ(ShownFolder(""), "");
    EXPECT_EQ(StoredFolder("/var/tmp"), "/var/tmp/");
    EXPECT_EQ(StoredFolder("/var/tmp/"), "/var/tmp/");
    EXPECT_EQ(StoredFolder(""), ""); // no folder stays no folder, not the root
}

TEST(ConfigurationLogic, ScannerPresetsByProgramName) {
    EXPECT_EQ(VirusScanPreset("TBSCAN.EXE"), "*.* /nomem /all /sub");
    EXPECT_EQ(VirusScanPreset("/opt/av/navwnt.exe"), "*.* /s");
    EXPECT_EQ(VirusScanPreset("/opt/av/F-Prot.exe"), "*.* lo nb nm");
    EXPECT_EQ(VirusScanPreset("/opt/SCAN32.EXE/clamscan"), std::nullopt);
    EXPECT_EQ(VirusScanPreset(""), std::nullopt);
}

TEST(ConfigurationLogic, ButtonMaskNeverEmpty) {
    EXPECT_EQ(ButtonMask(std::vector<bool>(14, false)), kDefaultButtonMask);
    std::vector<bool> ticks(14, false);
    ticks[13] = true;
    EXPECT_EQ(ButtonMask(ticks), "00000000000001");
    EXPECT_EQ(ButtonMask(ButtonTicks("101")), "10111111111111"); // a short mask shows the rest
    EXPECT_EQ(ToolbarButtonNames().size(), 14u);
}

TEST(ConfigurationLogic, NextTipWrapsToTheFirst) {
    EXPECT_EQ(NextTip(1, 26), 2);
    EXPECT_EQ(NextTip(26, 26), 1);
    EXPECT_EQ(NextTip(0, 26), 1);
    EXPECT_EQ(NextTip(99, 26), 1);
}
