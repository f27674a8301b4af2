// The user's folders as the freedesktop base-directory and user-dirs conventions
// name them. Each reads the environment when called, so a test that points HOME
// and XDG_* at a throw-away tree gets that tree.
#pragma once

#include <string>

namespace platform {

std::string HomeFolder();
std::string XdgDataHome();   // $XDG_DATA_HOME, else ~/.local/share
std::string XdgConfigHome(); // $XDG_CONFIG_HOME, else ~/.config
// A folder of the user-dirs set ("DESKTOP", "TEMPLATES", "DOCUMENTS"): the
// variable XDG_<name>_DIR when set, else its line in user-dirs.dirs; empty when
// neither names one.
std::string XdgUserDir(const std::string& name);

} // namespace platform
