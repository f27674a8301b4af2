#include "engine/extract/vroUnCab.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/base/vroDates.h"
#include "engine/base/vroHelpers.h"
#include "engine/base/vroLibraryBinding.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroCabinet.h"

namespace vro {

namespace {

// The handle the library writes the current entry's data to: the base's output
// (a file, or nothing in test runs), never one of the handler's files.
constexpr TFdiHandle kEntryOutput = 1;
constexpr uint32_t kFailed = UINT32_MAX;
// The DOS attributes a cabinet stores (read-only, hidden, system, archive); its
// "run after extraction" and "UTF-8 name" bits are not file attributes.
constexpr uint16_t kDosAttributes = 0x27;
constexpr uint32_t kArchiveBitOnly = 0x20;

// Placeholders bound in place of a missing library: every call fails.
TFdiContext NoCreate(const TFdiCallbacks*, int32_t, TFdiError*) {
    return nullptr;
}
int32_t NoIsCabinet(TFdiContext, TFdiHandle, TFdiCabinetInfo*) {
    return 0;
}
int32_t NoCopy(TFdiContext, const char*, const char*, int32_t, TFdiNotifyFn, void*) {
    return 0;
}
int32_t NoDestroy(TFdiContext) {
    return 0;
}

// The library's FDI entry points; the placeholders until all of them are found.
struct TFdiEntryPoints {
    TFdiCreateFn Create = NoCreate;
    TFdiIsCabinetFn IsCabinet = NoIsCabinet;
    TFdiCopyFn Copy = NoCopy;
    TFdiDestroyFn Destroy = NoDestroy;
};

bool BindFdi(const platform::TSharedLibrary& library, TFdiEntryPoints& found) {
    return library.Bind("FDICreate", found.Create) &&
           library.Bind("FDIIsCabinet", found.IsCabinet) && library.Bind("FDICopy", found.Copy) &&
           library.Bind("FDIDestroy", found.Destroy);
}

const TLibraryBinding<TFdiEntryPoints>& CabinetLibrary() {
    static const TLibraryBinding<TFdiEntryPoints> library("cabinet.so", BindFdi);
    return library;
}

std::string EntryName(const TFdiNotification& n) {
    return n.Attributes & kCabNameIsUtf8 ? ToBackslashes(n.Name1) : FromArchiveName(n.Name1);
}

uint32_t DosDateTimeOf(const TFdiNotification& n) {
    return uint32_t{n.Date} << 16 | n.Time;
}

// Folder (with its trailing "/") and name of a host path, as FDICopy takes them.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return {{}, path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

bool FitsNotification(const std::string& text) {
    return text.size() < kFdiMaxPath;
}

} // namespace

// ---------------------------------------------------------------------------
// The library's callbacks: they find their extractor through the context.

TFdiCallbacks TUnCAB::Callbacks(TUnCAB* self) {
    TFdiCallbacks cb{};
    cb.Context = self;
    cb.Alloc = [](void*, uint32_t size) { return std::malloc(size); };
    cb.Free = [](void*, void* block) { std::free(block); };
    cb.Open = [](void* c, const char* path, int32_t flags, int32_t) -> TFdiHandle {
        try {
            return static_cast<TUnCAB*>(c)->handler_.Open(path, flags);
        } catch (...) {
            return -1;
        }
    };
    cb.Read = [](void* c, TFdiHandle h, void* buffer, uint32_t count) {
        const int64_t n = static_cast<TUnCAB*>(c)->handler_.Read(h, buffer, count);
        return n < 0 ? kFailed : static_cast<uint32_t>(n);
    };
    cb.Write = [](void* c, TFdiHandle h, const void* buffer, uint32_t count) {
        auto* self = static_cast<TUnCAB*>(c);
        if (h == kEntryOutput) return self->WriteOutput(buffer, count);
        const int64_t n = self->handler_.Write(h, buffer, count);
        return n < 0 ? kFailed : static_cast<uint32_t>(n);
    };
    cb.Close = [](void* c, TFdiHandle h) {
        return static_cast<TUnCAB*>(c)->handler_.Close(h) ? 0 : -1;
    };
    cb.Seek = [](void* c, TFdiHandle h, int32_t offset, int32_t origin) {
        const int64_t at = static_cast<TUnCAB*>(c)->handler_.Seek(h, offset, origin);
        return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
    };
    return cb;
}

TFdiHandle TUnCAB::NotifyThunk(TFdiNotificationType type, TFdiNotification* n) {
    return static_cast<TUnCAB*>(n->User)->Notify(type, *n);
}

TUnCAB::TUnCAB() = default;

TUnCAB::~TUnCAB() {
    if (fdi_) CabinetLibrary().Destroy(fdi_);
}

// ---------------------------------------------------------------------------
// The run

void TUnCAB::ExtractEntries() {
    if (!CabinetLibrary().Loaded) RaiseError(E_CABINETNOTFOUND, ArchiveFile());
    CrcRegister = 0xFFFFFFFF;
    VolumeNumber = 0;
    CreateContext();
    stop_ = false;
    const int64_t first = StartOffset - 1;
    CheckIsCabinet(first);

    // Further cabinets stored one after another in the same file.
    std::vector<int64_t> cabinets{first};
    {
        platform::TFileStream file;
        if (!file.Open(ArchiveFile(), platform::FileMode::Read)) RaiseError(E_FOPEN, ArchiveFile());
        const int64_t size = file.Size();
        const TCabReadAt readAt = [&file](int64_t pos, void* buffer, int64_t count) {
            return file.ReadAt(pos, buffer, count);
        };
        TCabinetHeader h;
        if (ReadCabinetHeader(readAt, first, size, h)) {
            const bool cut = h.Size > size - first;
            // A cabinet of a set can lose its end and still give every file it
            // starts; its header's size tells. The cabinets before a cut are
            // still extracted.
            const TCabinetSearch more =
                cut ? TCabinetSearch{{}, true} : FindCabinets(readAt, size, first + h.Size);
            cabinets.insert(cabinets.end(), more.Found.begin(), more.Found.end());
            if (more.CutShort) ReportError(E_BADHEADER, ArchiveFile(), kCabinetCutShort);
        }
    }
    for (const int64_t base : cabinets) {
        if (stop_ || Cancel()) break;
        ExtractCabinetSet(base);
    }
}

void TUnCAB::CreateContext() {
    if (fdi_) return;
    const TFdiCallbacks cb = Callbacks(this);
    fdi_ = CabinetLibrary().Create(&cb, static_cast<int32_t>(CpuType) - 1, &error_);
    if (!fdi_) RaiseCabinetError();
}

void TUnCAB::CheckIsCabinet(int64_t base) {
    handler_.SetWindow(ArchiveFile(), base);
    const TFdiHandle h = handler_.Open(ArchiveFile(), fdiOpenBinary);
    if (h == -1) RaiseError(E_FOPEN, ArchiveFile());
    TFdiCabinetInfo info{};
    const bool cabinet = CabinetLibrary().IsCabinet(fdi_, h, &info) != 0;
    if (!handler_.Close(h)) RaiseError(E_CLOSE, ArchiveFile());
    if (!cabinet) RaiseCabinetError();
}

// One cabinet of the archive file and the set it starts: the enumeration pass
// totals the selected files, the extraction pass copies them, cabinet by cabinet.
void TUnCAB::ExtractCabinetSet(int64_t base) {
    handler_.SetWindow(ArchiveFile(), base);
    std::string path = ArchiveFile();
    std::set<std::string> visited{CanonicalPath(path)};
    grantedNext_.clear();
    Enumerate(path);
    for (;;) {
        if (!Copy(TPass::Extract, path) || stop_ || Cancel() || info_.NextName.empty() ||
            !NextOfSet(path))
            return;
        // A chain that leads back to a cabinet already read ends here.
        if (!visited.insert(CanonicalPath(path)).second) return;
        Enumerate(path);
    }
}

// The enumeration pass: the selected files' sizes join the run's totals.
void TUnCAB::Enumerate(const std::string& path) {
    const int64_t before = ArchiveTotal;
    Copy(TPass::Enumerate, path);
    ArchiveRemaining += ArchiveTotal - before;
}

// The next cabinet the last one named, through the volume request unless a
// next-cabinet notification has just been granted it.
bool TUnCAB::NextOfSet(std::string& path) {
    const std::string folder = info_.Folder.empty() ? "." : info_.Folder;
    std::string next = LocateInFolder(folder, info_.NextName);
    if (next != grantedNext_ && !RequestNextVolume(next, VolumeNumber)) return false;
    path = next;
    return true;
}

bool TUnCAB::Copy(TPass pass, const std::string& path) {
    pass_ = pass;
    infoTaken_ = false;
    entryOpen_ = writeFailed_ = false;
    pendingError_ = nullptr;
    const auto [folder, name] = SplitPath(path);
    const bool copied = CabinetLibrary().Copy(fdi_, name.c_str(), folder.c_str(), 0,
                                              &TUnCAB::NotifyThunk, this) != 0;
    handler_.CloseAll();
    if (copied) return true;
    // We end a copy ourselves for the single-pattern rule, a refused next
    // cabinet, an error of ours, or an output that would not take the data.
    const bool ours = error_.Oper == fdiErrUserAbort || writeFailed_;
    const ECabinetError failure(error_.Oper, error_.Type);
    if (!ours) ReportError(0, ArchiveFile(), failure.what());
    if (entryOpen_) AbandonEntry();
    if (pendingError_) std::rethrow_exception(pendingError_);
    if (writeFailed_) throw ERunEnded(E_WRITE, OutputName);
    if (!ours) throw failure;
    return false;
}

void TUnCAB::RaiseCabinetError() {
    const ECabinetError e(error_.Oper, error_.Type);
    ReportError(0, ArchiveFile(), e.what());
    throw e;
}

// The entry the library was writing when the copy ended: closed with what it
// holds, and reported as failed.
void TUnCAB::AbandonEntry() {
    entryOpen_ = false;
    FinishEntry(kArchiveBitOnly, entryDosDateTime_);
    ReportEnd(false, entryName_);
}

// ---------------------------------------------------------------------------
// Notifications

TFdiHandle TUnCAB::Notify(TFdiNotificationType type, TFdiNotification& n) {
    try {
        switch (type) {
        case fdintCabinetInfo:
            if (!infoTaken_) {
                infoTaken_ = true;
                info_ = TCabinetInfo{n.Name1, n.Name2, n.Name3, n.SetId, n.CabinetIndex};
            }
            return 0;
        case fdintCopyFile: return CopyFile(n);
        case fdintCloseFileInfo: CloseFile(n); return 0;
        case fdintNextCabinet: return NextCabinet(n);
        default: return 0;
        }
    } catch (...) {
        pendingError_ = std::current_exception();
        return -1;
    }
}

TFdiHandle TUnCAB::CopyFile(const TFdiNotification& n) {
    std::string name = EntryName(n);
    const uint32_t dos = DosDateTimeOf(n);
    if (pass_ == TPass::Enumerate) {
        if (SpecMatch(name, true)) {
            ArchiveTotal += n.Size;
            ArchiveUnpackedTotal += n.Size;
            MaxFileDate = std::max(MaxFileDate, dos);
        }
        return 0;
    }
    if (stop_) return -1;
    if (!SpecMatch(name, true) || Cancel()) return 0;
    // A single plain name (no "*") asks for one entry: the copy ends after it.
    stop_ = FileSpec().size() == 1 && FileSpec()[0].find('*') == std::string::npos;
    entrySize_ = n.Size;
    StartEntryProgress(entrySize_, ArchiveTotal);
    BuildOutputName(name);
    try {
        if (!BeginEntry(name, DosDateTimeToDate(dos))) return 0;
        if (!CreateOutputFile(name)) {
            ReportError(E_FOPEN, OutputName);
            return 0;
        }
    } catch (const ERunEnded&) {
        throw;
    } catch (const EVroError&) {
        return 0; // reported when raised; this entry is skipped
    }
    entryOpen_ = true;
    entryName_ = name;
    entryDosDateTime_ = dos;
    return kEntryOutput;
}

uint32_t TUnCAB::WriteOutput(const void* buffer, uint32_t count) {
    if (!entryOpen_ || writeFailed_) return kFailed;
    try {
        // WriteBlock changes the bytes only when asked to decipher them.
        WriteBlock(&Output(), nullptr, true, count, crc32, false,
                   static_cast<uint8_t*>(const_cast<void*>(buffer)));
    } catch (...) {
        writeFailed_ = true; // reported when raised
        return kFailed;
    }
    EntryRemaining -= count;
    ArchiveRemaining -= count;
    ProgressTick(entrySize_ - EntryRemaining, entrySize_, false, ArchiveTotal);
    return count;
}

void TUnCAB::CloseFile(const TFdiNotification& n) {
    entryOpen_ = false;
    FinishEntry(n.Attributes & kDosAttributes, DosDateTimeOf(n));
    ReportEnd(true, entryName_);
}

TFdiHandle TUnCAB::NextCabinet(TFdiNotification& n) {
    const std::string folder = *n.Name3 ? n.Name3 : ".";
    std::string next = LocateInFolder(folder, n.Name1);
    if (!RequestNextVolume(next, VolumeNumber)) return -1;
    grantedNext_ = next;
    const auto [nextFolder, nextName] = SplitPath(next);
    if (!FitsNotification(nextFolder) || !FitsNotification(nextName)) return -1;
    nextFolder.copy(n.Name3, nextFolder.size());
    n.Name3[nextFolder.size()] = '\0';
    nextName.copy(n.Name1, nextName.size());
    n.Name1[nextName.size()] = '\0';
    return 0;
}

std::unique_ptr<TUnBase> MakeCabExtractor() {
    return std::make_unique<TUnCAB>();
}

} // namespace vro
