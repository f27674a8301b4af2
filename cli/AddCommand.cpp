// brindle-cli add [-l LEVEL] [--password P [--aes]] [-r] [--paths relative|full|none]
// [--move] [--store-compressed | --no-store-compressed] [--method store|mszip|lzx]
// ARCHIVE FILE|DIR|MASK...
// creates or updates ARCHIVE with the writer its extension names (--aes: ZIP
// entries enciphered with AES-256 in place of the traditional cipher); a file already
// in the archive is replaced when it differs. brindle-cli delete ARCHIVE MASK...
// removes the matching entries. The archive is replaced only when the new one is
// complete. Exit 0 done, 1 some file or entry failed, 2 nothing was done.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/Printer.h"
#include "engine/extract/vroUnGZip.h"
#include "engine/write/vroWriters.h"
#include "engine/write/vroZipIT.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

struct AddOptions {
    int level = -1; // the writer's own default
    std::string password, archive;
    bool recurse = false, move = false, aes = false;
    int storeCompressed = -1; // -1 the writer's default, else 0 or 1
    vro::TStoredDirNames paths = vro::sdRelative;
    std::optional<vro::TCompressMethod> cabMethod; // the writer's default when unset
    std::vector<std::string> items;
};

bool ParsePaths(const std::string& word, vro::TStoredDirNames& paths) {
    if (word == "relative")
        paths = vro::sdRelative;
    else if (word == "full")
        paths = vro::sdAbsolute;
    else if (word == "none")
        paths = vro::sdNone;
    else
        return false;
    return true;
}

bool ParseCabMethod(const std::string& word, std::optional<vro::TCompressMethod>& method) {
    if (word == "store")
        method = vro::cmStore;
    else if (word == "mszip")
        method = vro::cmMsZip;
    else if (word == "lzx")
        method = vro::cmLzx;
    else
        return false;
    return true;
}

bool ParseAddArgs(const std::vector<std::string>& args, AddOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-l" && hasValue) {
            const std::string& v = args[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '9') return false;
            o.level = v[0] - '0';
        } else if (a == "--password" && hasValue)
            o.password = args[++i];
        else if (a == "--paths" && hasValue) {
            if (!ParsePaths(args[++i], o.paths)) return false;
        } else if (a == "--method" && hasValue) {
            if (!ParseCabMethod(args[++i], o.cabMethod)) return false;
        } else if (a == "--aes")
            o.aes = true;
        else if (a == "-r")
            o.recurse = true;
        else if (a == "--move")
            o.move = true;
        else if (a == "--store-compressed")
            o.storeCompressed = 1;
        else if (a == "--no-store-compressed")
            o.storeCompressed = 0;
        else if (a.starts_with("-"))
            return false;
        else if (o.archive.empty())
            o.archive = a;
        else
            o.items.push_back(a);
    }
    // AES is a way to use a password, so it needs one.
    return !o.archive.empty() && !o.items.empty() && (!o.aes || !o.password.empty());
}

// The kinds the ZIP writer makes, the only ones with an AES cipher.
bool TakesAes(const vro::TWriterKind& kind) {
    const std::string_view name = kind.Name;
    return name == "zip" || name == "jar";
}

// UU and XX encode one file, which their writer takes as its ArchiveFile.
bool EncodesText(const vro::TWriterKind& kind) {
    return kind.Method == vro::cmUUEncode || kind.Method == vro::cmXXEncode;
}

// The writer the archive's name stands for, set up with the options that apply.
// A compressed TAR is rebuilt as a plain TAR beside it (decompressed from the old
// one when it exists) and compressed into place at the end.
std::unique_ptr<vro::TCompBase> MakeWriter(const vro::TWriterKind& kind, const AddOptions& o,
                                           const std::string& tarTemp) {
    std::unique_ptr<vro::TCompBase> w = vro::MakeWriter(kind, o.archive, tarTemp);
    if (EncodesText(kind)) w->SetArchiveFile(o.items.front());
    if (o.cabMethod) w->SetCompressMethod(*o.cabMethod);
    if (kind.Enciphers) w->Password = o.password;
    if (auto* zip = dynamic_cast<vro::TZip*>(w.get())) zip->UseAes = o.aes;
    if (o.storeCompressed >= 0) w->StoreAlreadyCompressedFiles = o.storeCompressed == 1;
    if (o.level >= 0) w->SetLevel(o.level);
    return w;
}

