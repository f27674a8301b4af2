#include "engine/extract/vroUnRar.h"

#include <filesystem>

#include "engine/extract/vroExtractors.h"
#include "engine/formats/vroStoredNames.h"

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

bool BindRar(const platform::TSharedLibrary& library, TRarEntryPoints& found) {
    return library.Bind("RAROpenArchive", found.Open) &&
           library.Bind("RARCloseArchive", found.Close) &&
           library.Bind("RARReadHeader", found.ReadHeader) &&
           library.Bind("RARProcessFile", found.ProcessFile) &&
           library.Bind("RARSetChangeVolProc", found.SetChangeVolProc) &&
           library.Bind("RARSetProcessDataProc", found.SetProcessDataProc) &&
           library.Bind("RARSetPassword", found.SetPassword);
}

const TLibraryBinding<TRarEntryPoints>& Rar() {
    static const TLibraryBinding<TRarEntryPoints> binding("unrar.so", BindRar);
    return binding;
}

constexpr TResultCode kRarCodes[] = {
    {kRarEndOfArchive, E_EOFNOTFOUND},
    {kRarNoMemory, E_OUTOFMEMORY},
    {kRarBadData, E_BADHEADER},
    {kRarBadArchive, E_INVALIDARCTYPE},
    {kRarUnknownFormat, E_INVALIDARCTYPE},
    {kRarOpenError, E_FOPEN},
    {kRarCreateError, E_WRITE},
    {kRarWriteError, E_WRITE},
    {kRarCloseError, E_CLOSE},
    {kRarReadError, E_FREAD},
    {kRarBrokenChain, E_BROKENCHAIN},
    {kRarBadPassword, E_INVALIDPASSWORD},
};

// The run this thread has inside the library: its callbacks carry no context, so
// each thread keeps its own and two threads can each run an extraction at once.
thread_local TUnLibrary* activeRar = nullptr;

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

} // namespace

TUnRAR::TUnRAR() : TUnLibrary(kRarVolumeNameSize, kRarCodes) {}

bool TUnRAR::LibraryLoaded() {
    return Rar().Loaded;
}

// The selected entries of one volume, their sizes and dates.
void TUnRAR::ScanVolume(const std::string& volume) {
    TRarOpenRecord open{volume.c_str(), kRarOpenList, 0, nullptr, 0};
    TRarHandle handle = Rar().Open(&open);
    if (!handle) return;
    THandleGuard guard(handle, Rar().Close);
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
    if (!handle) RaiseResult(static_cast<int>(open.OpenResult), E_FOPEN);
    Rar().SetProcessDataProc(handle, DataProc);
    Rar().SetChangeVolProc(handle, VolumeProc);
    return handle;
}

// Opens the archive again and reads up to the same header: a rejected password
// has consumed the entry's data.
void TUnRAR::ReopenAt(TRarHandle& handle, int headerIndex, TRarHeaderRecord& header) {
    Rar().Close(handle);
    handle = nullptr;
    VolumeNumber = FirstVolumeNumber();
    EntryInfo.VolumeName.clear();
    handle = OpenArchive();
    for (int i = 1; i <= headerIndex; ++i) {
        const int result = Rar().ReadHeader(handle, &header);
        RethrowPending();
        if (result != kRarSuccess) RaiseResult(result, E_BADHEADER);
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
    StartData(header.UnpackedSize);
    WriteEntry(stored, DosAttributes(header), header.FileTime, [&] {
        const std::string folder = std::filesystem::path(OutputName).parent_path().string();
        result = ProcessData([&] {
            return Rar().ProcessFile(handle, operation, folder.c_str(), OutputName.c_str());
        });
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

void TUnRAR::ExtractEntries() {
    if (!Rar().Loaded) RaiseError(E_UNRARNOTFOUND);
    TActiveRun active(activeRar, this);
    StartRun();

    TRarHandle handle = OpenArchive();
    THandleGuard guard(handle, Rar().Close);
    const bool onlyOne = SinglePlainName();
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
            // A rejected password has consumed the entry's data: the archive is
            // read again up to it.
            const auto attempt = [&](bool again) {
                if (again) ReopenAt(handle, index, header);
                Rar().SetPassword(handle, Password.c_str());
                return ExtractEntry(handle, header, name, false) == kRarSuccess
                           ? TAttempt::Passed
                           : TAttempt::Rejected;
            };
            if (!PasswordStep(name, attempt)) {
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
    RaiseResult(result, E_BADHEADER);
}

std::unique_ptr<TUnBase> MakeRarExtractor() {
    return std::make_unique<TUnRAR>();
}

} // namespace vro
