// Formatting an emulated removable disk: only a folder that is itself the root of
// a declared removable disk qualifies, so a mistaken path can never empty an
// ordinary folder of the fixed drive.
#include "platform/DiskFormat.h"

#include <filesystem>

#include "platform/Drives.h"

namespace platform {

namespace {

std::string NormalFolder(const std::string& path) {
    std::error_code ec;
    std::string normal = std::filesystem::absolute(path, ec).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

} // namespace

bool FormatRemovableDisk(const std::string& root, const std::string& label) {
    VolumeInfo volume;
    if (!GetVolumeInfo(root, volume) || volume.Type != DriveType::Removable ||
        NormalFolder(root) != volume.Root)
        return false;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(volume.Root, ec)) {
        std::filesystem::remove_all(item.path(), ec);
        if (ec) return false;
    }
    if (ec) return false;
    SetRemovableDiskLabel(volume.Root, label);
    return true;
}

} // namespace platform