// A plain TAR beside a compressed one, holding what the old one holds; removed
// when the command ends.
class TarBeside {
public:
    explicit TarBeside(const std::string& archive) {
        const vro::TWriterKind* kind = vro::FindWriterForName(archive);
        if (!kind || kind->Method != vro::cmGzipTar) return;
        fs::path dir = fs::path(archive).parent_path();
        if (dir.empty()) dir = ".";
        std::string pattern = (dir / "brindle-XXXXXX.tar").string();
        const int fd = ::mkstemps(pattern.data(), 4);
        if (fd < 0) return;
        ::close(fd);
        path_ = pattern;
        if (!fs::exists(archive)) return;
        std::unique_ptr<vro::TTempFileStream> old = vro::UnpackCompressedTar(archive);
        std::error_code ec;
        if (!old ||
            !fs::copy_file(old->FileName(), path_, fs::copy_options::overwrite_existing, ec))
            failed_ = true;
    }
    ~TarBeside() {
        std::error_code ec;
        if (!path_.empty()) fs::remove(path_, ec);
    }
    const std::string& Path() const { return path_; }
    bool Failed() const { return failed_; }

private:
    std::string path_;
    bool failed_ = false;
};

// Runs the writer, printing its errors; the exit code of the run.
int RunWriter(vro::TCompBase& w) {
    int errors = 0;
    w.OnError = [&](vro::TZipCommon&, const std::string& fn, const std::string& msgEx,
                    const std::string&, int32_t code) {
        PrintEngineError(fn, msgEx, code);
        ++errors;
    };
    w.OnReplaceFile = [](vro::TZipCommon&, const std::string&, const std::string&, vro::TDateTime,
                         vro::TDateTime, int64_t, int64_t, int32_t, int32_t,
                         bool& replace) { replace = true; };
    const bool ran = w.Compress();
    if (!ran) return kExitUsage;
    return errors > 0 ? kExitFailed : kExitOk;
}

int Unsupported(const std::string& archive, const char* why) {
    std::fprintf(stderr, "brindle-cli: %s: %s\n", SafeText(archive).c_str(), why);
    return kExitUsage;
}

// Builds the writer and runs it; the exit code.
int Write(const vro::TWriterKind& kind, const AddOptions& o,
          const std::function<void(vro::TCompBase&)>& setup) {
    const TarBeside tar(o.archive);
    if (tar.Failed()) return Unsupported(o.archive, "not a compressed TAR archive");
    std::unique_ptr<vro::TCompBase> w = MakeWriter(kind, o, tar.Path());
    setup(*w);
    return RunWriter(*w);
}

} // namespace

int RunAdd(const std::vector<std::string>& args) {
    AddOptions o;
    const bool parsed = ParseAddArgs(args, o);
    const vro::TWriterKind* kind = vro::FindWriterForName(o.archive);
    if (!parsed || (kind && EncodesText(*kind) && o.items.size() != 1) ||
        (o.cabMethod && (!kind || kind->Method != vro::cmMsZip)))
        return kUsageError;
    if (!kind) return Unsupported(o.archive, "cannot write archives of this kind");
    // Files meant to be protected must not land unprotected in a format without a cipher.
    if (!o.password.empty() && !kind->Enciphers)
        return Unsupported(o.archive, "archives of this kind cannot hold a password");
    if (o.aes && !TakesAes(*kind))
        return Unsupported(o.archive, "only ZIP archives are enciphered with AES");
    return Write(*kind, o, [&](vro::TCompBase& w) {
        w.SetFileSpec(o.items);
        w.RecurseDirs = o.recurse;
        w.StoredDirNames = o.paths;
        w.Switch = o.move ? vro::swMove : vro::swAdd;
    });
}

int RunDelete(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0].starts_with("-")) return kUsageError;
    AddOptions o;
    o.archive = args[0];
    // Only writers that keep an archive's entries can leave the others in place.
    const vro::TWriterKind* kind = vro::FindWriterForName(o.archive);
    if (!kind || !kind->KeepsOldEntries)
        return Unsupported(o.archive, "cannot delete from archives of this kind");
    return Write(*kind, o, [&](vro::TCompBase& w) {
        w.SetFileSpec({args.begin() + 1, args.end()});
        w.Switch = vro::swDelete;
    });
}

} // namespace cli
