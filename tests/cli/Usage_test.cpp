// Guards the command line's conventions: help and version go to standard output
// with exit 0 (a script asking for help must not see a failure), while a usage
// error leaves standard output empty and exits 2.
#include <gtest/gtest.h>

#include "support/RunCli.h"

namespace {

using testing_support::RunCli;

struct UsageCase {
    const char* args;
    int status;
    const char* out; // what standard output starts with; "" for nothing
};

TEST(CliUsage, HelpVersionAndErrors) {
    const UsageCase cases[] = {
        {"--help", 0, "usage: brindle-cli COMMAND"},
        {"-h", 0, "usage: brindle-cli COMMAND"},
        {"--version", 0, "brindle-cli "},
        {"list --help", 0, "usage: brindle-cli list "},
        {"extract -h", 0, "usage: brindle-cli extract "},
        {"", 2, ""},
        {"frobnicate", 2, ""},
        {"list", 2, ""},
        {"add x.zip", 2, ""},
    };
    for (const UsageCase& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (*c.out)
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ": " << r.out;
        else
            EXPECT_EQ(r.out, "") << c.args;
    }
}

} // namespace
