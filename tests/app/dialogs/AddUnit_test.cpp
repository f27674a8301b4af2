// How the Add dialog's choices become ZIP runs: folders on their own unless a
// folder-info box keeps their names, files in one run, ".pk3" always stored.
#include <gtest/gtest.h>

#include "app/dialogs/AddUnit.h"

using namespace brindle;
using namespace zipservice;

// Two folders and two files give three runs: one per folder, based in Folder plus the name plus
// "/" and recursing, then one run holding the files' full paths that neither recurses nor stores
// folder names.
TEST(AddPlan, FoldersAloneThenFilesTogether) {
    TAddChoices c;
    c.Folder = "/src/";
    c.Folders = {"a", "b"};
    c.Files = {"x.txt", "y.txt"};
    const std::vector<TAddRun> runs = PlanAddRuns(c);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].BaseFolder, "/src/a/");
    EXPECT_EQ(runs[1].BaseFolder, "/src/b/");
    EXPECT_TRUE(runs[0].Options.Contains(AddRecurseDirs));
    EXPECT_EQ(runs[2].Specs, (std::vector<std::string>{"/src/x.txt", "/src/y.txt"}));
    EXPECT_FALSE(runs[2].Options.Contains(AddRecurseDirs));
    EXPECT_FALSE(runs[2].Options.Contains(AddDirNames));
}

// With SaveExtraDirInfo both folders go into a single run as the bare names "a" and "b"; Move maps
// to AddMove and a non-empty password to AddEncrypt. SaveFullDirInfo instead gives absolute specs
// such as "/src/a".
TEST(AddPlan, FolderInfoCollectsFoldersInOneRun) {
    TAddChoices c;
    c.Folder = "/src/";
    c.Folders = {"a", "b"};
    c.SaveExtraDirInfo = true;
    c.Action = aaMove;
    c.Password = "p";
    const std::vector<TAddRun> runs = PlanAddRuns(c);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Specs, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(runs[0].Options.Contains(AddMove));
    EXPECT_TRUE(runs[0].Options.Contains(AddEncrypt));
    c.SaveExtraDirInfo = false;
    c.SaveFullDirInfo = true;
    EXPECT_EQ(PlanAddRuns(c)[0].Specs, (std::vector<std::string>{"/src/a", "/src/b"}));
}

// Indexes 0 to 4 of the compression choice map, in order, to levels 9, 7, 4, 2 and 0.
TEST(AddPlan, CompressionLevels) {
    const int32_t levels[] = {9, 7, 4, 2, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(LevelOfCompressionIndex(i), levels[i]);
}
