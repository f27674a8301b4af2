// brindle-cli: the engine from a terminal. Thin by design: parse the arguments,
// call the engine, print. Exit codes: 0 success, 1 the operation failed, 2 usage.
// As other archivers do, --help (or -h) prints the usage on standard output and
// exits 0, also after a command's name; --version prints the version; a usage
// error prints the usage on standard error and exits 2: a command that does not
// understand its arguments returns kUsageError and gets its own usage line.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Printer.h"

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
     "add [-l LEVEL] [--password P [--aes]] [-r] [--paths relative|full|none] [--move]\n"
     "      [--store-compressed | --no-store-compressed] [--method store|mszip|lzx]\n"
     "      ARCHIVE FILE|DIR|MASK...\n"
     "      (.uue and .xxe take one FILE; --method is for .cab)"},
    {"delete", cli::RunDelete, "delete ARCHIVE MASK...                 remove matching entries"},
    {"convert", cli::RunConvert,
     "convert [--to zip|jar|tar|tgz|lzh|bh|cab] [--dirs none|relative] [--password P] IN OUT"},
    {"rename", cli::RunRename,
     "rename ARCHIVE OLD NEW                 OLD ending in / renames a folder"},
    {"span", cli::RunSpan, "span [--size BYTES] ARCHIVE TARGET     volumes TARGET001.zip, 002..."},
    {"join", cli::RunJoin, "join LASTVOLUME OUT                    join a span into one archive"},
    {"sfx", cli::RunSfx,
     "sfx ARCHIVE.zip [--caption T] [--dir D] [--message M] [--windows [--icon FILE.ico]]\n"
     "      make ARCHIVE.exe"},
    {"unsfx", cli::RunUnsfx, "unsfx ARCHIVE.exe                      back to ARCHIVE.zip"},
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage: brindle-cli COMMAND [ARGS]\n"
                     "       brindle-cli --help | --version | COMMAND --help\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  %s\n", c.usage);
}

void PrintCommandUsage(std::FILE* to, const Command& c) {
    std::fprintf(to, "usage: brindle-cli %s\n", c.usage);
}

bool IsHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return cli::kExitUsage;
    }
    const std::string first = argv[1];
    if (IsHelp(first)) {
        PrintUsage(stdout);
        return cli::kExitOk;
    }
    if (first == "--version") {
        std::printf("brindle-cli %s\n", BRINDLE_VERSION);
        return cli::kExitOk;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (first != c.name) continue;
        if (args.size() == 1 && IsHelp(args[0])) {
            PrintCommandUsage(stdout, c);
            return cli::kExitOk;
        }
        const int status = c.run(args);
        if (status != cli::kUsageError) return status;
        PrintCommandUsage(stderr, c);
        return cli::kExitUsage;
    }
    std::fprintf(stderr, "brindle-cli: unknown command '%s'\n", cli::SafeText(first).c_str());
    PrintUsage(stderr);
    return cli::kExitUsage;
}
