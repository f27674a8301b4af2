#include "engine/vroUnAce.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/vroBytes.h"
#include "engine/vroExtractors.h"
#include "engine/vroWalkUtilA.h"
#include "platform/SharedLibrary.h"

namespace vro {

using namespace aceapi;

namespace {

constexpr uint32_t kDosDirectory = 0x10;

// Placeholders bound when the library is missing: every call fails.
void* MissingOpen(TAceOpenArchiveData* data) {
    if (data) data->OpenResult = kAceOpenError;
    return nullptr;
}
int32_t MissingClose(void*) {
    return kAceBadArchive;
}
int32_t MissingReadHeader(void*, TAceHeaderData*) {
    return kAceBadArchive;
}
int32_t MissingProcess(void*, int32_t, const char*) {
    return kAceBadArchive;
}
int32_t MissingSetPassword(void*, const char*) {
    return kAceBadArchive;
}

// The library's entry points; the placeholders until all of them are found.
struct TAceEntryPoints {
    TAceOpenArchiveFn* Open = MissingOpen;
    TAceCloseArchiveFn* Close = MissingClose;
    TAceReadHeaderFn* ReadHeader = MissingReadHeader;
    TAceProcessFileFn* ProcessFile = MissingProcess;
    TAceSetPasswordFn* SetPassword = MissingSetPassword;
};

struct TAceBinding : TAceEntryPoints {
    platform::TSharedLibrary Library{"unace.so"};
    bool Loaded = false;

