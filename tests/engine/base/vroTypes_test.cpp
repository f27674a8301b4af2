// Guards the archive type vocabulary: a display name shifted to the wrong type or
// not 10 characters wide, and a type set that lets through a type it must refuse.
#include "engine/base/vroTypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vro {
namespace {

// On failure the type's identifier is printed, so the entry that is off width can be found.
TEST(ArcTypeNames, EveryNameIsTenCharactersWide) {
    for (int t = 0; t < kArcTypeCount; ++t)
        EXPECT_EQ(std::strlen(ArcTypeNames[t]), 10u) << ArcTypeIdent(TArcType(t));
}

// The atMsGZ name ends in a tab, which still makes 10 bytes under strlen. One past the last type
// gives an empty identifier.
TEST(ArcTypeNames, NamesAndIdentsLineUpWithTheirTypes) {
    struct Row {
        TArcType type;
        const char* name;
        const char* ident;
    };
    const Row rows[] = {
        {atNA, "Not avail.", "atNA"},       {atUnknown, "Unknown   ", "atUnknown"},
        {atBhExe, "BH  SFX   ", "atBhExe"}, {atJar, "Java JAR  ", "atJar"},
        {atMsGZ, "MsGZ     \t", "atMsGZ"},  {atZipMV, "Zip MVol  ", "atZipMV"},
        {atZoo, "ZOO       ", "atZoo"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(ArcTypeNames[row.type], row.name) << row.ident;
        EXPECT_STREQ(ArcTypeIdent(row.type), row.ident);
    }
    EXPECT_STREQ(ArcTypeIdent(TArcType(kArcTypeCount)), "");
}

// The rows pin three groups: four types in no set; atMsGZ, atPak and atPakExe recognised only; and
// atCab, atUue and atZipMV extractable but not testable. One past the last type reads as a member
// of all three sets.
TEST(ArcTypeSets, EachSetLeavesOutExactlyItsTypes) {
    struct Row {
        TArcType type;
        bool recognised, extractable, testable;
    };
    const Row rows[] = {
        {atNA, false, false, false},
        {atUnsupported, false, false, false},
        {atFileOpenErr, false, false, false},
        {atUnknown, false, false, false},
        {atHa, true, true, true},
        {atMsGZ, true, false, false},
        {atPak, true, false, false},
        {atPakExe, true, false, false},
        {atCab, true, true, false},
        {atUue, true, true, false},
        {atZipMV, true, true, false},
        {atACE, true, true, true},
        {atZipExe, true, true, true},
        {TArcType(kArcTypeCount), true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(IsRecognised(row.type), row.recognised);
        EXPECT_EQ(IsExtractable(row.type), row.extractable);
        EXPECT_EQ(IsTestable(row.type), row.testable);
    }

    // The counts close the gaps the rows leave. Recognised is the total minus the four refused
    // types, and each later set is exactly 3 smaller. Together with the rows, this means no type
    // outside them is left out of any set.
    int recognised = 0, extractable = 0, testable = 0;
    for (int t = 0; t < kArcTypeCount; ++t) {
        recognised += IsRecognised(TArcType(t));
        extractable += IsExtractable(TArcType(t));
        testable += IsTestable(TArcType(t));
    }
    EXPECT_EQ(recognised, kArcTypeCount - 4);
    EXPECT_EQ(extractable, recognised - 3);
    EXPECT_EQ(testable, extractable - 3);
}

} // namespace
} // namespace vro
