// The Linux self-extractor stub. A self-extractor is this program, the settings
// header and a ZIP archive, one after another in one file. The stub finds the end
// of its own ELF image (the furthest of its program segments and its section
// header table), reads the header there, and extracts the archive behind it with
// the engine's ZIP extractor, which finds the archive through its end record.
// The command line is the one of both stubs (SfxArgs.h).
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/extract/vroExtractors.h"
#include "engine/extract/vroUnZip.h"
#include "engine/formats/vroSfxHeader.h"
#include "platform/Stream.h"
#include "sfx/SfxArgs.h"

namespace {

// Where the ELF image of a 64-bit program ends: past its last segment and its
// section header table, whichever lies further.
int64_t ElfImageEnd(platform::TFileStream& self) {
    Elf64_Ehdr eh{};
    if (!self.ReadAt(0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return -1;
    uint64_t end = eh.e_shoff + uint64_t{eh.e_shnum} * eh.e_shentsize;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!self.ReadAt(static_cast<int64_t>(eh.e_phoff + uint64_t(i) * eh.e_phentsize), &ph,
                         sizeof ph))
            return -1;
        end = std::max<uint64_t>(end, ph.p_offset + ph.p_filesz);
    }
    return static_cast<int64_t>(end);
}

std::optional<vro::TSfxSettings> ReadSettings(const std::string& self) {
    platform::TFileStream f(self, platform::FileMode::Read);
    const int64_t at = f.IsOpen() ? ElfImageEnd(f) : -1;
    if (at < 0) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(f.Size() - at, 1032)));
    if (bytes.empty() || !f.ReadAt(at, bytes.data(), static_cast<int64_t>(bytes.size())))
        return std::nullopt;
    return vro::ParseSfxHeader(bytes.data(), bytes.size());
}

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

bool AskYes(const std::string& question) {
    std::cout << question << " [y/N] " << std::flush;
    std::string answer;
    return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

std::string AskFolder(const vro::TSfxSettings& s) {
    const std::string proposed = sfx::DefaultFolder(s.DefaultDir, TempFolder());
    std::cout << "Extract to [" << proposed << "]: " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer) || answer.empty()) return proposed;
    return answer;
}

bool ExtractInto(const std::string& self, const std::string& folder, const vro::TSfxSettings& s,
                 bool yes) {
    vro::TUnZIP unzip;
    unzip.SetZipCmntBufSize(vro::kCatalogueCommentWindow); // finds the end record past a comment
    unzip.SetArchiveFile(self);
    unzip.SetFileSpec({"*.*"});
    unzip.UseStoredDirs = true;
    unzip.SetExtractDir(folder);
    bool failed = false;
    unzip.OnError = [](vro::TZipCommon&, const std::string& fn, const std::string& msg,
                       const std::string&,
                       int32_t code) { std::cerr << fn << ": " << msg << " (" << code << ")\n"; };
    unzip.OnFileExists = [&](vro::TZipCommon&, const std::string& fn, vro::TDateTime,
                             bool& accept) {
        if (yes || (s.Flags & vro::sfxOverwriteAlways))
            accept = true;
        else if (s.Flags & vro::sfxOverwriteNever)
            accept = false;
        else
            accept = AskYes("Overwrite " + fn + "?");
    };
    unzip.OnGetPassword = [&](vro::TZipCommon&, const std::string& fn, std::string& password,
                              bool& tryAgain) {
        tryAgain = !yes;
        if (!yes) {
            std::cout << "Password for " << fn << ": " << std::flush;
            tryAgain = static_cast<bool>(std::getline(std::cin, password));
        }
    };
    unzip.OnEnd = [&](vro::TZipCommon&, const std::string& fn, bool pass) {
        if (!pass) failed = true, std::cerr << fn << ": extraction failed\n";
    };
    return unzip.Extract() && !failed;
}

void RunCommandLine(const std::string& folder, const vro::TSfxSettings& s, bool yes) {
    if (s.CommandLine.empty()) return;
    if ((s.Flags & vro::sfxAskCmdLine) && !yes && !AskYes("Run \"" + s.CommandLine + "\"?")) return;
    std::error_code ec;
    std::filesystem::current_path(folder, ec);
    if (!ec && std::system(s.CommandLine.c_str()) != 0)
        std::cerr << "The command \"" << s.CommandLine << "\" failed.\n";
}

} // namespace

int main(int argc, char** argv) {
    sfx::TSfxArgs o;
    if (!sfx::ParseSfxArgs(std::vector<std::string>(argv + 1, argv + argc), o)) {
        std::cerr << "usage: " << argv[0] << " [-d FOLDER] [-y]\n";
        return 2;
    }
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const auto settings = ec ? std::nullopt : ReadSettings(self);
    if (!settings) {
        std::cerr << "This self-extractor has no settings header behind its program.\n";
        return 2;
    }
    std::cout << settings->Caption << "\n";
    if (!settings->Message.empty()) std::cout << settings->Message << "\n";
    const std::string folder = o.FolderGiven ? o.Folder
                               : o.Yes ? sfx::DefaultFolder(settings->DefaultDir, TempFolder())
                                       : AskFolder(*settings);
    if (!ExtractInto(self, folder, *settings, o.Yes)) {
        std::cerr << "Extraction failed.\n";
        return 1;
    }
    if (!(settings->Flags & vro::sfxNoSuccessMessage))
        std::cout << "Extracted into " << folder << ".\n";
    RunCommandLine(folder, *settings, o.Yes);
    return 0;
}
