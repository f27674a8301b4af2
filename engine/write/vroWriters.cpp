/*
 * Maps archive kinds to their writers and builds a configured writer. The lookups scan kWriters in
 * order, matching by converter type, by short name or by file-name ending. MakeWriter creates the
 * writer from the row's factory, sets its method, and points it at the output in the way that
 * writer class expects.
 */
#include "engine/write/vroWriters.h"

#include <filesystem>

#include "engine/base/vroHelpers.h"
#include "engine/write/vroBlakHole.h"
#include "engine/write/vroGZip.h"
#include "engine/write/vroJar.h"
#include "engine/write/vroLha.h"
#include "engine/write/vroMakeCab.h"
#include "engine/write/vroTar.h"
#include "engine/write/vroUUEncode.h"
#include "engine/write/vroZipIT.h"

namespace vro {

namespace {

// One factory per writer class, stored in the Make field of each row.
template <typename Writer> std::unique_ptr<TCompBase> Make() {
    return std::make_unique<Writer>();
}

// The cabinet writer starts every cabinet afresh, as do the one-file kinds
// (gzip, UU and XX).
constexpr TWriterKind kWriters[] = {
    {"zip", {".zip"}, cmDeflate, tyZip, true, true, Make<TZip>},
    {"jar", {".jar"}, cmDeflate, tyJar, true, true, Make<TJar>},
    {"tar", {".tar"}, cmTarred, tyTar, true, false, Make<TTar>},
    {"tgz", {".tgz", ".tar.gz"}, cmGzipTar, tyGzipTar, true, false, Make<TTar>},
    {"gz", {".gz"}, cmDeflate, std::nullopt, false, false, Make<TGZip>},
    {"uue", {".uue"}, cmUUEncode, std::nullopt, false, false, Make<TUUEncode>},
    {"xxe", {".xxe"}, cmXXEncode, std::nullopt, false, false, Make<TUUEncode>},
    {"cab", {".cab"}, cmMsZip, tyCab, false, false, Make<TMakeCAB>},
    {"lzh", {".lha", ".lzh"}, cmFrozen5, tyLzh, true, false, Make<TLha>},
    {"bh", {".bh"}, cmFuse, tyBh, true, true, Make<TBlakHole>},
};

} // namespace

const TWriterKind* FindWriter(TOutArcType type) {
    // The first row with the type wins. Rows whose OutType is empty never match.
    for (const TWriterKind& kind : kWriters)
        if (kind.OutType == type) return &kind;
    return nullptr;
}

const TWriterKind* FindWriterNamed(std::string_view name) {
    // The comparison is exact and case-sensitive.
    for (const TWriterKind& kind : kWriters)
        if (name == kind.Name) return &kind;
    return nullptr;
}

const TWriterKind* FindWriterForName(const std::string& archive) {
    // Folded for matching only; the path itself is never changed.
    const std::string name = LowerCase(std::filesystem::path(archive).filename().string());
    const TWriterKind* found = nullptr;
    size_t longest = 0;
    for (const TWriterKind& kind : kWriters)
        for (const char* ext : kind.Extensions) {
            // A null extension becomes empty, and an empty one is never longer than 0.
            const std::string_view e = ext ? ext : "";
            // Only a strictly longer ending replaces the current match, and the name must be
            // longer than the ending, so a file named just ".gz" matches nothing. For example,
            // "Backup.TAR.GZ" folds to "backup.tar.gz", where ".tar.gz" (7) of the tgz row beats
            // ".gz" (3) of the gz row.
            if (e.size() > longest && name.size() > e.size() && name.ends_with(e)) {
                found = &kind;
                longest = e.size();
            }
        }
    return found;
}

std::unique_ptr<TCompBase> MakeWriter(const TWriterKind& kind, const std::string& archive,
                                      const std::string& innerTar) {
    std::unique_ptr<TCompBase> w = kind.Make();
    // The method is set first because TUUEncode's SetOutFilename reads it.
    w->SetCompressMethod(kind.Method);
    // A TTar with cmTarred falls through to the last branch and writes the archive directly.
    if (auto* tar = dynamic_cast<TTar*>(w.get()); tar && kind.Method == cmGzipTar) {
        tar->GZipFile = archive;
        w->SetArchiveFile(innerTar);
    } else if (auto* uu = dynamic_cast<TUUEncode*>(w.get())) {
        uu->SetOutFilename(archive);
    } else {
        // The gzip writer gets the output name as both its OutFilename and its ArchiveFile.
        if (auto* gz = dynamic_cast<TGZip*>(w.get())) gz->OutFilename = archive;
        w->SetArchiveFile(archive);
    }
    return w;
}

} // namespace vro
