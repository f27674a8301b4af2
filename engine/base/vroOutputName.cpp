/*
 * Turns a name stored in an archive into a host path under the extraction folder, and checks that
 * a path below a root passes through no symbolic link. SafeOutputPath cuts the name at a NUL byte
 * and drops a drive and a UNC server and share. It then splits on either slash, resolves "." and
 * ".." against the kept components only, and joins them to the folder with "/".
 */
#include "engine/base/vroOutputName.h"

#include <cctype>
#include <filesystem>
#include <vector>

namespace vro {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::vector<std::string_view> SplitComponents(std::string_view name) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Running up to size() inclusive emits the last part too, so a trailing separator yields an
    // empty final part.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || IsSeparator(name[i])) {
            parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// "C:" at the start of a name, with or without a separator after it.
std::string_view StripDrive(std::string_view name) {
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return name.substr(2);
    return name;
}

} // namespace

TOutputPath SafeOutputPath(const std::string& extractDir, std::string_view storedName,
                           bool useStoredDirs) {
    TOutputPath out;
    std::string_view name = storedName.substr(0, storedName.find('\0'));
    name = StripDrive(name);
    // Tested after the drive is stripped, so "C:\\srv\share" also counts as UNC.
    const bool unc = name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]);
    const bool isDirectory = !name.empty() && IsSeparator(name.back());

    std::vector<std::string_view> parts = SplitComponents(name);
    if (unc) {
        // "\\server\share\rest": the server and share name a remote root, not folders.
        size_t named = 0, skip = 0;
        // Empty parts from the doubled separator are skipped while counting: "\\srv\share\a"
        // splits into "", "", "srv", "share", "a", and skip reaches 4, leaving "a".
        while (skip < parts.size() && named < 2)
            named += !parts[skip++].empty();
        parts.erase(parts.begin(), parts.begin() + skip);
    }
    std::vector<std::string_view> kept;
    for (std::string_view part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing kept would leave the folder, so it is dropped and flagged.
            if (kept.empty())
                out.ClimbedOut = true;
            else
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    if (!useStoredDirs && !kept.empty()) {
        // A directory name without stored directories keeps nothing and so gives an empty Path.
        if (isDirectory)
            kept.clear();
        else
            kept.erase(kept.begin(), kept.end() - 1);
    }
    if (kept.empty()) return out;

    out.Path = extractDir;
    if (out.Path.empty() || out.Path.back() != '/') out.Path += '/';
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out.Path += '/';
        out.Path.append(kept[i]);
    }
    if (isDirectory) out.Path += '/';
    return out;
}

bool NoLinksBelow(const std::string& rootDir, const std::string& path) {
    const std::string root = rootDir.ends_with('/') ? rootDir : rootDir + '/';
    // A path equal to the root, or not under it, is refused.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    for (size_t at = root.size(); at < path.size(); ++at) {
        // Each "/" and the last character end a prefix to test; prefixes no longer than the root
        // are skipped, so links in the root itself are allowed. A component that does not exist
        // yet reads as no link.
        if (path[at] != '/' && at + 1 != path.size()) continue;
        const std::string prefix = path.substr(0, path[at] == '/' ? at : at + 1);
        std::error_code ec;
        if (prefix.size() > root.size() && std::filesystem::is_symlink(prefix, ec)) return false;
    }
    return true;
}

} // namespace vro
