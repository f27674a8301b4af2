// The command-line grammar of the program and the hand-over encoding between two
// of its instances.
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/base/vroHelpers.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// Gives the extension with its leading dot, put through vro::LowerCase, so "a/B.ZIP" is compared
// with the tables below as ".zip".
std::string LowerExtension(const std::string& path) {
    return vro::LowerCase(fs::path(path).extension().string());
}

// Drops one trailing carriage return, so a list written with CRLF line ends reads the same as one
// written with LF.
std::string StripLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// A recognised first parameter: its exact word, the start kind it selects, and whether exactly one
// archive path must follow it.
struct TSwitchForm {
    const char* Word;
    TStartKind Kind;
    bool NeedsArchive;
};

// Words are matched whole and case-sensitively, so "-E" is refused and "-es" is never taken for
// "-e".
constexpr std::array<TSwitchForm, 7> kSwitches{{
    {"-e", TStartKind::ExtractHere, true},
    {"-es", TStartKind::ExtractNew, true},
    {"-et", TStartKind::ExtractTo, true},
    {"-a", TStartKind::ContextAdd, false},
    {"-aZ", TStartKind::AddList, false},
    {"-tosfx", TStartKind::ToSfx, true},
    {"-tozip", TStartKind::ToZip, true},
}};

// Uses XDG_RUNTIME_DIR only when it is set, non-empty and an existing folder; otherwise it uses
// the system temporary folder.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::is_directory(runtime)) return runtime;
    return fs::temp_directory_path().string();
}

} // namespace

// Decides by extension alone, without opening the file; "a.tar.gz" matches through ".gz".
bool IsArchiveExtension(const std::string& path) {
    static constexpr std::array<const char*, 17> kExtensions{
        ".zip", ".rar", ".arc", ".ace", ".arj", ".lzh", ".cab", ".zoo", ".gz",
        ".tar", ".uue", ".xxe", ".lha", ".jar", ".exe", ".z",   ".tgz"};
    const std::string ext = LowerExtension(path);
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

// A single parameter with an archive extension opens that archive; otherwise the first parameter
// must be a switch word. For example, {"-e", "a.zip"} gives ExtractHere with archive "a.zip".
TStartCommand ParseCommandLine(const std::vector<std::string>& params) {
    if (params.empty()) return {};
    if (params.size() == 1 && IsArchiveExtension(params[0]))
        return {TStartKind::OpenArchive, params[0], {}};
    const auto form = std::find_if(kSwitches.begin(), kSwitches.end(),
                                   [&](const TSwitchForm& f) { return params[0] == f.Word; });
    if (form == kSwitches.end()) return {TStartKind::Refused, {}, {}};
    if (form->NeedsArchive) {
        // The archive is one parameter: a path split at its spaces is refused.
        if (params.size() != 2 || params[1].empty()) return {TStartKind::Refused, {}, {}};
        return {form->Kind, params[1], {}};
    }
    // "-aZ" with one following name carries that name as the list file. "-aZ" alone reaches the
    // last return with no list file, and "-aZ" with more names is refused.
    if (form->Kind == TStartKind::AddList && params.size() == 2)
        return {TStartKind::AddList, {}, params[1]};
    // "-a" takes every remaining parameter as a file to add, even when there are none.
    if (form->Kind == TStartKind::ContextAdd)
        return {TStartKind::ContextAdd, {}, {}, {params.begin() + 1, params.end()}};
    if (params.size() != 1) return {TStartKind::Refused, {}, {}};
    return {form->Kind, {}, {}};
}

// True for every kind a switch sets, Refused included.
bool IsSwitchRun(TStartKind kind) {
    return kind != TStartKind::Normal && kind != TStartKind::OpenArchive;
}

// A relative archive path is first joined to cwd. For ExtractNew, "/d/a.zip" gives "/d/a". A name
// whose stem equals its whole filename, such as "readme" or ".profile", gets "_files" appended,
// giving "/d/readme_files".
std::string ExtractDestination(TStartKind kind, const std::string& archive,
                               const std::string& cwd) {
    fs::path path(archive);
    if (path.is_relative()) path = fs::path(cwd) / path;
    const fs::path folder = path.parent_path();
    if (kind != TStartKind::ExtractNew) return folder.string();
    std::string name = path.stem().string();
    if (name.empty() || name == path.filename().string())
        name = path.filename().string() + "_files";
    return (folder / name).string();
}

std::string AddListArchiveName(const std::string& firstPath) {
    fs::path path(firstPath);
    // A trailing separator leaves an empty filename, so "/d/docs/" climbs to "/d/docs" and yields
    // "/d/docs.zip". A leading dot is kept because dot must be past 0, so "/d/.bashrc" yields
    // "/d/.bashrc.zip".
    while (path.has_parent_path() && !path.has_filename())
        path = path.parent_path();
    std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return (path.parent_path() / (name + ".zip")).string();
}

// The first line holds a decimal count and each following line holds one name. Lines beyond the
// count are ignored, and a count of 0 gives an empty list. A count too large for long reads as
// LONG_MAX and then fails as a list that ends early.
std::vector<std::string> ReadAddList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the file list " + path + ".");
    std::string line;
    std::getline(in, line);
    char* end = nullptr;
    line = StripLineEnd(line);
    const long count = std::strtol(line.c_str(), &end, 10);
    if (line.empty() || *end != '\0' || count < 0)
        throw std::runtime_error("The file list " + path + " does not begin with its count.");
    std::vector<std::string> paths;
    while (static_cast<long>(paths.size()) < count && std::getline(in, line))
        paths.push_back(StripLineEnd(line));
    if (static_cast<long>(paths.size()) < count)
        throw std::runtime_error("The file list " + path + " ends before its last name.");
    return paths;
}

