// brindle-cli span [--size BYTES] ARCHIVE TARGET writes the archive as volume
// files TARGET with 001, 002... before the extension; brindle-cli join
// LASTVOLUME OUT joins such a span (or an Info-ZIP split archive) into OUT.
// Existing volume files are overwritten: the user named the target.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/MarlinReport.h"
#include "cli/Printer.h"
#include "platform/HostHooks.h"
#include "zipservice/Marlin.h"

namespace cli {

namespace {

constexpr int32_t kDefaultMinFree = 65536;

bool ParseSize(const std::string& text, int32_t& size) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size() && size > 0;
}

} // namespace

int RunSpan(const std::vector<std::string>& args) {
    int32_t size = 0;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--size" && i + 1 < args.size() && ParseSize(args[i + 1], size))
            ++i;
        else
            files.push_back(args[i]);
    }
    if (files.size() != 2 || files[0].starts_with("-")) return kUsageError;
    zipservice::TMarlin marlin;
    marlin.MaxVolumeSize = size;
    // A small volume size is what the user asked for, not a disk too full.
    marlin.MinFreeVolumeSize = size > 0 ? std::min(size, kDefaultMinFree) : kDefaultMinFree;
    platform::SetAskYesNoCancelHook(
        [](const std::string&, const std::string&) { return platform::TAnswer::Yes; });
    return marlin.WriteSpan(files[0], files[1]) == 0 ? kExitOk
                                                     : ReportMarlinFailure(files[0], marlin);
}

int RunJoin(const std::vector<std::string>& args) {
    if (args.size() != 2) return kUsageError;
    zipservice::TMarlin marlin;
    marlin.HowToDelete = zipservice::htdFinal;
    std::string out = args[1];
    if (marlin.ReadSpan(args[0], out) != 0) return ReportMarlinFailure(args[0], marlin);
    std::printf("%s\n", SafeText(out).c_str());
    return kExitOk;
}

} // namespace cli
