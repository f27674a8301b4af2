// The desktop integration. Files are written whole through a temporary file and a
// rename; the desktop's database updates go through its own tools (xdg-mime,
// update-desktop-database), which are looked up on PATH and whose absence is
// reported, never fatal.
#include "app/ShellIntegration.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/Process.h"
#include "platform/XdgDirs.h"

namespace brindle {

namespace fs = std::filesystem;

// Index i pairs with character i of an associations flag string such as AssociatedArchives; a '1'
// there adds that group's MIME types. For example, "1" followed by eleven '0's selects
// application/zip and application/x-java-archive.
const std::array<TAssociationGroup, 12> kAssociationGroups{{
    {{".zip", ".jar"}, {"application/zip", "application/x-java-archive"}},
    {{".rar"}, {"application/vnd.rar"}},
    {{".cab"}, {"application/vnd.ms-cab-compressed"}},
    {{".arj"}, {"application/x-arj"}},
    {{".lzh", ".lha"}, {"application/x-lha"}},
    {{".arc"}, {"application/x-arc"}},
    {{".ace"}, {"application/x-ace"}},
    {{".zoo"}, {"application/x-zoo"}},
    {{".tar"}, {"application/x-tar"}},
    {{".gz", ".z", ".tgz"},
     {"application/gzip", "application/x-compress", "application/x-compressed-tar"}},
    {{".uue"}, {"text/x-uuencode"}},
    {{".xxe"}, {"application/x-xxencode"}},
}};

// Added by AssociatedMimeTypes whatever the flags say; their extensions, ".bh" and ".ha", are
// appended separately in ArchiveExtensions.
const std::vector<std::string> kUnflaggedMimeTypes{"application/x-bh", "application/x-ha"};

namespace {

constexpr const char* kIcon = "package-x-generic";
// xdg-mime identifies an installed package by its file name, so install and uninstall must both
// use this name.
constexpr const char* kMimePackage = "brindle-archives.xml";
constexpr const char* kTemplateName = "Brindle File.zip";
constexpr const char* kDesktopLauncherName = "Brindle.desktop";

// The definitions we install: kinds the shared database of an older or smaller
// system may not know (the ones it does know merge with ours by type name).
struct TMimeDefinition {
    const char* Type;
    const char* Comment;
    std::vector<const char*> Globs;
};
// Written together as one mime-info document by MimeDefinitionsXml and installed or removed as one
// package.
const std::vector<TMimeDefinition> kMimeDefinitions{
    {"application/x-arj", "ARJ archive", {"*.arj"}},
    {"application/x-lha", "LHA archive", {"*.lha", "*.lzh"}},
    {"application/x-arc", "ARC archive", {"*.arc"}},
    {"application/x-zoo", "ZOO archive", {"*.zoo"}},
    {"application/x-ace", "ACE archive", {"*.ace"}},
    {"application/x-bh", "BH archive", {"*.bh"}},
    {"application/x-ha", "HA archive", {"*.ha"}},
    {"application/x-xxencode", "XX-encoded file", {"*.xxe"}},
};

// How an action hands the selected files to its switch.
enum class TActionInput {
    OneArchive, // the switch once per selected archive
    ListFile,   // the compress helper writes the list file "-aZ" reads
    Files,      // every selected file or folder on one command line
};

// The switches the file-manager actions call, one row per action.
struct TContextAction {
    const char* Id;    // desktop-entry action key, file-name part of the others
    const char* Label; // what the file manager's menu shows
    const char* Switch;
    TActionInput Input;
};
// Id feeds the desktop-entry action keys and, through ActionFileName, the file names and
// unique-ids; the OneArchive rows go to archive menus, the others to any-file menus.
constexpr std::array<TContextAction, 5> kContextActions{{
    {"ExtractHere", "Extract here", "-e", TActionInput::OneArchive},
    {"ExtractToFolder", "Extract to a folder named after the archive", "-es",
     TActionInput::OneArchive},
    {"ExtractTo", "Extract to...", "-et", TActionInput::OneArchive},
    {"Compress", "Compress to Zip", "-aZ", TActionInput::ListFile},
    {"CompressOptions", "Compress to Zip + options", "-a", TActionInput::Files},
}};

// Actions on any files (compressing) rather than on archives.
bool OnAnyFiles(const TContextAction& a) {
    // ListFile and Files both count as any-file actions; only OneArchive actions are limited to
    // archives.
    return a.Input != TActionInput::OneArchive;
}

std::string ActionFileName(const TContextAction& a) {
    // Gives, for example, "brindle-ExtractHere"; WithoutOurThunarActions recognises our entries by
    // this "brindle-" prefix.
    return std::string("brindle-") + a.Id;
}

// The replaced defaults are kept as "type=desktop-id" lines (empty id: none).
std::map<std::string, std::string> ReadPairs(const std::string& path) {
    // A missing file gives an empty map. Lines without '=' are skipped, each line splits at its
    // first '=', and a later line for the same type overwrites an earlier one. "application/zip="
    // gives an empty id.
    std::map<std::string, std::string> pairs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) pairs[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return pairs;
}

std::string ReadWhole(const std::string& path) {
    // A missing or unreadable file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders, writes path + ".part", sets mode 0755 when asked and then renames
// over path, so readers see either the old file or the whole new one, and an executable file never
// appears without its mode. On any failure the temporary file is removed and false returned.
bool WriteWhole(const std::string& path, const std::string& text, bool executable = false) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // The comma expression removes the half-written temporary file, then returns false.
        if (!out.flush()) return fs::remove(temporary, ec), false;
    }
    if (executable) ::chmod(temporary.c_str(), 0755);
    fs::rename(temporary, path, ec);
    if (ec) fs::remove(temporary, ec);
    return !ec;
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

bool Run(const std::vector<std::string>& args) {
    // A tool that is missing from PATH and a tool exiting non-zero both give false.
    const platform::TProcessResult r = platform::RunProgram(args);
    return r.Started && r.ExitCode == 0;
}

// An argument of a desktop entry's Exec key: quoted when it holds
// a reserved character, "%" doubled, and the whole value's backslashes escaped.
std::string ExecArgument(const std::string& arg) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool needsQuotes = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
    for (char c : arg) {
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    if (needsQuotes) quoted = '"' + quoted + '"';
    std::string value;
    for (char c : quoted)
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

std::string ExecLine(const std::string& program, const std::vector<std::string>& args) {
    // Only the program is escaped; the args go in verbatim, so field codes such as %f keep their
    // single '%'.
    std::string line = ExecArgument(program);
    for (const std::string& a : args)
        line += " " + a;
    return line;
}

// A word for sh: single-quoted, a quote inside closed, escaped and reopened.
std::string ShellWord(const std::string& word) {
    // Example: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Apostrophes pass unchanged; only &, <, > and " are replaced.
std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> ArchiveExtensions() {
    // Table order is kept, so ".zip", ".jar" come first and ".bh", ".ha" last.
    std::vector<std::string> all;
    for (const TAssociationGroup& g : kAssociationGroups)
        all.insert(all.end(), g.Extensions.begin(), g.Extensions.end());
    all.insert(all.end(), {".bh", ".ha"});
    return all;
}

// Each item gets the prefix and the suffix, trailing suffix included: {".zip", ".rar"} with "*"
// and ";" gives "*.zip;*.rar;".
std::string Joined(const std::vector<std::string>& items, const std::string& prefix,
                   const std::string& after) {
    std::string text;
    for (const std::string& i : items)
        text += prefix + i + after;
    return text;
}

std::string AllMimeTypes() {
    // A string of twelve '1's selects every group, plus the unflagged types, each followed by ';'.
    return Joined(AssociatedMimeTypes(std::string(kAssociationGroups.size(), '1')), "", ";");
}

std::string ExtensionsWithoutDot() {
    std::vector<std::string> names;
    for (const std::string& e : ArchiveExtensions())
        names.push_back(e.substr(1));
    return Joined(names, "", ";");
}

// ---- The four file managers' action files ----------------------------------

std::string NautilusScriptsFolder() {
    return platform::XdgDataHome() + "/nautilus/scripts";
}
std::string DolphinFolder() {
    return platform::XdgDataHome() + "/kio/servicemenus";
}
std::string NemoFolder() {
    return platform::XdgDataHome() + "/nemo/actions";
}

// The file manager passes the selection as the script's arguments. One-archive actions start the
// program once per file; the list-file action hands everything to the helper; the files action
// passes every path to one program call. The final return only covers a value outside the enum.
std::string NautilusScript(const TContextAction& a, const std::string& program,
                           const std::string& helper) {
    std::string body = "#!/bin/sh\n# Brindle: " + std::string(a.Label) + "\n";
    switch (a.Input) {
    case TActionInput::OneArchive:
        return body + "for f in \"$@\"; do " + ShellWord(program) + " " + a.Switch +
               " \"$f\"; done\n";
    case TActionInput::ListFile: return body + "exec " + ShellWord(helper) + " \"$@\"\n";
    case TActionInput::Files:
        return body + "exec " + ShellWord(program) + " " + a.Switch + " \"$@\"\n";
    }
    return body;
}

// The Exec value of an action in a desktop-entry file; oneFile and allFiles are
// the file manager's field codes for one and for every selected file.
std::string ActionExec(const TContextAction& a, const std::string& program,
                       const std::string& helper, const char* oneFile, const char* allFiles) {
    switch (a.Input) {
    // Only the program or helper path is escaped; the switch and field code are plain tokens.
    case TActionInput::OneArchive: return ExecLine(program, {a.Switch, oneFile});
    case TActionInput::ListFile: return ExecLine(helper, {allFiles});
    case TActionInput::Files: return ExecLine(program, {a.Switch, allFiles});
    }
    return {};
}

std::string DolphinMenu(bool compress, const std::string& program, const std::string& helper) {
    std::string text = "[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                       "X-KDE-Submenu=Brindle\n";
    // The compress menu is offered for every file; the extract menu only for the associated
    // archive MIME types.
    text += compress ? "MimeType=all/all;\n" : "MimeType=" + AllMimeTypes() + "\n";
    std::string ids, sections;
    for (const TContextAction& a : kContextActions) {
        // Each of the two menus keeps only the actions whose kind matches its compress flag.
        if (OnAnyFiles(a) != compress) continue;
        ids += std::string(a.Id) + ";";
        sections += "\n[Desktop Action " + std::string(a.Id) + "]\nName=" + a.Label +
                    "\nIcon=" + kIcon + "\nExec=" + ActionExec(a, program, helper, "%f", "%F") +
                    "\n";
    }
    // The Actions list keeps its trailing ';', one id per action written in sections.
    return text + "Actions=" + ids + "\n" + sections;
}

std::string NemoAction(const TContextAction& a, const std::string& program,
                       const std::string& helper) {
    const bool anyFiles = OnAnyFiles(a);
    // Archive actions are limited to the archive extensions; compressing actions accept any
    // extension.
    return "[Nemo Action]\nName=Brindle: " + std::string(a.Label) + "\nComment=" + a.Label +
           "\nIcon-Name=" + kIcon + "\nExec=" + ActionExec(a, program, helper, "%F", "%F") +
           "\nSelection=" + (anyFiles ? "notnone" : "s") +
           "\nExtensions=" + (anyFiles ? std::string("any;") : ExtensionsWithoutDot()) + "\n";
}

std::string ThunarAction(const TContextAction& a, const std::string& program,
                         const std::string& helper) {
    // Unlike ActionExec, this command is quoted with ShellWord. One-archive actions take %f, the
    // files action %F, and the list-file action runs the helper with %F.
    const std::string command = a.Input == TActionInput::ListFile
                                    ? ShellWord(helper) + " %F"
                                    : ShellWord(program) + " " + a.Switch +
                                          (a.Input == TActionInput::Files ? " %F" : " %f");
    const bool anyFiles = OnAnyFiles(a);
    // Archive actions match "*.zip;*.jar;..." across every known extension; compressing actions
    // match "*".
    const std::string patterns = anyFiles ? "*" : Joined(ArchiveExtensions(), "*", ";");
    std::string kinds = "\t<other-files/>\n";
    if (anyFiles)
        kinds = "\t<directories/>\n\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n"
                "\t<text-files/>\n\t<video-files/>\n";
    // The label and command go through XmlText because they sit in element text of the shared
    // file.
    return "<action>\n\t<icon>" + std::string(kIcon) +
           "</icon>\n\t<name>Brindle: " + XmlText(a.Label) + "</name>\n\t<unique-id>" +
           ActionFileName(a) + "</unique-id>\n\t<command>" + XmlText(command) +
           "</command>\n\t<description>" + XmlText(a.Label) + "</description>\n\t<patterns>" +
           XmlText(patterns) + "</patterns>\n" + kinds + "</action>\n";
}

// Thunar keeps every custom action of the user in one file: ours are taken out
// by their unique-id and the user's own are left exactly as they were.
std::string WithoutOurThunarActions(const std::string& xml) {
    // Copies the text between action blocks unchanged and drops any block whose body holds
    // "<unique-id>brindle-". An opening tag with no closing tag ends the scan, and the rest is
    // copied as it stands. Example: a user's block, then ours, then "</actions>" leaves the user's
    // block followed by "</actions>".
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t open = xml.find("<action>", pos);
        if (open == std::string::npos) break;
        const size_t close = xml.find("</action>", open);
        if (close == std::string::npos) break;
        size_t end = close + std::string("</action>").size();
        // One newline after a dropped block goes with it, so removal leaves no blank line.
        if (end < xml.size() && xml[end] == '\n') ++end;
        out += xml.substr(pos, open - pos);
        const std::string action = xml.substr(open, end - open);
        if (action.find("<unique-id>brindle-") == std::string::npos) out += action;
        pos = end;
    }
    return out + xml.substr(pos);
}

std::string CompressHelperText(const std::string& program) {
    // With no arguments the helper exits 0; a failed mktemp exits 1. Relative paths are prefixed
    // with $PWD, and the list file is removed before exiting with the program's status.
    return "#!/bin/sh\n"
           "# Hands the files a file manager selected to Brindle's \"-aZ\" switch in a list\n"
           "# file: the count, then one absolute path per line.\n"
           "[ $# -gt 0 ] || exit 0\n"
           "list=$(mktemp \"${TMPDIR:-/tmp}/brndce.XXXXXX\") || exit 1\n"
           "{ echo $#; for f in \"$@\"; do case $f in /*) ;; *) f=$PWD/$f ;; esac;"
           " printf '%s\\n' \"$f\"; done; } > \"$list\"\n" +
           ShellWord(program) +
           " -aZ \"$list\"\n"
           "status=$?\nrm -f \"$list\"\nexit $status\n";
}

std::string UserMimeAppsPath() {
    return platform::XdgConfigHome() + "/mimeapps.list";
}

// The first desktop entry the user's mimeapps.list names as the type's default,
// where xdg-mime default writes it; empty when it names none.
std::string UserDefault(const std::string& mimeType) {
    // A missing file gives an empty result. Only lines in the [Default Applications] section
    // count, and a trailing CR is stripped first.
    std::istringstream in(ReadWhole(UserMimeAppsPath()));
    bool inDefaults = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            inDefaults = line == "[Default Applications]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inDefaults || eq == std::string::npos || line.substr(0, eq) != mimeType) continue;
        // Takes the text up to the first ';': "a.desktop;b.desktop;" gives "a.desktop", and a
        // value without ';' is returned whole.
        return line.substr(eq + 1, line.find(';', eq + 1) - eq - 1);
    }
    return "";
}

// Takes our entry out of the given types' lines of mimeapps.list (a type we made
// ours that had no default before has nothing to go back to).
void DropFromMimeApps(const std::vector<std::string>& types) {
    // Works in every section, not only the defaults. Lines for the listed types lose our id and
    // empty entries, and a line left with no id is dropped entirely.
    const std::string path = UserMimeAppsPath();
    std::istringstream in(ReadWhole(path));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos &&
            std::find(types.begin(), types.end(), line.substr(0, eq)) != types.end()) {
            std::string kept;
            std::istringstream ids(line.substr(eq + 1));
            for (std::string id; std::getline(ids, id, ';');)
                if (!id.empty() && id != kDesktopId) kept += id + ";";
            if (kept.empty()) continue;
            line = line.substr(0, eq + 1) + kept;
        }
        out += line + "\n";
    }
    // The file is rewritten only when it exists, so this never creates one.
    if (fs::exists(path)) WriteWhole(path, out);
}

} // namespace

