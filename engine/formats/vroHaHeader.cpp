/*
 * Converts HA's stored folder path to "\" form and appends the entry name.
 */
#include "engine/formats/vroHaHeader.h"

namespace vro {

std::string HaJoinPath(std::string path, const std::string& name) {
    constexpr uint8_t kPathSeparator = 0xFF;
    for (char& c : path)
        if (static_cast<uint8_t>(c) == kPathSeparator) c = '\\';
    // A closing separator, already turned to "\", is not doubled; an empty path gives the bare
    // name.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

} // namespace vro
