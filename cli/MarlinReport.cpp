/*
 * Prints the ZIP service's last message and error code for a file to stderr and returns the failed
 * exit code.
 */
#include "cli/MarlinReport.h"

#include <cstdio>

#include "cli/Commands.h"
#include "cli/Printer.h"

namespace cli {

int ReportMarlinFailure(const std::string& fileName, const zipservice::TMarlin& marlin) {
    std::fprintf(stderr, "brindle-cli: %s: %s [%d]\n", SafeText(fileName).c_str(),
                 SafeText(marlin.LastMessage).c_str(), marlin.LastErrCode);
    return kExitFailed;
}

} // namespace cli
