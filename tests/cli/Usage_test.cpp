// Guards the command line's conventions: help and version go to standard output
// with exit 0 (a script asking for help must not see a failure), while a usage
// error leaves standard output empty, puts the usage on standard error and exits 2.
#include <gtest/gtest.h>

#include "support/RunCli.h"

namespace {

using testing_support::RunCli;
using testing_support::RunCliStderr;

struct UsageCase {
    const char* args;
    int status;
    const char* out; // what standard output starts with; "" for nothing
    const char* err; // what standard error starts with; "" for nothing
};

TEST(CliUsage, HelpVersionAndErrors) {
    const UsageCase cases[] = {
        {"--help", 0, "usage: brindle-cli COMMAND", ""},
        {"-h", 0, "usage: brindle-cli COMMAND", ""},
        {"--version", 0, "brindle-cli ", ""},
        {"list --help", 0, "usage: brindle-cli list ", ""},
        {"extract -h", 0, "usage: brindle-cli extract ", ""},
        {"span --help", 0, "usage: brindle-cli span ", ""},
        {"", 2, "", "usage: brindle-cli COMMAND"},
        {"frobnicate", 2, "", "brindle-cli: unknown command 'frobnicate'\nusage: brindle-cli"},
        {"list", 2, "", "usage: brindle-cli list "},
        {"extract --bogus x.zip", 2, "", "usage: brindle-cli extract "},
        {"test", 2, "", "usage: brindle-cli test "},
        {"add x.zip", 2, "", "usage: brindle-cli add "},
        {"delete x.zip", 2, "", "usage: brindle-cli delete "},
        {"rename a b", 2, "", "usage: brindle-cli rename "},
        {"unsfx", 2, "", "usage: brindle-cli unsfx "},
    };
    for (const UsageCase& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (*c.out)
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ": " << r.out;
        else
            EXPECT_EQ(r.out, "") << c.args;
        const std::string err = RunCliStderr(c.args);
        if (*c.err)
            EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.args << ": " << err;
        else
            EXPECT_EQ(err, "") << c.args;
    }
}

} // namespace