    TAceBinding() {
        TAceEntryPoints found;
        Loaded = Library.Bind("ACEOpenArchive", found.Open) &&
                 Library.Bind("ACECloseArchive", found.Close) &&
                 Library.Bind("ACEReadHeader", found.ReadHeader) &&
                 Library.Bind("ACEProcessFile", found.ProcessFile) &&
                 Library.Bind("ACESetPassword", found.SetPassword);
        if (Loaded) static_cast<TAceEntryPoints&>(*this) = found;
    }
};

const TAceBinding& Ace() {
    static const TAceBinding binding;
    return binding;
}

// The engine's message for a library result; 0 for a result without one.
int32_t EngineCode(int32_t result) {
    switch (result) {
    case kAceNoMemory: return E_OUTOFMEMORY;
    case kAceFileNotFound: return E_FILENOTFOUND;
    case kAceDiskFull: return E_DISKFULL;
    case kAceOpenError: return E_FOPEN;
    case kAceReadError: return E_FREAD;
    case kAceWriteError: return E_WRITE;
    case kAceCrcError: return E_CRCERROR;
    case kAceBadArchive:
    case kAceUnsupported: return E_INVALIDARCTYPE;
    case kAceBadPassword: return E_INVALIDPASSWORD;
    case kAceAborted: return E_USERABORT;
    default: return 0;
    }
}

TUnACE* activeAce = nullptr;

// Makes the extractor the one the callbacks reach, for the length of a run.
class TActiveRun {
public:
    explicit TActiveRun(TUnACE* ace) { activeAce = ace; }
    ~TActiveRun() { activeAce = nullptr; }
    TActiveRun(const TActiveRun&) = delete;
    TActiveRun& operator=(const TActiveRun&) = delete;
};

int32_t DataProc(uint8_t* data, int32_t size) {
    return activeAce ? activeAce->DataReceived(data, size) : 0;
}
int32_t VolumeProc(char* volumeName, int32_t mode) {
    return activeAce ? activeAce->NextVolumeWanted(volumeName, mode) : 0;
}

// Closes a library handle however the run leaves.
class THandleGuard {
public:
    explicit THandleGuard(void*& handle) : handle_(handle) {}
    ~THandleGuard() {
        if (handle_) Ace().Close(handle_);
    }
    THandleGuard(const THandleGuard&) = delete;
    THandleGuard& operator=(const THandleGuard&) = delete;

private:
    void*& handle_;
};

// ACE headers as the pre-scan reads them: a CRC-16, the size of the rest, a
// type and 16-bit flags; the main header holds "**ACE**"; a file header (type
// 1, or 3 with 64-bit sizes) is followed by its packed data, and any header
// with flag 0x0001 by as many data bytes as its first field says.
constexpr int kCommonSize = 4;
constexpr int kBlockSize = 7;
constexpr uint8_t kTypeMain = 0, kTypeFile32 = 1, kTypeFile64 = 3;
constexpr uint16_t kFlagAddSize = 0x0001, kFlag64Bit = 0x0004;
constexpr uint16_t kFlagContinuedFromPrevious = 0x1000;
constexpr uint16_t kMainFlagMultiVolume = 0x0800;
constexpr int64_t kMainSearchWindow = 512 * 1024;

// The main header at or after start (self-extracting archives put code first);
// -1 when there is none.
int64_t FindMainHeader(platform::TStream& file, int64_t start) {
    const int64_t size = std::min(file.Size() - start, kMainSearchWindow);
    if (size < kBlockSize + 7) return -1;
    std::vector<uint8_t> head(static_cast<size_t>(size));
    if (!file.ReadAt(start, head.data(), size)) return -1;
    static const uint8_t kMagic[] = {'*', '*', 'A', 'C', 'E', '*', '*'};
    const auto at = std::search(head.begin() + kBlockSize, head.end(), kMagic, kMagic + 7);
    if (at == head.end() || head[at - head.begin() - 3] != kTypeMain) return -1;
    return start + (at - head.begin()) - kBlockSize;
}

bool SinglePlainName(const std::vector<std::string>& spec) {
    return spec.size() == 1 && spec[0].find('*') == std::string::npos;
}

} // namespace

bool TUnACE::LibraryLoaded() {
    return Ace().Loaded;
}

void TUnACE::RethrowPending() {
    if (!pending_) return;
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
}

// Exceptions must not cross the library's frames: they wait in pending_.
int32_t TUnACE::DataReceived(const uint8_t* data, int32_t size) {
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

int32_t TUnACE::NextVolumeWanted(char* volumeName, int32_t mode) {
    try {
        std::string name = volumeName;
        if (!RequestNextVolume(name, VolumeNumber)) return 0;
        if (name.size() >= static_cast<size_t>(kAceNameSize)) return 0;
        std::memcpy(volumeName, name.c_str(), name.size() + 1);
        EntryInfo.VolumeName = name;
        PreScan(name, 0);
        return 1;
    } catch (...) {
        pending_ = std::current_exception();
        return 0;
    }
}

// The selected entries of one volume (engine's own reading): files that are
// neither folders nor the continuation of a file begun in an earlier volume.
void TUnACE::PreScan(const std::string& volume, int64_t start) {
    if (!scannedVolumes_.insert(volume).second) return;
    platform::TFileStream file(volume, platform::FileMode::Read);
    if (!file.IsOpen()) return;
    const int64_t size = file.Size();
    int64_t pos = FindMainHeader(file, start);
    std::vector<uint8_t> h;
    while (pos >= 0 && pos + kBlockSize <= size && !Cancel()) {
        uint8_t common[kCommonSize];
        if (!file.ReadAt(pos, common, kCommonSize)) break;
        h.resize(GetLE16(common + 2));
        if (h.size() < 3 || !file.ReadAt(pos + kCommonSize, h.data(), h.size())) break;
        const uint8_t type = h[0];
        const uint16_t flags = GetLE16(&h[1]);
        const bool wide = flags & kFlag64Bit;
        const size_t sizeBytes = wide ? 8 : 4;
        auto sizeAt = [&](size_t at) { return wide ? GetLE64(&h[at]) : GetLE32(&h[at]); };
        uint64_t data = 0;
        if (type == kTypeMain) multiVolume_ = flags & kMainFlagMultiVolume;
        if (type == kTypeFile32 || type == kTypeFile64) {
            // packed, original, date-time, attributes, CRC, method, quality,
            // parameters, reserved, name size, name
            const size_t fields = 3 + 2 * sizeBytes;
            if (h.size() < fields + 20) break;
            data = sizeAt(3);
            const uint32_t attributes = GetLE32(&h[fields + 4]);
            const size_t nameSize = GetLE16(&h[fields + 18]);
            if (fields + 20 + nameSize > h.size()) break;
            if (!(flags & kFlagContinuedFromPrevious) && !(attributes & kDosDirectory)) {
                const std::string raw(reinterpret_cast<const char*>(&h[fields + 20]), nameSize);
                const TSelectedEntry entry{flags,
                                           h[fields + 12],
                                           pos,
                                           static_cast<int64_t>(data & INT64_MAX),
                                           static_cast<int64_t>(sizeAt(3 + sizeBytes) & INT64_MAX),
                                           GetLE32(&h[fields + 8]),
                                           static_cast<int32_t>(attributes)};
                const std::string name = walk::NameFromArchive(raw.substr(0, raw.find('\0')));
                if (SelectEntry(name, entry, GetLE32(&h[fields]))) break;
            }
        } else if (type != kTypeMain && (flags & kFlagAddSize) && h.size() >= 3 + sizeBytes) {
            data = sizeAt(3);
        }
        const int64_t next = pos + kCommonSize + static_cast<int64_t>(h.size());
        if (data > static_cast<uint64_t>(size - next)) break;
        pos = next + static_cast<int64_t>(data);
    }
    selectedCount_ = static_cast<int32_t>(SelectedEntries.size());
}

void* TUnACE::OpenArchive() {
    TAceOpenArchiveData open;
    open.ArcName = ArchiveFile().c_str();
    open.DataProc = DataProc;
    open.VolumeProc = VolumeProc;
    void* handle = Ace().Open(&open);
    if (!handle) {
        const int32_t code = EngineCode(static_cast<int32_t>(open.OpenResult));
        RaiseError(code ? code : E_FOPEN, ArchiveFile());
    }
    return handle;
}

// Opens the archive again and reads up to the same header: a rejected password
// has consumed the entry's data. The password in hand goes in first, so the
// entries passed over on the way keep a solid archive's window right.
void TUnACE::ReopenAt(void*& handle, int headerIndex, TAceHeaderData& header) {
    Ace().Close(handle);
    handle = nullptr;
    VolumeNumber = firstVolumeNumber_;
    EntryInfo.VolumeName.clear();
    handle = OpenArchive();
    Ace().SetPassword(handle, Password.c_str());
    skipping_ = true;
    for (int i = 1; i <= headerIndex; ++i) {
        const int32_t result = Ace().ReadHeader(handle, &header);
        RethrowPending();
        if (result != kAceOk)
            RaiseError(EngineCode(result) ? EngineCode(result) : E_BADHEADER, ArchiveFile());
        if (i < headerIndex) Ace().ProcessFile(handle, kAceSkip, nullptr);
    }
}

// One selected entry: naming, the begin handshake, the output file (made and
// vetted here, filled by the library), then its date, attributes and end report.
// Returns the library's result (success when the entry was declined).
int32_t TUnACE::ExtractEntry(void* handle, const TAceHeaderData& header, const std::string& name,
                             bool reportFailure) {
    CrcRegister = 0xFFFFFFFF;
    BuildOutputName(name);
    std::string stored = name;
    if (!BeginEntry(stored, DosToDateTime(header.FileTime))) {
        Ace().ProcessFile(handle, kAceSkip, nullptr);
        RethrowPending();
        return kAceOk;
    }
    const int32_t operation = Testing() ? kAceTest : kAceExtract;
    int32_t result = kAceOk;
    StartEntryProgress(header.UnpSize, ArchiveTotal);
    entrySize_ = header.UnpSize;
    WriteEntry(stored, header.FileAttr, header.FileTime, [&] {
        skipping_ = false;
        result = Ace().ProcessFile(handle, operation, OutputName.c_str());
        skipping_ = true;
        RethrowPending();
        // A CRC failure is the end report's to tell.
        if (result != kAceOk && result != kAceCrcError && reportFailure && EngineCode(result))
            ReportError(EngineCode(result), stored);
        // ACE keeps its CRC without the final inversion: the register as it stands.
        return result == kAceOk || CrcRegister == header.FileCRC;
    });
    return result;
}

// Up to PasswordAttempts passwords for an enciphered entry: the one in use, the
// candidates, then the host's answers. A rejected password is forgotten and the
// archive read again up to the entry; the user stopping the library (255) ends
// the step. False when no password worked.
bool TUnACE::PasswordStep(void*& handle, TAceHeaderData& header, int headerIndex,
                          const std::string& name) {
    if (!OnGetPassword || PasswordAttempts <= 0) return false;
    size_t candidate = 0;
    bool reopen = false;
    for (int attempt = 0; attempt < PasswordAttempts; ++attempt) {
        if (Password.empty() && candidate < Passwords().size()) Password = Passwords()[candidate++];
        if (Password.empty()) {
            bool tryAgain = true;
            BuildOutputName(name);
            OnGetPassword(*this, OutputName, Password, tryAgain);
            if (!tryAgain) return false;
            if (Password.empty()) continue;
        }
        if (reopen) ReopenAt(handle, headerIndex, header);
        Ace().SetPassword(handle, Password.c_str());
        const int32_t result = ExtractEntry(handle, header, name, false);
        if (result == kAceOk) return true;
        Password.clear();
        if (result == kAceAborted) return false;
        reopen = true;
    }
    return false;
}

void TUnACE::ExtractEntries() {
    if (!Ace().Loaded) RaiseError(E_ACENOTFOUND);
    TActiveRun active(this);
    pending_ = nullptr;
    skipping_ = true;
    firstVolumeNumber_ = VolumeNumber;
    scannedVolumes_.clear();
    PreScan(ArchiveFile(), StartOffset - 1);
    ArchiveRemaining = ArchiveTotal;
    unpackedRemaining_ = ArchiveUnpackedTotal;

    void* handle = OpenArchive();
    THandleGuard guard(handle);
    TAceHeaderData header;
    int32_t result = kAceOk, lastFailure = kAceOk;
    for (int index = 1; !Cancel(); ++index) {
        result = Ace().ReadHeader(handle, &header);
        RethrowPending();
        if (result != kAceOk) break;
        const std::string name = walk::NameFromArchive(header.FileName);
        if ((header.FileAttr & kDosDirectory) || !SpecMatch(name, true)) {
            Ace().ProcessFile(handle, kAceSkip, nullptr);
            RethrowPending();
            continue;
        }
        if (header.Flags & kAceFlagEncrypted) {
            if (!PasswordStep(handle, header, index, name)) {
                ReportError(E_INVALIDPASSWORD, name);
                throw ERunEnded(E_INVALIDPASSWORD, name);
            }
        } else {
            lastFailure = ExtractEntry(handle, header, name, true);
            // A volume refused (or Cancel) stopped the library: so ends the run.
            if (lastFailure == kAceAborted) throw ERunEnded(E_USERABORT, name);
        }
        // Every selected entry done: the rest need not be read. A volume set is
        // counted volume by volume, so the count says nothing until the last.
        if (RecNum >= selectedCount_ && (!multiVolume_ || SinglePlainName(FileSpec()))) return;
    }
    // A broken stream was reported with the entry it broke; anything else, once.
    if (result != kAceOk && result != kAceEndOfArchive && result != lastFailure && !Cancel())
        RaiseError(EngineCode(result) ? EngineCode(result) : E_BADHEADER, ArchiveFile());
}

std::unique_ptr<TUnBase> MakeAceExtractor() {
    return std::make_unique<TUnACE>();
}

} // namespace vro
