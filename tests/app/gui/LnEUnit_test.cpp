// The progress window of the switch runs: an extraction opens it under its
// caption at the first report, and its Cancel stops the run at the next entry,
// which then ends as cancelled rather than failed, the entries not reached left
// out.
#include <gtest/gtest.h>

#include <filesystem>

#include "DialogDriver.h"
#include "app/dialogs/LnEUnit.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

TEST(LnEForm, CancelStopsTheSwitchExtraction) {
    TempDir dir;
    constexpr int kEntries = 40;
    ZipBuilder b;
    for (int i = 0; i < kEntries; ++i)
        b.Add(
            {.name = "f" + std::to_string(i) + ".bin", .data = std::string(20000, char('a' + i))});
    const std::string zip = dir.Write("big.zip", b.Build());

    TSwitchRun run;
    TSwitchProgress progress(run, SwitchProgressCaption(TStartKind::ExtractNew));
    const auto shown = run.ShowProgress;
    int reports = 0;
    run.ShowProgress = [&](int percent) {
        shown(percent);
        if (++reports != 2) return;
        TLnEForm* window = progress.Window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->IsShown());
        EXPECT_EQ(window->GetTitle(), "Brindle - Extracting");
        SaveShot(*window, "LnEUnit");
        Press(*window, "CancelButt");
    };
    TStartCommand command;
    command.Kind = TStartKind::ExtractNew;
    command.Archive = zip;
    const TSwitchResult result = run.Run(command, dir.path().string(), dir.path().string());
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_TRUE(result.Errors.empty());
    ASSERT_NE(progress.Window(), nullptr);
    EXPECT_TRUE(progress.Window()->Cancelled());
    int extracted = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "big"))
        ++extracted;
    EXPECT_GT(extracted, 0);
    EXPECT_LT(extracted, kEntries);
}

} // namespace
