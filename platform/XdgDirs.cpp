/*
 * Reads the user's folders from the environment on each call, falling back to freedesktop defaults
 * under HOME; a user dir comes from XDG_<name>_DIR, else from user-dirs.dirs under the config
 * home.
 */
#include "platform/XdgDirs.h"

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A variable that is set but empty counts as unset, so XDG_DATA_HOME="" still yields
// HOME/.local/share.
std::string EnvironmentOr(const char* name, const std::string& fallback) {
    const std::string value = Environment(name);
    return value.empty() ? fallback : value;
}

} // namespace

std::string HomeFolder() {
    return Environment("HOME");
}

std::string XdgDataHome() {
    return EnvironmentOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
}

std::string XdgConfigHome() {
    return EnvironmentOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
}

std::string XdgUserDir(const std::string& name) {
    const std::string key = "XDG_" + name + "_DIR";
    const std::string set = Environment(key.c_str());
    if (!set.empty()) return set;
    // Lines read XDG_DESKTOP_DIR="$HOME/Desktop"; only "$HOME" is expanded there.
    std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        // The first line that starts with the exact key and "=" wins.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        // Given XDG_DESKTOP_DIR="$HOME/Desktop" with HOME=/h, the quotes are dropped and the
        // prefix expands, giving /h/Desktop.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
        return value;
    }
    return {};
}

} // namespace platform
