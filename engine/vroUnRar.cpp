#include "engine/vroUnRar.h"

#include <cstring>
#include <filesystem>

#include "engine/vroExtractors.h"
#include "engine/vroWalkUtilA.h"
#include "platform/SharedLibrary.h"

namespace vro {

namespace {

constexpr uint32_t kModeTypeMask = 0xF000, kModeDirectory = 0x4000, kModeLink = 0xA000;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kArchiveBitOnly = 0x20;

// Placeholders bound when the library is missing: every call fails.
TRarHandle MissingOpen(TRarOpenRecord* record) {
    if (record) record->OpenResult = kRarOpenError;
    return nullptr;
}
int MissingClose(TRarHandle) {
    return kRarCloseError;
}
int MissingReadHeader(TRarHandle, TRarHeaderRecord*) {
    return kRarBadArchive;
}
int MissingProcess(TRarHandle, int, const char*, const char*) {
    return kRarBadArchive;
}
void MissingSetVolumeProc(TRarHandle, TRarVolumeProc) {}
void MissingSetDataProc(TRarHandle, TRarDataProc) {}
void MissingSetPassword(TRarHandle, const char*) {}

// The library's entry points; the placeholders until all of them are found.
struct TRarEntryPoints {
    TRAROpenArchive* Open = MissingOpen;
    TRARCloseArchive* Close = MissingClose;
    TRARReadHeader* ReadHeader = MissingReadHeader;
    TRARProcessFile* ProcessFile = MissingProcess;
    TRARSetChangeVolProc* SetChangeVolProc = MissingSetVolumeProc;
    TRARSetProcessDataProc* SetProcessDataProc = MissingSetDataProc;
    TRARSetPassword* SetPassword = MissingSetPassword;
};

struct TRarBinding : TRarEntryPoints {
    platform::TSharedLibrary Library{"unrar.so"};
    bool Loaded = false;

    TRarBinding() {
        TRarEntryPoints found;
        Loaded = Library.Bind("RAROpenArchive", found.Open) &&
                 Library.Bind("RARCloseArchive", found.Close) &&
                 Library.Bind("RARReadHeader", found.ReadHeader) &&
                 Library.Bind("RARProcessFile", found.ProcessFile) &&
                 Library.Bind("RARSetChangeVolProc", found.SetChangeVolProc) &&
                 Library.Bind("RARSetProcessDataProc", found.SetProcessDataProc) &&
                 Library.Bind("RARSetPassword", found.SetPassword);
        if (Loaded) static_cast<TRarEntryPoints&>(*this) = found;
    }
};

const TRarBinding& Rar() {
    static const TRarBinding binding;
    return binding;
}

// The engine's message for a library result; 0 for a result without one.
int32_t EngineCode(int result) {
    switch (result) {
    case kRarEndOfArchive: return E_EOFNOTFOUND;
    case kRarNoMemory: return E_OUTOFMEMORY;
    case kRarBadData: return E_BADHEADER;
    case kRarBadArchive:
    case kRarUnknownFormat: return E_INVALIDARCTYPE;
    case kRarOpenError: return E_FOPEN;
    case kRarCreateError:
    case kRarWriteError: return E_WRITE;
    case kRarCloseError: return E_CLOSE;
    case kRarReadError: return E_FREAD;
    case kRarBrokenChain: return E_BROKENCHAIN;
    case kRarBadPassword: return E_INVALIDPASSWORD;
    default: return 0;
    }
}

TUnRAR* activeRar = nullptr;

// Makes the extractor the one the callbacks reach, for the length of a run.
class TActiveRun {
public:
    explicit TActiveRun(TUnRAR* rar) { activeRar = rar; }
    ~TActiveRun() { activeRar = nullptr; }
    TActiveRun(const TActiveRun&) = delete;
    TActiveRun& operator=(const TActiveRun&) = delete;
};

int DataProc(const uint8_t* data, int size) {
    return activeRar ? activeRar->DataReceived(data, size) : 0;
}
int VolumeProc(char* volumeName, int mode) {
    return activeRar ? activeRar->NextVolumeWanted(volumeName, mode) : 0;
}
// The pre-scan reads one volume: it never moves on.
int StayInVolume(char*, int) {
    return 0;
}

// Closes a library handle however the run leaves.
class THandleGuard {
public:
    explicit THandleGuard(TRarHandle& handle) : handle_(handle) {}
    ~THandleGuard() {
        if (handle_) Rar().Close(handle_);
    }
    THandleGuard(const THandleGuard&) = delete;
    THandleGuard& operator=(const THandleGuard&) = delete;

private:
    TRarHandle& handle_;
};

bool IsFolder(const TRarHeaderRecord& h) {
    if (h.HostOS == kRarHostUnix) return (h.FileAttributes & kModeTypeMask) == kModeDirectory;
    return (h.FileAttributes & kDosDirectory) != 0;
}

// Links are never made, nor written as files holding their target.
bool IsLink(const TRarHeaderRecord& h) {
    return h.HostOS == kRarHostUnix && (h.FileAttributes & kModeTypeMask) == kModeLink;
}

// The attributes an extracted file gets: a Unix mode means nothing to the DOS
// attribute bits, so such files keep what the system gives them.
uint32_t DosAttributes(const TRarHeaderRecord& h) {
    return h.HostOS == kRarHostUnix ? kArchiveBitOnly : h.FileAttributes;
}

bool SinglePlainName(const std::vector<std::string>& spec) {
    return spec.size() == 1 && spec[0].find('*') == std::string::npos;
}

} // namespace

bool TUnRAR::LibraryLoaded() {
    return Rar().Loaded;
}

void TUnRAR::RethrowPending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
}

