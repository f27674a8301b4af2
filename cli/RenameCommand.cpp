// brindle-cli rename ARCHIVE OLD NEW: renames one entry, or with OLD ending in
// "/" every entry below that folder, through the ZIP service. Exit 0 renamed,
// 1 the archive could not be rewritten, 2 usage.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/MarlinReport.h"
#include "cli/Printer.h"
#include "zipservice/Marlin.h"

namespace cli {

int RunRename(const std::vector<std::string>& args) {
    if (args.size() != 3) return kUsageError;
    zipservice::TMarlin marlin;
    marlin.HowToDelete = zipservice::htdFinal; // the archive is replaced, not thrown away
    marlin.SetZipFileName(args[0]);
    if (marlin.ZipFileName().empty()) return ReportMarlinFailure(args[0], marlin);
    std::vector<zipservice::ZipRenameRec> records{{args[1], args[2], 0}};
    if (marlin.Rename(records, 0) == -10) {
        std::fprintf(stderr, "brindle-cli: %s: a file cannot be renamed to a folder name\n",
                     SafeText(args[1]).c_str());
        return kExitUsage;
    }
    return marlin.LastErrCode == 0 ? kExitOk : ReportMarlinFailure(args[0], marlin);
}

} // namespace cli
