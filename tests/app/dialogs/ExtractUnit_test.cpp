// The Extract dialog's logic without the dialog: which file patterns a choice
// makes and how the destination history moves.
#include <gtest/gtest.h>

#include "app/dialogs/ExtractUnit.h"

using namespace brindle;

TEST(ExtractHistory, NewGoesOnTopAKnownOneMovesUpCaseIsKept) {
    std::array<std::string, 5> h{"/a", "", "/b", "/c", "/d"};
    PushDestinationHistory(h, "/e");
    EXPECT_EQ(h, (std::array<std::string, 5>{"/e", "/a", "/b", "/c", "/d"}));
    PushDestinationHistory(h, "/c");
    EXPECT_EQ(h, (std::array<std::string, 5>{"/c", "/e", "/a", "/b", "/d"}));
    // Another case is another folder on this file system.
    PushDestinationHistory(h, "/C");
    EXPECT_EQ(h, (std::array<std::string, 5>{"/C", "/c", "/e", "/a", "/b"}));
}

TEST(ExtractDefaults, DestinationAndSkipOlder) {
    TSettings s;
    s.Efolder = 0;
    EXPECT_EQ(DefaultDestination(s, "/data/Photos.2024.zip"), "/data/Photos");
    s.Efolder = 1;
    s.Extract[0] = "/last";
    EXPECT_EQ(DefaultDestination(s, "/data/photos.zip"), "/last");
    EXPECT_TRUE(SkipOlderAllowed(".zip"));
    EXPECT_TRUE(SkipOlderAllowed(".tar"));
    EXPECT_FALSE(SkipOlderAllowed(".rar"));
    EXPECT_FALSE(SkipOlderAllowed(".lzh"));
}
