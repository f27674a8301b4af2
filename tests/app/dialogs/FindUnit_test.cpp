// Which rows the Find dialog selects: the name pattern, the day range (from day
// included, to day excluded), the size filters with grouped digits, and rows that
// can never be found (the parent row; folder rows under a size filter).
#include <gtest/gtest.h>

#include "app/dialogs/FindUnit.h"

using namespace brindle;

namespace {

// DOS date-time of a day at noon.
int32_t Dos(int year, int month, int day) {
    return int32_t(uint32_t(((year - 1980) << 9) | (month << 5) | day) << 16 | (12 << 11));
}

tfile Row(std::string name, std::string size, int32_t date = Dos(2026, 12, 13)) {
    tfile r;
    r.Name = std::move(name);
    r.SizeText = std::move(size);
    r.FileDate = date;
    return r;
}

const std::vector<tfile> kRows = {
    Row("..\\", "UP---DIR"),
    Row("docs\\", "SUB-DIR"),
    Row("today.txt", "1024", Dos(2026, 12, 13)),
    Row("tomorrow.txt", "1025", Dos(2026, 12, 14)),
    Row("old.ZIP", "1,023", Dos(1999, 1, 31)),
    Row("noext", "0"),
};

} // namespace

TEST(FindRows, CriteriaTable) {
    const auto day = [](int y, int m, int d) { return y * 10000 + m * 100 + d; };
    struct Case {
        const char* what;
        TFindCriteria criteria;
        std::vector<size_t> rows;
    } cases[] = {
        {"every name with an extension", {"*.*", {}, {}}, {2, 3, 4}},
        {"any name, never the parent row", {"*", {}, {}}, {1, 2, 3, 4, 5}},
        {"pattern letters match either case", {"*.zip", {}, {}}, {4}},
        {"today up to tomorrow excludes tomorrow",
         {"*.txt", std::make_pair(day(2026, 12, 13), day(2026, 12, 14)), {}},
         {2}},
        {"exact 1,024 bytes", {"*", {}, std::make_pair(TSizeMode::smExact, 1024)}, {2}},
        {"below includes the size, folders never pass",
         {"*", {}, std::make_pair(TSizeMode::smBelow, 1024)},
         {2, 4, 5}},
        {"above includes the size", {"*", {}, std::make_pair(TSizeMode::smAbove, 1024)}, {2, 3}},
        {"all filters together",
         {"*.txt", std::make_pair(day(2026, 1, 1), day(2027, 1, 1)),
          std::make_pair(TSizeMode::smAbove, 1025)},
         {3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRows(kRows, c.criteria), c.rows) << c.what;
}

TEST(ParseTypedSize, GroupsAndBlanksAndLimits) {
    EXPECT_EQ(ParseTypedSize("1,024"), 1024);
    EXPECT_EQ(ParseTypedSize(" 1 024 "), 1024);
    EXPECT_EQ(ParseTypedSize("999,999,999,999,999"), 999999999999999LL);
    EXPECT_FALSE(ParseTypedSize("1,000,000,000,000,000")); // 16 digits
    EXPECT_FALSE(ParseTypedSize(""));
    EXPECT_FALSE(ParseTypedSize("12k"));
}
