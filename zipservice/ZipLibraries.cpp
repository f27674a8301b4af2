/*
 * Loads the zip or unzip shared library into one of two process-wide slots, binding its exec entry
 * point and version function. A TZipLibraryUse loads in its constructor only when the slot is
 * empty and clears the slot in its destructor only if it filled it, so nested uses share one load.
 * Failures are reported as message identifiers through the record callback, and Ready tells the
 * caller whether the entry points may be used.
 */
#include "zipservice/ZipLibraries.h"

#include <memory>

#include "platform/FileSystem.h"
#include "platform/SharedLibrary.h"

namespace zipservice {

namespace {

struct TLibraryNames {
    const char* FileName;
    const char* Exec;
    const char* Version;
    int32_t Loaded, ExecMissing, VersionMissing, NotFound; // message identifiers
};

const TLibraryNames& NamesOf(TZipLibraryKind kind) {
    static const TLibraryNames zip{"zipdll.so", "ZipDllExec", "GetZipDllVersion", 10601, 10602,
                                   10603,       10604};
    static const TLibraryNames unz{"unzdll.so", "UnzDllExec", "GetUnzDllVersion", 10701, 10702,
                                   10703,       10704};
    return kind == TZipLibraryKind::Zip ? zip : unz;
}

// What one library is while loaded: the file and its two entry points.
struct TLoadedLibrary {
    std::unique_ptr<platform::TSharedLibrary> Library;
    void* Exec = nullptr;
    TGetDllVersion Version = nullptr;
};

TLoadedLibrary& Loaded(TZipLibraryKind kind) {
    static TLoadedLibrary zip, unz;
    return kind == TZipLibraryKind::Zip ? zip : unz;
}

// The layouts this component builds are those of version 151 (add) and 152
// (extract) and above; an older library would read them wrongly.
int32_t OldestUsableVersion(TZipLibraryKind kind) {
    return kind == TZipLibraryKind::Zip ? 151 : 152;
}

} // namespace

// E.g. with dllDirectory "/opt/z" holding zipdll.so the zip library loads from there; an empty
// directory, or one without the file, falls back to the program folder.
std::string ZipLibraryFolder(TZipLibraryKind kind, const std::string& dllDirectory) {
    if (!dllDirectory.empty() && platform::FileExists(dllDirectory + "/" + NamesOf(kind).FileName))
        return dllDirectory;
    return platform::ProgramFolder();
}

TZipLibraryUse::TZipLibraryUse(TZipLibraryKind kind, const std::string& dllDirectory, bool trace,
                               const std::function<void(int32_t)>& record)
    : kind_(kind) {
    // Already loaded by another use: loadedHere_ stays false, so this use never unloads it.
    if (Loaded(kind).Library) return;
    const int32_t failure = Load(dllDirectory, trace, record);
    if (failure != 0) record(failure);
}

// Loads and binds the library; 0, or the message identifier of the failure.
int32_t TZipLibraryUse::Load(const std::string& dllDirectory, bool trace,
                             const std::function<void(int32_t)>& record) {
    const TLibraryNames& names = NamesOf(kind_);
    auto library = std::make_unique<platform::TSharedLibrary>(ZipLibraryFolder(kind_, dllDirectory),
                                                              names.FileName);
    if (!library->IsLoaded()) return names.NotFound;
    // Recorded before the entry points are checked, so a trace can show "loaded" followed by a
    // failure.
    if (trace) record(names.Loaded);
    void* exec = library->Symbol(names.Exec);
    if (!exec) return names.ExecMissing;
    TGetDllVersion version = nullptr;
    if (!library->Bind(names.Version, version)) return names.VersionMissing;
    // A too-old library reports the same not-found identifier; the local unique_ptr unloads it on
    // return, as on every failure, leaving the slot empty.
    if (version() < OldestUsableVersion(kind_)) return names.NotFound;
    Loaded(kind_) = {std::move(library), exec, version};
    loadedHere_ = true;
    return 0;
}

TZipLibraryUse::~TZipLibraryUse() {
    // Assigning an empty slot destroys the library handle, unloading it.
    if (loadedHere_) Loaded(kind_) = {};
}

bool TZipLibraryUse::Ready() const {
    return Loaded(kind_).Library != nullptr;
}

int32_t TZipLibraryUse::Version() const {
    return Ready() ? Loaded(kind_).Version() : 0;
}

// Reads the zip slot whatever kind_ is; check Ready for that library first.
TZipDllExec TZipLibraryUse::ZipExec() const {
    return reinterpret_cast<TZipDllExec>(Loaded(TZipLibraryKind::Zip).Exec);
}

TUnzDllExec TZipLibraryUse::UnzExec() const {
    return reinterpret_cast<TUnzDllExec>(Loaded(TZipLibraryKind::Unz).Exec);
}

} // namespace zipservice
