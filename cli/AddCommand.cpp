// brindle-cli add [-l LEVEL] [--password P] [-r] [--paths relative|full|none]
// [--move] [--store-compressed | --no-store-compressed] [--method store|mszip|lzx]
// ARCHIVE FILE|DIR|MASK...
// creates or updates ARCHIVE with the writer its extension names; a file already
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
#include <vector>

#include "cli/Commands.h"
#include "cli/Printer.h"
#include "engine/extract/vroUnGZip.h"
#include "engine/write/vroBlakHole.h"
#include "engine/write/vroGZip.h"
#include "engine/write/vroJar.h"
#include "engine/write/vroLha.h"
#include "engine/write/vroMakeCab.h"
#include "engine/write/vroTar.h"
#include "engine/write/vroUUEncode.h"
#include "engine/write/vroZipIT.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

struct AddOptions {
    int level = -1; // the writer's own default
    std::string password, archive;
    bool recurse = false, move = false;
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
        } else if (a == "-r")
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
    return !o.archive.empty() && !o.items.empty();
}

std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

enum class Kind { None, Zip, Jar, Tar, Tgz, Gz, Uue, Xxe, Cab, Lha, Bh };

Kind KindOf(const std::string& archive) {
    const std::string name = LowerCase(fs::path(archive).filename().string());
    const std::string ext = fs::path(name).extension().string();
    if (name.ends_with(".tar.gz") || ext == ".tgz") return Kind::Tgz;
    if (ext == ".zip") return Kind::Zip;
    if (ext == ".jar") return Kind::Jar;
    if (ext == ".tar") return Kind::Tar;
    if (ext == ".gz") return Kind::Gz;
    if (ext == ".uue") return Kind::Uue;
    if (ext == ".xxe") return Kind::Xxe;
    if (ext == ".cab") return Kind::Cab;
    if (ext == ".lha" || ext == ".lzh") return Kind::Lha;
    if (ext == ".bh") return Kind::Bh;
    return Kind::None;
}

// The writer the archive's extension names, set up with the options that apply.
// A compressed TAR is rebuilt as a plain TAR beside it (decompressed from the old
// one when it exists) and compressed into place at the end.
std::unique_ptr<vro::TCompBase> MakeWriter(const AddOptions& o, const std::string& tarTemp) {
    std::unique_ptr<vro::TCompBase> w;
    switch (KindOf(o.archive)) {
    case Kind::Zip:
    case Kind::Jar: {
        auto zip = KindOf(o.archive) == Kind::Zip ? std::make_unique<vro::TZip>()
                                                  : std::make_unique<vro::TJar>();
        zip->Password = o.password;
        if (o.storeCompressed >= 0) zip->StoreAlreadyCompressedFiles = o.storeCompressed == 1;
        w = std::move(zip);
        w->SetArchiveFile(o.archive);
        break;
    }
    case Kind::Tar:
        w = std::make_unique<vro::TTar>();
        w->SetArchiveFile(o.archive);
        break;
    case Kind::Tgz: {
        auto tar = std::make_unique<vro::TTar>();
        tar->SetCompressMethod(vro::cmGzipTar);
        tar->GZipFile = o.archive;
        tar->SetArchiveFile(tarTemp);
        w = std::move(tar);
        break;
    }
    case Kind::Gz: {
        auto gz = std::make_unique<vro::TGZip>();
        gz->SetArchiveFile(o.archive);
        gz->OutFilename = o.archive;
        w = std::move(gz);
        break;
    }
    case Kind::Uue:
    case Kind::Xxe: {
        auto uu = std::make_unique<vro::TUUEncode>();
        uu->SetCompressMethod(KindOf(o.archive) == Kind::Uue ? vro::cmUUEncode : vro::cmXXEncode);
        uu->SetOutFilename(o.archive);
        if (!o.items.empty()) uu->SetArchiveFile(o.items.front());
        w = std::move(uu);
        break;
    }
    case Kind::Cab:
        w = std::make_unique<vro::TMakeCAB>();
        if (o.cabMethod) w->SetCompressMethod(*o.cabMethod);
        w->SetArchiveFile(o.archive);
        break;
    case Kind::Lha:
    case Kind::Bh:
        if (KindOf(o.archive) == Kind::Lha)
            w = std::make_unique<vro::TLha>();
        else
            w = std::make_unique<vro::TBlakHole>();
        w->Password = o.password; // BH enciphers, LHA has no cipher
        if (o.storeCompressed >= 0) w->StoreAlreadyCompressedFiles = o.storeCompressed == 1;
        w->SetArchiveFile(o.archive);
        break;
    case Kind::None: return nullptr;
    }
    if (o.level >= 0) w->SetLevel(o.level);
    return w;
}

// A plain TAR beside a compressed one, holding what the old one holds; removed
// when the command ends.
class TarBeside {
public:
    explicit TarBeside(const std::string& archive) {
        if (KindOf(archive) != Kind::Tgz) return;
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
int Write(const AddOptions& o, const std::function<void(vro::TCompBase&)>& setup) {
    const TarBeside tar(o.archive);
    if (tar.Failed()) return Unsupported(o.archive, "not a compressed TAR archive");
    std::unique_ptr<vro::TCompBase> w = MakeWriter(o, tar.Path());
    if (!w) return Unsupported(o.archive, "cannot write archives of this kind");
    setup(*w);
    return RunWriter(*w);
}

} // namespace

int RunAdd(const std::vector<std::string>& args) {
    AddOptions o;
    const bool parsed = ParseAddArgs(args, o);
    const Kind kind = KindOf(o.archive);
    if (!parsed || ((kind == Kind::Uue || kind == Kind::Xxe) && o.items.size() != 1) ||
        (o.cabMethod && kind != Kind::Cab)) {
        std::fprintf(stderr, "usage: brindle-cli add [-l LEVEL] [--password P] [-r] [--paths "
                             "relative|full|none] [--move] [--store-compressed | "
                             "--no-store-compressed] [--method store|mszip|lzx] "
                             "ARCHIVE FILE|DIR|MASK...\n"
                             "       (.uue and .xxe take one FILE; --method is for .cab)\n");
        return kExitUsage;
    }
    // Files meant to be protected must not land unprotected in a format without a cipher.
    if (!o.password.empty() && kind != Kind::Zip && kind != Kind::Jar && kind != Kind::Bh)
        return Unsupported(o.archive, "archives of this kind cannot hold a password");
    return Write(o, [&](vro::TCompBase& w) {
        w.SetFileSpec(o.items);
        w.RecurseDirs = o.recurse;
        w.StoredDirNames = o.paths;
        w.Switch = o.move ? vro::swMove : vro::swAdd;
    });
}

int RunDelete(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: brindle-cli delete ARCHIVE MASK...\n");
        return kExitUsage;
    }
    AddOptions o;
    o.archive = args[0];
    const Kind kind = KindOf(o.archive);
    if (kind != Kind::Zip && kind != Kind::Jar && kind != Kind::Tar && kind != Kind::Tgz &&
        kind != Kind::Lha && kind != Kind::Bh)
        return Unsupported(o.archive, "cannot delete from archives of this kind");
    return Write(o, [&](vro::TCompBase& w) {
        w.SetFileSpec({args.begin() + 1, args.end()});
        w.Switch = vro::swDelete;
    });
}

} // namespace cli
