// Moving a file to the home trash in the layout freedesktop.org desktops share:
// files/ and info/. The info record is created first with O_EXCL: that claims the
// name in the trash atomically, so two deletes of files called "a.zip" never
// overwrite each other; the file follows under the same name, and the record is
// removed again when the move fails.
#include "platform/Trash.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Path= holds a URL-style escaped absolute path: every byte but the unreserved
// ones and "/" becomes %XX.
std::string EscapedPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string LocalDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Claims a free name in the trash by creating its info record; returns the name
// ("a.zip", then "a.2.zip", "a.3.zip"...) or empty when no record could be made.
std::string ClaimTrashName(const fs::path& trash, const fs::path& original) {
    const std::string record = "[Trash Info]\nPath=" + EscapedPath(original.string()) +
                               "\nDeletionDate=" + LocalDeletionDate() + "\n";
    const std::string stem = original.stem().string(), extension = original.extension().string();
    for (int n = 1; n < 10000; ++n) {
        const std::string name =
            n == 1 ? original.filename().string() : stem + "." + std::to_string(n) + extension;
        const fs::path info = trash / "info" / (name + ".trashinfo");
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {};
        const bool written = WriteAll(fd, record);
        if (::close(fd) == 0 && written) return name;
        ::unlink(info.c_str());
        return {};
    }
    errno = EEXIST;
    return {};
}

// A file on another file system than the trash is copied there, then removed.
bool MoveAcross(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::remove_all(from, ec);
    if (!ec) return true;
    fs::remove_all(to, ec);
    errno = EXDEV;
    return false;
}

} // namespace

std::string HomeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') return std::string(dataHome) + "/Trash";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/Trash";
}

bool MoveToTrash(const std::string& path) {
    std::error_code ec;
    const fs::path original = fs::absolute(path, ec).lexically_normal();
    struct stat st {};
    if (ec || ::lstat(original.c_str(), &st) != 0) return false;
    const fs::path trash = HomeTrashFolder();
    for (const char* sub : {"files", "info"}) {
        fs::create_directories(trash / sub, ec);
        ::chmod((trash / sub).c_str(), 0700);
    }
    const std::string name = ClaimTrashName(trash, original);
    if (name.empty()) return false;
    const fs::path target = trash / "files" / name;
    if (::rename(original.c_str(), target.c_str()) == 0) return true;
    const int why = errno;
    if (why == EXDEV && MoveAcross(original, target)) return true;
    ::unlink((trash / "info" / (name + ".trashinfo")).c_str());
    errno = why;
    return false;
}

} // namespace platform
