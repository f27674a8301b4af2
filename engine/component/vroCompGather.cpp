// Gathering the sources of a writer's run: each item (a path or a mask) is
// searched and merged into the entry list under the name it will be stored as.
#include "engine/component/vroCompBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "engine/base/vroDates.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroMasks.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroDeflate.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/component/vroCompFiles.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Gathering

void TCompBase::Gather() {
    for (const std::string& item : paths_) {
        platform::ProcessMessages();
        if (Cancel()) RaiseError(E_USERABORT);
        GatherItem(item);
    }
}

// Where the stored names of a folder's files start: at DefaultDir when the
// folder lies inside it, so that names read as the item was written ("." stores
// the folder's contents bare, "src" stores "src\..."); else at the folder's
// parent, so that the folder's own name is kept.
static std::string FolderStart(const fs::path& folder, const fs::path& defaultDir) {
    const std::string inside = folder.lexically_relative(defaultDir).string();
    if (!inside.empty() && !inside.starts_with("..")) return defaultDir.string();
    return folder.has_relative_path() ? folder.parent_path().string() : "/";
}

// An item is a path or a mask, relative ones taken from DefaultDir.
void TCompBase::GatherItem(const std::string& item) {
    // DefaultDir ends with a separator: its parent_path is the folder itself.
    const fs::path defaultDir = fs::path(DefaultDir()).lexically_normal().parent_path();
    fs::path path = fs::path(item).is_absolute() ? fs::path(item) : defaultDir / item;
    path = path.lexically_normal();
    if (path.filename().empty()) path = path.parent_path();
    if (platform::DirectoryExists(path.string())) {
        Search(path.string(), "*", FolderStart(path, defaultDir));
        return;
    }
    const std::string dir = path.parent_path().string();
    Search(dir, path.filename().string(), dir);
}

void TCompBase::Search(const std::string& dir, const std::string& mask,
                       const std::string& startDir) {
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    if (AddFolderEntries) MergeFolder(dir, startDir);
    platform::TDirSearch search;
    platform::TSearchRec rec;
    for (bool found = search.FindFirst(prefix + mask, platform::faAnyFile, rec); found;
         found = search.FindNext(rec)) {
        platform::ProcessMessages();
        if (Cancel()) RaiseError(E_USERABORT);
        // Regular files only (they carry the archive bit here): never a folder, a
        // pipe or a device, whose reading could block or never end.
        if (!(rec.Attr & platform::faArchive) || (rec.Attr & platform::faDirectory)) continue;
        if (rec.Attr & ~static_cast<uint32_t>(FileAttribute.ftFileAttr())) continue;
        const std::string path = prefix + rec.Name;
        if (IsArchiveItself(path)) continue;
        const std::string stored = StoredNameOf(path, startDir);
        if (std::any_of(ExcludeSpec().begin(), ExcludeSpec().end(),
                        [&](const std::string& m) { return WildcardMatch(m, stored, false); }))
            continue;
        MaxFileDate = std::max(MaxFileDate, rec.Time);
        Merge(path, GatheredName(stored), rec);
    }
    if (!RecurseDirs) return;
    // Dot-names are hidden here: such folders are searched when hidden files are taken.
    const uint32_t hidden = FileAttribute.ftFileAttr() & platform::faHidden;
    for (bool found = search.FindFirst(prefix + "*", platform::faDirectory | hidden, rec); found;
         found = search.FindNext(rec)) {
        if (!(rec.Attr & platform::faDirectory)) continue;
        const std::string sub = prefix + rec.Name;
        std::error_code ec;
        if (fs::is_symlink(sub, ec)) continue; // a link may lead back up: no loops
        Search(sub, mask, startDir);
    }
}

bool TCompBase::IsArchiveItself(const std::string& path) const {
    std::error_code ec;
    return fs::weakly_canonical(path, ec).string() == canonicalArchive_;
}

void TCompBase::Merge(const std::string& path, const std::string& stored,
                      const platform::TSearchRec& rec) {
    TSource source{path, stored};
    const auto found = byName_.find(LowerCase(stored));
    if (found == byName_.end()) {
        THeadObject head;
        head.Path = path;
        head.StoredName = stored;
        head.Size = rec.Size;
        head.DosDate = rec.Time;
        head.Attributes = rec.Attr;
        source.Head = static_cast<int64_t>(Headers.size());
        byName_.emplace(LowerCase(stored), Headers.size());
        Headers.push_back(std::move(head));
        ArchiveTotal += rec.Size;
        sources_.push_back(std::move(source));
        return;
    }
    THeadObject& head = Headers[found->second];
    if (head.State != hsKeep) {
        // The first file gathered under a name counts; another file that would
        // take the same name (names flattened, or differing in case only) is left
        // out, and said so rather than silently lost.
        if (head.Path != path)
            ReportError(E_INVALIDFILENAME, path, "stored as " + stored + " by " + head.Path);
        return;
    }
    const TEntryFacts old = OldEntryFacts(head);
    if (old.DosDate == EntryDate(rec.Time) && old.Size == rec.Size &&
        (!old.HasAttributes || old.Attributes == rec.Attr)) {
        source.Identical = true;
        sources_.push_back(std::move(source));
        return;
    }
    bool replace = true;
    if (OnReplaceFile)
        OnReplaceFile(*this, head.StoredName, path, DosToDateTime(old.DosDate),
                      DosToDateTime(rec.Time), old.Size, rec.Size,
                      static_cast<int32_t>(old.Attributes), static_cast<int32_t>(rec.Attr),
                      replace);
    else
        replace = false;
    if (replace) {
        head.Path = path;
        head.Size = rec.Size;
        head.DosDate = rec.Time;
        head.Attributes = rec.Attr;
        head.State = hsReplace;
        ArchiveTotal += rec.Size;
        source.Head = static_cast<int64_t>(found->second);
    }
    sources_.push_back(std::move(source)); // declined: Head stays -1, never deleted
}

// A folder entry ("name\") for a searched folder below the start folder, unless
// the archive has one; it is no source, so a move never deletes a folder.
void TCompBase::MergeFolder(const std::string& path, const std::string& startDir) {
    if (StoredDirNames == sdNone) return;
    const std::string name = StoredNameOf(path, startDir);
    if (name.empty() || name == ".") return;
    const std::string stored = GatheredName(name + "\\");
    if (byName_.contains(LowerCase(stored))) return;
    THeadObject head;
    head.Path = path;
    head.StoredName = stored;
    head.Attributes = platform::faDirectory;
    platform::FileDosDateTime(path, head.DosDate);
    byName_.emplace(LowerCase(stored), Headers.size());
    Headers.push_back(std::move(head));
}

} // namespace vro