std::string RuntimeAddListPath() {
    return (fs::path(RuntimeFolder()) / "brndce.dat").string();
}

// The runtime path wins unless it is absent and a file of that name exists beside the program.
std::string DefaultAddListPath(const std::string& programDir) {
    const std::string runtime = RuntimeAddListPath();
    const fs::path beside = fs::path(programDir) / "brndce.dat";
    if (!fs::exists(runtime) && fs::exists(beside)) return beside.string();
    return runtime;
}

// Parameters starting with "-" are kept as switches, and absolute paths are kept as they are;
// every other parameter is joined to cwd.
std::vector<std::string> AbsoluteParameters(const std::vector<std::string>& params,
                                            const std::string& cwd) {
    std::vector<std::string> out;
    for (const std::string& p : params)
        out.push_back(
            p.starts_with("-") || fs::path(p).is_absolute() ? p : (fs::path(cwd) / p).string());
    return out;
}

bool ShowTipAtStart(int32_t tipSetting, const std::vector<std::string>& params) {
    // With no parameters, every setting but 2 shows the tip. With parameters, only setting 0 shows
    // it, and only when the first parameter opens an archive.
    if (params.empty()) return tipSetting != 2;
    // An archive opened by name; ".exe" alone is no archive worth a tip.
    const bool opensArchive = !params[0].starts_with("-") && IsArchiveExtension(params[0]) &&
                              LowerExtension(params[0]) != ".exe";
    return tipSetting == 0 && opensArchive;
}

// Writes each argument as its byte length, a colon and its bytes, so {"ab", "c:d"} becomes
// "2:ab3:c:d"; colons and spaces inside an argument need no escaping.
std::string EncodeArguments(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args)
        text += std::to_string(a.size()) + ":" + a;
    return text;
}

std::optional<std::vector<std::string>> DecodeArguments(const std::string& text) {
    std::vector<std::string> args;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t colon = text.find(':', pos);
        // Refused when the length has no digits or more than 9. The nine-digit cap keeps length
        // below 10^9, so the arithmetic below cannot overflow, and an empty text decodes to an
        // empty list.
        if (colon == std::string::npos || colon == pos || colon - pos > 9) return std::nullopt;
        size_t length = 0;
        for (size_t i = pos; i < colon; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            length = length * 10 + static_cast<size_t>(text[i] - '0');
        }
        // Compares the length with the characters that remain rather than adding it to colon, so a
        // length that runs past the end is refused without overflow.
        if (length > text.size() - colon - 1) return std::nullopt;
        args.push_back(text.substr(colon + 1, length));
        pos = colon + 1 + length;
    }
    return args;
}

} // namespace brindle
