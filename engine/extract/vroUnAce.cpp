#include "engine/extract/vroUnAce.h"

#include <algorithm>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroStoredNames.h"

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

bool BindAce(const platform::TSharedLibrary& library, TAceEntryPoints& found) {
    return library.Bind("ACEOpenArchive", found.Open) &&
           library.Bind("ACECloseArchive", found.Close) &&
           library.Bind("ACEReadHeader", found.ReadHeader) &&
           library.Bind("ACEProcessFile", found.ProcessFile) &&
           library.Bind("ACESetPassword", found.SetPassword);
}

const TLibraryBinding<TAceEntryPoints>& Ace() {
    static const TLibraryBinding<TAceEntryPoints> binding("unace.so", BindAce);
    return binding;
}

constexpr TResultCode kAceCodes[] = {
    {kAceNoMemory, E_OUTOFMEMORY},
    {kAceFileNotFound, E_FILENOTFOUND},
    {kAceDiskFull, E_DISKFULL},
    {kAceOpenError, E_FOPEN},
    {kAceReadError, E_FREAD},
    {kAceWriteError, E_WRITE},
    {kAceCrcError, E_CRCERROR},
    {kAceBadArchive, E_INVALIDARCTYPE},
    {kAceUnsupported, E_INVALIDARCTYPE},
    {kAceBadPassword, E_INVALIDPASSWORD},
    {kAceAborted, E_USERABORT},
};

// The run this thread has inside the library: its callbacks carry no context, so
// each thread keeps its own and two threads can each run an extraction at once.
thread_local TUnLibrary* activeAce = nullptr;

int32_t DataProc(uint8_t* data, int32_t size) {
    return activeAce ? activeAce->DataReceived(data, size) : 0;
}
int32_t VolumeProc(char* volumeName, int32_t mode) {
    return activeAce ? activeAce->NextVolumeWanted(volumeName, mode) : 0;
}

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

} // namespace

TUnACE::TUnACE() : TUnLibrary(kAceNameSize, kAceCodes) {}

bool TUnACE::LibraryLoaded() {
    return Ace().Loaded;
}

// The selected entries of one volume (engine's own reading): files that are
// neither folders nor the continuation of a file begun in an earlier volume.
// Only the archive's own file may start with code (a self-extracting archive).
void TUnACE::ScanVolume(const std::string& volume) {
    platform::TFileStream file(volume, platform::FileMode::Read);
    if (!file.IsOpen()) return;
    const int64_t size = file.Size();
    int64_t pos = FindMainHeader(file, volume == ArchiveFile() ? StartOffset - 1 : 0);
    std::vector<uint8_t> h;
    bool stopped = false; // every entry of a single plain name was found
    while (!stopped && pos >= 0 && pos + kBlockSize <= size && !Cancel()) {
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
                stopped = SelectEntry(name, entry, GetLE32(&h[fields]));
            }
        } else if (type != kTypeMain && (flags & kFlagAddSize) && h.size() >= 3 + sizeBytes) {
            data = sizeAt(3);
        }
        const int64_t next = pos + kCommonSize + static_cast<int64_t>(h.size());
        if (data > static_cast<uint64_t>(size - next)) break;
        pos = next + static_cast<int64_t>(data);
    }
    // The format has no end mark: a volume ends where its last entry's data does.
    scanCutShort_ = scanCutShort_ || (!stopped && !Cancel() && pos >= 0 && pos != size);
    selectedCount_ = static_cast<int32_t>(SelectedEntries.size());
}

void* TUnACE::OpenArchive() {
    TAceOpenArchiveData open;
    open.ArcName = ArchiveFile().c_str();
    open.DataProc = DataProc;
    open.VolumeProc = VolumeProc;
    void* handle = Ace().Open(&open);
    if (!handle) RaiseResult(static_cast<int32_t>(open.OpenResult), E_FOPEN);
    return handle;
}

// Opens the archive again and reads up to the same header: a rejected password
// has consumed the entry's data. The password in hand goes in first, so the
// entries passed over on the way keep a solid archive's window right.
void TUnACE::ReopenAt(void*& handle, int headerIndex, TAceHeaderData& header) {
    Ace().Close(handle);
    handle = nullptr;
    VolumeNumber = FirstVolumeNumber();
    EntryInfo.VolumeName.clear();
    handle = OpenArchive();
    Ace().SetPassword(handle, Password.c_str());
    for (int i = 1; i <= headerIndex; ++i) {
        const int32_t result = Ace().ReadHeader(handle, &header);
        RethrowPending();
        if (result != kAceOk) RaiseResult(result, E_BADHEADER);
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
    StartData(header.UnpSize);
    WriteEntry(stored, header.FileAttr, header.FileTime, [&] {
        result =
            ProcessData([&] { return Ace().ProcessFile(handle, operation, OutputName.c_str()); });
        RethrowPending();
        // A CRC failure is the end report's to tell.
        if (result != kAceOk && result != kAceCrcError && reportFailure && EngineCode(result))
            ReportError(EngineCode(result), stored);
        // The library checks the CRC; a library failure fails the entry whatever
        // the bytes seen. The header holds only the low 32 bits of the size, so
        // the bytes delivered must match it modulo 2^32.
        const bool sizeMatches = static_cast<uint32_t>(EntryRemaining) == 0;
        return result == kAceOk && sizeMatches;
    });
    return result;
}

void TUnACE::ExtractEntries() {
    if (!Ace().Loaded) RaiseError(E_ACENOTFOUND);
    TActiveRun active(activeAce, this);
    scanCutShort_ = false;
    StartRun();

    void* handle = OpenArchive();
    THandleGuard guard(handle, Ace().Close);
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
            // A rejected password has consumed the entry's data: the archive is
            // read again up to it. The user stopping the library ends the step.
            const auto attempt = [&](bool again) {
                if (again) ReopenAt(handle, index, header);
                Ace().SetPassword(handle, Password.c_str());
                const int32_t tried = ExtractEntry(handle, header, name, false);
                if (tried == kAceOk) return TAttempt::Passed;
                return tried == kAceAborted ? TAttempt::Stopped : TAttempt::Rejected;
            };
            if (!PasswordStep(name, attempt)) {
                ReportError(E_INVALIDPASSWORD, name);
                throw ERunEnded(E_INVALIDPASSWORD, name);
            }
        } else {
            lastFailure = ExtractEntry(handle, header, name, true);
            // A volume refused (or Cancel) stopped the library: so ends the run.
            if (lastFailure == kAceAborted) throw ERunEnded(E_USERABORT, name);
        }
        // Every selected entry done: the rest need not be read, unless the
        // pre-scan found the archive cut short, which the library's header read
        // then reports. A volume set is counted volume by volume, so the count
        // says nothing until the last.
        if (RecNum >= selectedCount_ && (!multiVolume_ || SinglePlainName()) && !scanCutShort_)
            return;
    }
    // A broken stream was reported with the entry it broke; anything else, once.
    if (result != kAceOk && result != kAceEndOfArchive && result != lastFailure && !Cancel())
        RaiseResult(result, E_BADHEADER);
}

std::unique_ptr<TUnBase> MakeAceExtractor() {
    return std::make_unique<TUnACE>();
}

} // namespace vro
