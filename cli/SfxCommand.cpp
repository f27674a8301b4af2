// brindle-cli sfx ARCHIVE.zip [--caption T] [--dir D] [--message M] [--windows
// [--icon FILE.ico]] makes the self-extractor ARCHIVE.exe beside the archive (the
// archive is replaced by it), for Linux or, with --windows, for Windows with the
// icon of FILE.ico; brindle-cli unsfx ARCHIVE.exe turns it back into ARCHIVE.zip.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/Commands.h"
#include "cli/MarlinReport.h"
#include "cli/Printer.h"
#include "zipservice/Marlin.h"

namespace cli {

namespace {

constexpr std::uintmax_t kLargestIcon = 1 << 20; // far above any a stub has room for

bool ReadIcon(const std::string& path, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kLargestIcon) return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return in.good() || in.eof();
}

} // namespace

int RunSfx(const std::vector<std::string>& args) {
    zipservice::TMarlin marlin;
    std::string archive, icon;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--caption" && hasValue)
            marlin.SFXCaption = args[++i];
        else if (args[i] == "--dir" && hasValue)
            marlin.SFXDefaultDir = args[++i];
        else if (args[i] == "--message" && hasValue)
            marlin.SFXMessage = args[++i];
        else if (args[i] == "--windows")
            marlin.SFXPath = zipservice::kWindowsSfxStub;
        else if (args[i] == "--icon" && hasValue)
            icon = args[++i];
        else if (archive.empty() && !args[i].starts_with("-"))
            archive = args[i];
        else
            archive.clear(), i = args.size();
    }
    if (archive.empty()) {
        std::fprintf(stderr, "usage: brindle-cli sfx ARCHIVE.zip [--caption T] [--dir D] "
                             "[--message M] [--windows [--icon FILE.ico]]\n");
        return kExitUsage;
    }
    if (!icon.empty() && !ReadIcon(icon, marlin.SFXIcon)) {
        std::fprintf(stderr, "%s: cannot read the icon file (at most 1 MiB)\n",
                     SafeText(icon).c_str());
        return kExitUsage;
    }
    marlin.HowToDelete = zipservice::htdFinal;
    marlin.SetZipFileName(archive);
    if (marlin.ZipFileName().empty()) return ReportMarlinFailure(archive, marlin);
    if (marlin.MakeSfx() != 0) return ReportMarlinFailure(archive, marlin);
    std::printf("%s\n", SafeText(marlin.ZipFileName()).c_str());
    return kExitOk;
}

int RunUnsfx(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: brindle-cli unsfx ARCHIVE.exe\n");
        return kExitUsage;
    }
    zipservice::TMarlin marlin;
    marlin.HowToDelete = zipservice::htdFinal;
    marlin.SetZipFileName(args[0]);
    if (marlin.ZipFileName().empty()) return ReportMarlinFailure(args[0], marlin);
    if (marlin.StripSfx() != 0) return ReportMarlinFailure(args[0], marlin);
    std::printf("%s\n", SafeText(marlin.ZipFileName()).c_str());
    return kExitOk;
}

} // namespace cli
