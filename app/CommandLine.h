// The program's command line: which of its forms a start was given (an archive to
// open, or one of the switches the file-manager actions call), where "-e", "-es"
// and "-et" put the files, the list file "-aZ" compresses, and the encoding that
// carries a command line to the running window with every argument's boundaries
// intact. Nothing here needs a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

enum class TStartKind {
    Normal,      // no parameters
    OpenArchive, // one parameter with an archive extension
    ExtractHere, // "-e" archive: beside the archive
    ExtractNew,  // "-es" archive: into a new folder named after the archive
    ExtractTo,   // "-et" archive: into a folder the user chooses
    ContextAdd,  // "-a" [file...]: the context-add dialog
    AddList,     // "-aZ" [list file]: compress the listed files into a new ZIP
    ToSfx,       // "-tosfx" zip-archive
    ToZip,       // "-tozip" exe-archive
    Refused      // anything else: the program ends without a window
};

struct TStartCommand {
    TStartKind Kind = TStartKind::Normal;
    std::string Archive;            // the archive of every form that names one
    std::string ListFile;           // "-aZ" with a list file of its own
    std::vector<std::string> Files; // "-a" with the files named on the line
};

// True for the extensions an archive opened by name may carry (lower case).
bool IsArchiveExtension(const std::string& path);

// Classifies the parameters (argv without the program). Switches are exact and
// case-sensitive, as the file-manager actions write them.
TStartCommand ParseCommandLine(const std::vector<std::string>& params);

// True for the forms that run without the main window and then end the program.
bool IsSwitchRun(TStartKind kind);

// The folder "-e" and "-es" extract into. A relative archive path is taken from
// cwd. "-es" names the folder after the archive's file name without its last
// extension ("report.zip" -> "report"); a name that would be empty gets "_files"
// appended to the whole name, so the files never land beside the archive unasked.
std::string ExtractDestination(TStartKind kind, const std::string& archive, const std::string& cwd);

// The archive "-aZ" writes: the first listed path's folder + its file name without
// the text from its last "." + ".zip".
std::string AddListArchiveName(const std::string& firstPath);

// Reads the list file of "-aZ": first line the count n, then n lines of one path
// each ("\r" before a line end is dropped). Throws std::runtime_error naming the
// file when it is missing or shorter than its count.
std::vector<std::string> ReadAddList(const std::string& path);

// Where "-aZ" without a list file of its own reads "brndce.dat": the user's
// runtime folder ($XDG_RUNTIME_DIR, else the temporary folder) when the file is
// there, else beside the program (programDir).
std::string DefaultAddListPath(const std::string& programDir);
// The runtime-folder place, where the file-manager actions write the list.
std::string RuntimeAddListPath();

// The parameters as the running window must see them: every one that is not a
// switch made absolute from cwd, since that window has a current folder of its own.
std::vector<std::string> AbsoluteParameters(const std::vector<std::string>& params,
                                            const std::string& cwd);

// Whether the tip of the day shows at start-up, by the "Tip of the day" setting
// (0 with no parameters or an archive to open, 1 only with no parameters, 2 never).
bool ShowTipAtStart(int32_t tipSetting, const std::vector<std::string>& params);

// A command line as one message: each argument's byte length in decimal, ":", the
// argument; so spaces, quotes and new lines inside an argument survive.
std::string EncodeArguments(const std::vector<std::string>& args);
// The inverse; nothing when the text is not a well-formed encoding.
std::optional<std::vector<std::string>> DecodeArguments(const std::string& text);

} // namespace brindle