// Exceptions must not cross the library's frames: they wait in pending_.
int TUnRAR::DataReceived(const uint8_t* data, int size) {
    if (skipping_) return 1;
    if (Cancel()) return 0;
    try {
        if (ArchiveRemaining <= 0) {
            Progress();
            ArchiveRemaining = unpackedRemaining_;
        }
        EntryRemaining -= size;
        ArchiveRemaining -= size;
        unpackedRemaining_ -= size;
        ProgressTick(entrySize_ - EntryRemaining, entrySize_, false, ArchiveTotal);
        if (Testing())
            WriteBlock(&Output(), nullptr, true, size, crc32, false, const_cast<uint8_t*>(data));
        return 1;
    } catch (...) {
        pending_ = std::current_exception();
        return 0;
    }
}

int TUnRAR::NextVolumeWanted(char* volumeName, int mode) {
    try {
        std::string name = volumeName;
        if (!RequestNextVolume(name, VolumeNumber)) return 0;
        if (name.size() >= static_cast<size_t>(kRarVolumeNameSize)) return 0;
        std::memcpy(volumeName, name.c_str(), name.size() + 1);
        EntryInfo.VolumeName = name;
        PreScan(name);
        return 1;
    } catch (...) {
        pending_ = std::current_exception();
        return 0;
    }
}

// The selected entries of one volume, their sizes and dates, read through a
// handle of its own that stays in that volume.
void TUnRAR::PreScan(const std::string& volume) {
    if (!scannedVolumes_.insert(volume).second) return;
    TRarOpenRecord open{volume.c_str(), kRarOpenList, 0, nullptr, 0};
    TRarHandle handle = Rar().Open(&open);
    if (!handle) return;
    THandleGuard guard(handle);
    Rar().SetChangeVolProc(handle, StayInVolume);
    TRarHeaderRecord h;
    while (!Cancel() && Rar().ReadHeader(handle, &h) == kRarSuccess) {
        if (!IsFolder(h) && !IsLink(h)) {
            const TSelectedEntry entry{static_cast<uint16_t>(h.Flags),
                                       h.Method,
                                       0,
                                       h.PackedSize,
                                       h.UnpackedSize,
                                       h.FileCRC,
                                       static_cast<int32_t>(DosAttributes(h))};
            if (SelectEntry(walk::NameFromArchive(h.FileName), entry, h.FileTime)) break;
        }
        if (Rar().ProcessFile(handle, kRarSkip, nullptr, nullptr) != kRarSuccess) break;
    }
}

TRarHandle TUnRAR::OpenArchive() {
    TRarOpenRecord open{ArchiveFile().c_str(), kRarOpenExtract, 0, nullptr, 0};
    TRarHandle handle = Rar().Open(&open);
    if (!handle) {
        const int32_t code = EngineCode(static_cast<int>(open.OpenResult));
        RaiseError(code ? code : E_FOPEN, ArchiveFile());
    }
    Rar().SetProcessDataProc(handle, DataProc);
    Rar().SetChangeVolProc(handle, VolumeProc);
    return handle;
}

// Opens the archive again and reads up to the same header: a rejected password
// has consumed the entry's data.
void TUnRAR::ReopenAt(TRarHandle& handle, int headerIndex, TRarHeaderRecord& header) {
    Rar().Close(handle);
    handle = nullptr;
    VolumeNumber = firstVolumeNumber_;
    EntryInfo.VolumeName.clear();
    handle = OpenArchive();
    skipping_ = true;
    for (int i = 1; i <= headerIndex; ++i) {
        const int result = Rar().ReadHeader(handle, &header);
        RethrowPending();
        if (result != kRarSuccess)
            RaiseError(EngineCode(result) ? EngineCode(result) : E_BADHEADER, ArchiveFile());
        if (i < headerIndex) Rar().ProcessFile(handle, kRarSkip, nullptr, nullptr);
    }
}

