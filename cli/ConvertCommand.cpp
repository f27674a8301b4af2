// brindle-cli convert [--to zip|jar|tar|tgz|lzh|bh|cab] [--dirs none|relative]
// [--password P] IN OUT: converts any archive the engine can extract into the
// format --to names (by default the one OUT's extension names), keeping folder
// names unless --dirs none, and tests the result. An existing OUT is never
// touched. Exit 0 all converted and tested, 1 some entries failed or an error was
// reported for the input (the output holds what could be read), 2 nothing was
// written.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Printer.h"
#include "engine/base/vroHelpers.h"
#include "engine/write/vroArcToArc.h"
#include "engine/write/vroWriters.h"

namespace cli {

namespace {

struct ConvertOptions {
    std::optional<vro::TOutArcType> to;
    int32_t saveDir = 1;
    std::string password, input, output;
};

// The output type a short name ("tgz") stands for; only the converter's types.
std::optional<vro::TOutArcType> TypeNamed(const std::string& name) {
    const vro::TWriterKind* kind = vro::FindWriterNamed(name);
    return kind ? kind->OutType : std::nullopt;
}

// The output type an archive name's extension stands for.
std::optional<vro::TOutArcType> TypeOfName(const std::string& archive) {
    const vro::TWriterKind* kind = vro::FindWriterForName(archive);
    return kind ? kind->OutType : std::nullopt;
}

bool ParseConvertArgs(const std::vector<std::string>& args, ConvertOptions& o) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--to" && hasValue) {
            o.to = TypeNamed(args[++i]);
            if (!o.to) return false;
        } else if (a == "--dirs" && hasValue) {
            const std::string& v = args[++i];
            if (v != "none" && v != "relative") return false;
            o.saveDir = v == "none" ? 0 : 1;
        } else if (a == "--password" && hasValue) {
            o.password = args[++i];
        } else if (a.starts_with("-")) {
            return false;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return false;
    o.input = files[0];
    o.output = files[1];
    if (!o.to) o.to = TypeOfName(o.output);
    return o.to.has_value();
}

} // namespace

int RunConvert(const std::vector<std::string>& args) {
    ConvertOptions o;
    if (!ParseConvertArgs(args, o)) return kUsageError;
    vro::TArc2Arc conv;
    conv.SetArchiveFile(o.input);
    conv.OutArchiveFile = o.output;
    conv.OutArcType = *o.to;
    conv.SaveDir = o.saveDir;
    if (!o.password.empty()) conv.SetPasswords({o.password});
    // Cabinets are not among the types the tester reads back.
    conv.IntegrityCheck = conv.OutArcType != vro::tyCab;

    int failed = 0;
    ErrorTally errors;
    conv.OnError = [&](vro::TZipCommon&, const std::string& fn, const std::string& msgEx,
                       const std::string&, int32_t code) { errors.Print(fn, msgEx, code); };
    conv.OnFileExists = [](vro::TZipCommon&, const std::string& fn, vro::TDateTime, bool& accept) {
        accept = false;
        std::fprintf(stderr, "brindle-cli: %s: exists, not overwritten\n", SafeText(fn).c_str());
    };
    conv.OnGetPassword = [](vro::TZipCommon&, const std::string&, std::string&, bool& tryAgain) {
        tryAgain = false;
    };
    conv.OnNextVolume = [](vro::TZipCommon&, std::string&, const std::string&, bool exists,
                           bool& cancel) { cancel = !exists; };
    conv.OnExtractEnd = [&](vro::TZipCommon&, const std::string& fn, bool pass) {
        if (pass) return;
        ++failed;
        std::fprintf(stderr, "brindle-cli: %s: extraction failed, left out\n",
                     SafeText(fn).c_str());
    };
    conv.OnIntegrityStatus = [&](vro::TZipCommon&, const std::string& fn, bool pass) {
        if (pass) return;
        ++failed;
        std::fprintf(stderr, "brindle-cli: %s: fails the test of the output\n",
                     SafeText(DisplayName(fn)).c_str());
    };
    const bool written = conv.Convert();
    if (failed > 0) return kExitFailed;
    if (!written) return kExitUsage;
    return errors.count > 0 ? kExitFailed : kExitOk;
}

} // namespace cli
