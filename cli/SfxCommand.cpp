// brindle-cli sfx ARCHIVE.zip [--caption T] [--dir D] [--message M] makes the
// self-extractor ARCHIVE.exe beside the archive (the archive is replaced by it);
// brindle-cli unsfx ARCHIVE.exe turns it back into ARCHIVE.zip.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/MarlinReport.h"
#include "cli/Printer.h"
#include "zipservice/Marlin.h"

namespace cli {

int RunSfx(const std::vector<std::string>& args) {
    zipservice::TMarlin marlin;
    std::string archive;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--caption" && hasValue)
            marlin.SFXCaption = args[++i];
        else if (args[i] == "--dir" && hasValue)
            marlin.SFXDefaultDir = args[++i];
        else if (args[i] == "--message" && hasValue)
            marlin.SFXMessage = args[++i];
        else if (archive.empty() && !args[i].starts_with("-"))
            archive = args[i];
        else
            archive.clear(), i = args.size();
    }
    if (archive.empty()) return kUsageError;
    marlin.HowToDelete = zipservice::htdFinal;
    marlin.SetZipFileName(archive);
    if (marlin.ZipFileName().empty()) return ReportMarlinFailure(archive, marlin);
    if (marlin.MakeSfx() != 0) return ReportMarlinFailure(archive, marlin);
    std::printf("%s\n", SafeText(marlin.ZipFileName()).c_str());
    return kExitOk;
}

int RunUnsfx(const std::vector<std::string>& args) {
    if (args.size() != 1) return kUsageError;
    zipservice::TMarlin marlin;
    marlin.HowToDelete = zipservice::htdFinal;
    marlin.SetZipFileName(args[0]);
    if (marlin.ZipFileName().empty()) return ReportMarlinFailure(args[0], marlin);
    if (marlin.StripSfx() != 0) return ReportMarlinFailure(args[0], marlin);
    std::printf("%s\n", SafeText(marlin.ZipFileName()).c_str());
    return kExitOk;
}

} // namespace cli
