// brindle-cli: the engine from a terminal. Thin by design: parse the arguments,
// call the engine, print. Exit codes: 0 success, 1 the operation failed, 2 usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
    const char* usage;
};

constexpr Command kCommands[] = {
    {"type", cli::RunType, "type FILE                              detected type and start offset"},
    {"list", cli::RunList, "list [--json] [--password P] ARCHIVE  entries and totals"},
    {"test", cli::RunTest, "test [--password P] ARCHIVE           test every entry"},
    {"extract", cli::RunExtract,
     "extract [-o DIR] [--password P] [--overwrite | --skip-existing] [--flat] ARCHIVE [MASK...]"},
    {"add", cli::RunAdd,
     "add [-l LEVEL] [--password P] [-r] [--paths relative|full|none] [--move]\n"
     "      [--store-compressed | --no-store-compressed] ARCHIVE FILE|DIR|MASK..."},
    {"delete", cli::RunDelete, "delete ARCHIVE MASK...                 remove matching entries"},
    {"convert", cli::RunConvert,
     "convert [--to zip|jar|tar|tgz|lzh|bh|cab] [--dirs none|relative] [--password P] IN OUT"},
    {"rename", cli::RunRename,
     "rename ARCHIVE OLD NEW                 OLD ending in / renames a folder"},
    {"span", cli::RunSpan, "span [--size BYTES] ARCHIVE TARGET     volumes TARGET001.zip, 002..."},
    {"join", cli::RunJoin, "join LASTVOLUME OUT                    join a span into one archive"},
    {"sfx", cli::RunSfx, "sfx ARCHIVE.zip [--caption T] [--dir D] [--message M]  make ARCHIVE.exe"},
    {"unsfx", cli::RunUnsfx, "unsfx ARCHIVE.exe                      back to ARCHIVE.zip"},
};

int Usage() {
    std::fprintf(stderr, "usage: brindle-cli COMMAND [ARGS]\n");
    for (const Command& c : kCommands)
        std::fprintf(stderr, "  %s\n", c.usage);
    return cli::kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(args);
    return Usage();
}