std::vector<std::string> AssociatedMimeTypes(const std::string& flags) {
    std::vector<std::string> types;
    // Flags shorter than the table leave the later groups off, and any character other than '1'
    // counts as off. The unflagged types are always appended, so the result is never empty.
    for (size_t i = 0; i < kAssociationGroups.size(); ++i)
        if (i < flags.size() && flags[i] == '1')
            types.insert(types.end(), kAssociationGroups[i].MimeTypes.begin(),
                         kAssociationGroups[i].MimeTypes.end());
    types.insert(types.end(), kUnflaggedMimeTypes.begin(), kUnflaggedMimeTypes.end());
    return types;
}

TShellIntegration::TShellIntegration(std::string programPath) : program_(std::move(programPath)) {}

std::string TShellIntegration::DesktopEntryText(bool showInMenu) const {
    // Exec takes one file (%f). A hidden entry gains the exact "NoDisplay=true" line that
    // StartMenuEntryShown looks for.
    std::string text = "[Desktop Entry]\nType=Application\nName=Brindle\n"
                       "GenericName=Archive Manager\n"
                       "Comment=Open, extract and create archives\n"
                       "Exec=" +
                       ExecLine(program_, {"%f"}) + "\nIcon=" + kIcon +
                       "\nTerminal=false\nCategories=Utility;Archiving;Compression;\n"
                       "MimeType=" +
                       AllMimeTypes() + "\n";
    if (!showInMenu) text += "NoDisplay=true\n";
    std::string ids, sections;
    for (const TContextAction& a : kContextActions) {
        if (OnAnyFiles(a)) continue; // the launcher's actions work on one archive
        ids += std::string(a.Id) + ";";
        sections += "\n[Desktop Action " + std::string(a.Id) + "]\nName=" + a.Label +
                    "\nExec=" + ExecLine(program_, {a.Switch, "%f"}) + "\n";
    }
    return text + "Actions=" + ids + "\n" + sections;
}

