// The dialogs' pattern matching, where it differs from a shell glob: "ab*" needs
// more than "ab", "*.*" needs a dot with something after it, "*" takes anything.
#include <gtest/gtest.h>

#include "app/dialogs/NameMask.h"
#include "app/dialogs/SelGroupUnit.h"

using brindle::GroupPattern;
using brindle::NameMatches;

TEST(NameMask, Table) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "README", true},    {"*.*", "README", false},  {"*.*", "readme.txt", true},
        {"ab*", "ab", false},     {"ab*", "abc", true},      {"*.TXT", "readme.txt", true},
        {"a*b*c", "axbyc", true}, {"a*b*c", "axbyd", false}, {"a?c", "abc", true},
        {"a?c", "ac", false},     {"**.txt", "x.txt", true}, {"*.t?t", "notes.tXt", true},
        {"*b*", "abc", true},     {"x*", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(NameMask, GroupPatternCompletesLeadingAndTrailingDots) {
    EXPECT_EQ(GroupPattern(".doc"), "*.doc");
    EXPECT_EQ(GroupPattern("name."), "name.*");
    EXPECT_EQ(GroupPattern("*.*"), "*.*");
}
