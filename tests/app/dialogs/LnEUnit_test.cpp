// The add progress of the switch runs' window: byte counts become one bar step
// per full block of 32768 bytes, a value larger than a block counting as one
// block, and what is left over carried to the next value.
#include <gtest/gtest.h>

#include <vector>

#include "app/dialogs/LnEUnit.h"

using brindle::TBlockCounter;

TEST(BlockCounter, StepsPerFullBlockWithTheRestCarried) {
    struct Case {
        const char* name;
        std::vector<int32_t> sizes;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"small values add up", {20000, 20000, 20000}, {0, 1, 0}},
        {"a block exactly waits for more", {32768, 1}, {0, 1}},
        {"large values count one block", {1000000, 1000000}, {0, 2}},
        {"rest carried", {30000, 30000, 30000, 30000}, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        TBlockCounter counter;
        std::vector<int> steps;
        for (int32_t size : c.sizes)
            steps.push_back(counter.Added(size));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}