// One selected entry: naming, the begin handshake, the output file (made and
// vetted here, filled by the library), then its date, attributes and end report.
// Returns the library's result (success when the entry was declined).
int TUnRAR::ExtractEntry(TRarHandle handle, const TRarHeaderRecord& header, const std::string& name,
                         bool reportFailure) {
    CrcRegister = 0xFFFFFFFF;
    BuildOutputName(name);
    std::string stored = name;
    if (!BeginEntry(stored, DosToDateTime(header.FileTime))) return kRarSuccess;
    const int operation = Testing() ? kRarTest : kRarExtract;
    int result = kRarSuccess;
    StartEntryProgress(header.UnpackedSize, ArchiveTotal);
    entrySize_ = header.UnpackedSize;
    WriteEntry(stored, DosAttributes(header), header.FileTime, [&] {
        skipping_ = false;
        const std::string folder = std::filesystem::path(OutputName).parent_path().string();
        result = Rar().ProcessFile(handle, operation, folder.c_str(), OutputName.c_str());
        skipping_ = true;
        RethrowPending();
        if (result != kRarSuccess && reportFailure && EngineCode(result))
            ReportError(EngineCode(result), stored);
        return result == kRarSuccess;
    });
    // An entry that could not be deciphered leaves no empty file behind.
    if (result == kRarBadPassword && !Testing()) {
        std::error_code ignored;
        std::filesystem::remove(OutputName, ignored);
    }
    return result;
}

// Up to PasswordAttempts passwords for an enciphered entry: the one in use, the
// candidates, then the host's answers. A rejected password is forgotten, and the
// next one is tried after reading the archive again up to the entry. False when
// no password worked.
bool TUnRAR::PasswordStep(TRarHandle& handle, TRarHeaderRecord& header, int headerIndex,
                          const std::string& name) {
    if (!OnGetPassword || PasswordAttempts <= 0) return false;
    size_t candidate = 0;
    bool consumed = false; // a rejected attempt has read the entry's data
    for (int attempt = 0; attempt < PasswordAttempts; ++attempt) {
        if (Password.empty() && candidate < Passwords().size()) Password = Passwords()[candidate++];
        if (Password.empty()) {
            bool tryAgain = true;
            BuildOutputName(name);
            OnGetPassword(*this, OutputName, Password, tryAgain);
            if (!tryAgain) return false;
            if (Password.empty()) continue;
        }
        if (consumed) ReopenAt(handle, headerIndex, header);
        consumed = true;
        Rar().SetPassword(handle, Password.c_str());
        if (ExtractEntry(handle, header, name, false) == kRarSuccess) return true;
        Password.clear();
    }
    return false;
}

void TUnRAR::ExtractEntries() {
    if (!Rar().Loaded) RaiseError(E_UNRARNOTFOUND);
    TActiveRun active(this);
    pending_ = nullptr;
    skipping_ = true;
    firstVolumeNumber_ = VolumeNumber;
    scannedVolumes_.clear();
    PreScan(ArchiveFile());
    ArchiveRemaining = ArchiveTotal;
    unpackedRemaining_ = ArchiveUnpackedTotal;

    TRarHandle handle = OpenArchive();
    THandleGuard guard(handle);
    const bool onlyOne = SinglePlainName(FileSpec());
    TRarHeaderRecord header;
    int result = kRarSuccess, lastFailure = kRarSuccess;
    for (int index = 1; !Cancel(); ++index) {
        result = Rar().ReadHeader(handle, &header);
        RethrowPending();
        if (result != kRarSuccess) break;
        const std::string name = walk::NameFromArchive(header.FileName);
        if (IsFolder(header) || IsLink(header) || !SpecMatch(name, true)) {
            Rar().ProcessFile(handle, kRarSkip, nullptr, nullptr);
            RethrowPending();
            continue;
        }
        if (header.Flags & kRarFlagEncrypted) {
            if (!PasswordStep(handle, header, index, name)) {
                ReportError(E_INVALIDPASSWORD, name);
                throw ERunEnded(E_INVALIDPASSWORD, name);
            }
        } else {
            lastFailure = ExtractEntry(handle, header, name, true);
        }
        if (onlyOne) return;
    }
    if (result == kRarSuccess || result == kRarEndOfArchive || Cancel()) return;
    // A broken stream was reported with the entry it broke; anything else now.
    if (result == lastFailure) throw ERunEnded(EngineCode(result), ArchiveFile());
    RaiseError(EngineCode(result) ? EngineCode(result) : E_BADHEADER, ArchiveFile());
}

std::unique_ptr<TUnBase> MakeRarExtractor() {
    return std::make_unique<TUnRAR>();
}

} // namespace vro
