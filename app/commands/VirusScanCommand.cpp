// Virus Scan: everything is extracted with its folders into a work folder below
// the temporary folder, the scanner runs over it while the window keeps
// repainting, its exit code decides the report, and the work folder goes. The
// scanner is the "Virus Scan Program" setting, else clamscan from the PATH.
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/BrndUnit.h"
#include "app/commands/Commands.h"
#include "app/commands/WorkFolder.h"
#include "platform/FileSystem.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCleanMessage =
    "Virus scanning operation complete. \rIf no error of warning dialog boxes were displayed by "
    "the virus scanner no viruses were found.  B.t.w. exitcode was 0, so in most cases this "
    "means that there is no virus in the archive.";
constexpr const char* kWarningMessage =
    "Virus scanning operation complete. \rBeacuse \"exitcode\" wasn't 0 there might be some "
    "some warnings or some viruses found in this archive. Before any operations on this "
    "archive, be sure that there is no viruses.";
constexpr const char* kNoScannerMessage =
    "No virus scanner is installed. Install ClamAV (the clamscan program) or name a scanner "
    "program in the configuration.";

std::string FindOnPath(const std::string& program) {
    wxPathList paths;
    paths.AddEnvList("PATH");
    return paths.FindAbsoluteValidPath(wxString::FromUTF8(program)).utf8_string();
}

// The scanner's arguments: the work folder, then the "Virus Scan Parameters"
// words; a setting starting with "*" is a mask inside the work folder. clamscan
// only looks into folders when asked to.
std::vector<std::string> ScannerArguments(const std::string& program, const std::string& work,
                                          const std::string& parameters) {
    std::vector<std::string> args{program};
    if (fs::path(program).filename() == "clamscan") args.push_back("-r");
    if (!parameters.empty() && parameters.front() == '*') {
        args.push_back(work + "/" + parameters);
        return args;
    }
    args.push_back(work);
    std::istringstream words(parameters);
    for (std::string w; words >> w;)
        args.push_back(w);
    return args;
}

} // namespace

void VirusScanCommand(TMainForm& form) {
    TArchiveView& view = form.Model();
    if (!view.IsOpen()) return;
    const std::string program = platform::FileExists(form.Settings().VirusScanProgram)
                                    ? form.Settings().VirusScanProgram
                                    : FindOnPath("clamscan");
    if (program.empty()) {
        form.ShowCenteredMessage(kNoScannerMessage, wxOK | wxICON_INFORMATION);
        return;
    }
    const TWorkFolder work(form);
    std::vector<std::string> args =
        ScannerArguments(program, work.Path(), form.Settings().VirusScanParameters);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const long code =
        form.RunOperation([&] { return wxExecute(argv.data(), wxEXEC_SYNC) == 0; }) ? 0 : 1;
    form.ShowCenteredMessage(code == 0 ? kCleanMessage : kWarningMessage,
                             wxOK | (code == 0 ? wxICON_INFORMATION : wxICON_WARNING));
}

} // namespace brindle