std::string TShellIntegration::MimeDefinitionsXml() {
    // One mime-type element per definition, each carrying a comment and a glob element per
    // pattern.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const TMimeDefinition& d : kMimeDefinitions) {
        xml += "  <mime-type type=\"" + std::string(d.Type) + "\">\n    <comment>" + d.Comment +
               "</comment>\n";
        for (const char* glob : d.Globs)
            xml += "    <glob pattern=\"" + std::string(glob) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

std::string TShellIntegration::LauncherText(const std::string& name, const std::string& comment,
                                            const std::vector<std::string>& args) const {
    // Unlike ExecLine, every argument is escaped too, since here the arguments are real paths such
    // as an archive's.
    std::string exec = ExecArgument(program_);
    for (const std::string& a : args)
        exec += " " + ExecArgument(a);
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nComment=" + comment +
           "\nExec=" + exec + "\nIcon=" + kIcon + "\nTerminal=false\n";
}

// ---- Places -----------------------------------------------------------------

std::string TShellIntegration::ApplicationsFolder() {
    return platform::XdgDataHome() + "/applications";
}

std::string TShellIntegration::DesktopFolder() {
    // The user's XDG desktop folder when one is named, otherwise Desktop under the home folder.
    const std::string named = platform::XdgUserDir("DESKTOP");
    return named.empty() ? platform::HomeFolder() + "/Desktop" : named;
}

std::string TShellIntegration::TemplatesFolder() {
    const std::string named = platform::XdgUserDir("TEMPLATES");
    return named.empty() ? platform::HomeFolder() + "/Templates" : named;
}

std::string TShellIntegration::TemplatePath() {
    return TemplatesFolder() + "/" + kTemplateName;
}

std::string TShellIntegration::ThunarActionsPath() {
    return platform::XdgConfigHome() + "/Thunar/uca.xml";
}

std::string TShellIntegration::CompressHelperPath() {
    return platform::XdgDataHome() + "/brindle/brindle-compress";
}

std::vector<std::string> TShellIntegration::ActionFiles() {
    // Every file InstallFileManagerActions creates on its own; the shared uca.xml is not listed
    // because it is edited rather than removed.
    std::vector<std::string> files{DolphinFolder() + "/brindle-extract.desktop",
                                   DolphinFolder() + "/brindle-compress.desktop",
                                   CompressHelperPath()};
    for (const TContextAction& a : kContextActions) {
        files.push_back(NautilusScriptsFolder() + "/Brindle - " + a.Label);
        files.push_back(NemoFolder() + "/" + ActionFileName(a) + ".nemo_action");
    }
    return files;
}

std::string TShellIntegration::DesktopEntryPath() {
    return ApplicationsFolder() + "/" + kDesktopId;
}

std::string TShellIntegration::ReplacedDefaultsPath() {
    return platform::XdgConfigHome() + "/brindle/replaced-defaults";
}

bool TShellIntegration::Fail(const std::string& what) {
    // Messages collect in errors_ until Install or Uninstall clears them; returning false lets
    // callers write "return done || Fail(...)".
    errors_.push_back(what);
    return false;
}

// ---- Pieces -------------------------------------------------------------------

bool TShellIntegration::InstallDesktopEntry(bool showInMenu) {
    if (!WriteWhole(DesktopEntryPath(), DesktopEntryText(showInMenu)))
        return Fail("Cannot write " + DesktopEntryPath());
    // The cache only speeds up lookups; a system without the tool still works.
    Run({"update-desktop-database", "-q", ApplicationsFolder()});
    return true;
}

// xdg-mime takes a definitions file by its name, also to uninstall it.
bool TShellIntegration::RunMimePackage(const std::string& verb) {
    // The package is written to the temp folder under its fixed name and removed after xdg-mime
    // runs, whether it succeeded or not.
    const std::string file = (fs::temp_directory_path() / kMimePackage).string();
    if (!WriteWhole(file, MimeDefinitionsXml())) return Fail("Cannot write " + file);
    const bool done = Run({"xdg-mime", verb, "--mode", "user", "--novendor", file});
    RemoveFile(file);
    return done || Fail("xdg-mime " + verb + " failed");
}

bool TShellIntegration::InstallMimeDefinitions() {
    return RunMimePackage("install");
}

bool TShellIntegration::InstallFileManagerActions() {
    const std::string helper = CompressHelperPath();
    // Results are combined with &=, so every file is still attempted after a failure, and one
    // combined error is recorded at the end.
    bool ok = WriteWhole(helper, CompressHelperText(program_), true);
    for (const TContextAction& a : kContextActions) {
        // The scripts are written executable so the file manager can run them.
        ok &= WriteWhole(NautilusScriptsFolder() + "/Brindle - " + a.Label,
                         NautilusScript(a, program_, helper), true);
        ok &= WriteWhole(NemoFolder() + "/" + ActionFileName(a) + ".nemo_action",
                         NemoAction(a, program_, helper));
    }
    // Dolphin runs only service menus that are executable.
    ok &= WriteWhole(DolphinFolder() + "/brindle-extract.desktop",
                     DolphinMenu(false, program_, helper), true);
    ok &= WriteWhole(DolphinFolder() + "/brindle-compress.desktop",
                     DolphinMenu(true, program_, helper), true);

    // Our earlier actions are removed first, so reinstalling never duplicates them. Text without
    // "</actions>", which includes a missing file, is replaced by an empty skeleton.
    std::string uca = WithoutOurThunarActions(ReadWhole(ThunarActionsPath()));
    if (uca.find("</actions>") == std::string::npos)
        uca = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
    std::string ours;
    for (const TContextAction& a : kContextActions)
        ours += ThunarAction(a, program_, helper);
    // Our actions go just before the last closing tag, after the user's own.
    uca.insert(uca.rfind("</actions>"), ours);
    ok &= WriteWhole(ThunarActionsPath(), uca);
    return ok || Fail("Cannot write the file-manager actions");
}

void TShellIntegration::RemoveFileManagerActions() {
    // Removal ignores failures; uca.xml is rewritten only when it exists.
    for (const std::string& file : ActionFiles())
        RemoveFile(file);
    if (fs::exists(ThunarActionsPath()))
        WriteWhole(ThunarActionsPath(), WithoutOurThunarActions(ReadWhole(ThunarActionsPath())));
}

bool TShellIntegration::InstallTemplate() {
    // The end-of-central-directory record of an empty ZIP archive (PKWARE APPNOTE
    // 4.3.16): signature "PK\5\6" and eighteen zero bytes.
    const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    return WriteWhole(TemplatePath(), emptyZip) || Fail("Cannot write " + TemplatePath());
}

void TShellIntegration::RemoveTemplate() {
    RemoveFile(TemplatePath());
}

bool TShellIntegration::StartMenuEntryShown() {
    // A missing entry reads as empty, so it counts as not shown.
    const std::string text = ReadWhole(DesktopEntryPath());
    return !text.empty() && text.find("\nNoDisplay=true\n") == std::string::npos;
}

bool TShellIntegration::SetStartMenuEntry(bool shown) {
    // Rewrites the whole entry, creating it when absent.
    return InstallDesktopEntry(shown);
}

bool TShellIntegration::DesktopLauncherExists() {
    return fs::exists(DesktopFolder() + "/" + kDesktopLauncherName);
}

bool TShellIntegration::SetDesktopLauncher(bool present) {
    const std::string path = DesktopFolder() + "/" + kDesktopLauncherName;
    if (!present) {
        // Reports true even when no launcher was there.
        RemoveFile(path);
        return true;
    }
    // Desktops start only launchers marked executable.
    return WriteWhole(path, LauncherText("Brindle", "Brindle archive manager", {}), true);
}

std::string TShellIntegration::CreateArchiveShortcut(const std::string& archive) {
    const std::string fileName = fs::path(archive).filename().string();
    // The stem ends at the first dot: "backup.tar.gz" gives "backup.desktop". A name starting with
    // a dot, such as ".old.zip", has an empty stem and keeps its whole name. An existing launcher
    // with the same name is overwritten.
    std::string stem = fileName.substr(0, fileName.find('.'));
    if (stem.empty()) stem = fileName;
    const std::string path = DesktopFolder() + "/" + stem + ".desktop";
    const std::string text = LauncherText(fileName, "Shortcut to " + archive, {archive});
    return WriteWhole(path, text, true) ? path : std::string();
}

// ---- Associations -------------------------------------------------------------

std::string TShellIntegration::QueryDefault(const std::string& mimeType) {
    std::string answer = platform::RunProgram({"xdg-mime", "query", "default", mimeType}).Output;
    // The trailing newline is trimmed so the answer can be compared with kDesktopId.
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
        answer.pop_back();
    return answer;
}

// Read from the user's defaults rather than asked of xdg-mime, which passes over
// an entry whose program path holds a space (it takes the Exec line's first word
// for the program) and so would never name ours for such an installation.
bool TShellIntegration::IsAssociated(const std::string& flags) const {
    // Without our desktop entry nothing counts as associated. Every selected type, the unflagged
    // ones included, must name our entry.
    if (!fs::exists(DesktopEntryPath())) return false;
    for (const std::string& type : AssociatedMimeTypes(flags))
        if (UserDefault(type) != kDesktopId) return false;
    return true;
}

bool TShellIntegration::Associate(const std::string& flags) {
    // xdg-mime names only defaults whose desktop entry exists.
    if (!std::filesystem::exists(DesktopEntryPath()) && !InstallDesktopEntry(true)) return false;
    const std::vector<std::string> types = AssociatedMimeTypes(flags);
    // Only the first default seen for each type is kept: a type already recorded, or already ours,
    // is not touched, so associating twice never records our own entry as the previous default.
    std::map<std::string, std::string> replaced = ReadPairs(ReplacedDefaultsPath());
    for (const std::string& type : types) {
        const std::string current = QueryDefault(type);
        if (current != kDesktopId && !replaced.count(type)) replaced[type] = current;
    }
    std::string text;
    // The map keeps the lines sorted by type.
    for (const auto& [type, id] : replaced)
        text += type + "=" + id + "\n";
    // The record is written before the defaults change, so a failed write leaves the defaults
    // untouched.
    if (!WriteWhole(ReplacedDefaultsPath(), text))
        return Fail("Cannot write " + ReplacedDefaultsPath());
    // All the selected types are set in one xdg-mime call.
    std::vector<std::string> args{"xdg-mime", "default", kDesktopId};
    args.insert(args.end(), types.begin(), types.end());
    return Run(args) || Fail("xdg-mime default failed");
}

bool TShellIntegration::RestoreDefaults() {
    std::vector<std::string> withoutPrevious;
    bool ok = true;
    // For each recorded type still pointing at our entry, a recorded default is set back through
    // xdg-mime, and an empty one drops our id from mimeapps.list instead.
    for (const auto& [type, previous] : ReadPairs(ReplacedDefaultsPath())) {
        if (QueryDefault(type) != kDesktopId) continue; // the user chose another since
        if (previous.empty())
            withoutPrevious.push_back(type);
        else
            ok &= Run({"xdg-mime", "default", previous, type});
    }
    DropFromMimeApps(withoutPrevious);
    // The record is removed even when some restores failed, so a second call restores nothing.
    RemoveFile(ReplacedDefaultsPath());
    return ok || Fail("xdg-mime default failed while restoring");
}

// ---- The whole ------------------------------------------------------------------

bool TShellIntegration::Install(const std::string& flags) {
    errors_.clear();
    // Errors start empty, and every step runs even after one fails. The desktop entry comes first,
    // because Associate would otherwise have to install it.
    bool ok = InstallDesktopEntry(true);
    ok &= InstallMimeDefinitions();
    ok &= Associate(flags);
    ok &= InstallFileManagerActions();
    ok &= InstallTemplate();
    return ok;
}

bool TShellIntegration::Uninstall() {
    errors_.clear();
    // Defaults are restored while our entry still exists, so QueryDefault can still name it. Only
    // the restore and the package uninstall decide the result; the removals are best-effort.
    bool ok = RestoreDefaults();
    RemoveFileManagerActions();
    RemoveTemplate();
    SetDesktopLauncher(false);
    RemoveFile(DesktopEntryPath());
    Run({"update-desktop-database", "-q", ApplicationsFolder()});
    ok &= RunMimePackage("uninstall");
    return ok;
}

std::string HelpPagePath(const std::string& programFolder, const std::string& page) {
    // An empty page name opens "index.html".
    return programFolder + "/help/" + (page.empty() ? "index.html" : page);
}

} // namespace brindle
