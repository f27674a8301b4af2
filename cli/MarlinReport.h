// How the commands that work through the ZIP service report its failures.
#pragma once

#include <string>

#include "zipservice/Marlin.h"

namespace cli {

// Prints the service's last message to stderr; returns the failure exit code.
int ReportMarlinFailure(const std::string& fileName, const zipservice::TMarlin& marlin);

} // namespace cli
