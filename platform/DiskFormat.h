// "Formatting" a removable disk. The disks here are folders declared removable
// (platform/Drives.h); formatting one empties that folder and gives it a new
// volume label. Real devices are never touched: a folder that is not the root of
// a declared removable disk is refused.
#pragma once

#include <string>

namespace platform {

// Empties the removable disk whose root is the folder and sets its label.
// Returns false (nothing removed) when the folder is not such a root or cannot be
// read; a file that cannot be removed stops the work and returns false too.
bool FormatRemovableDisk(const std::string& root, const std::string& label);

} // namespace platform
