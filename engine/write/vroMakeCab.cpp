/*
 * Writes cabinets by driving the FCI entry points bound once from cabinet.so; if any of them is
 * missing, failing placeholders stand in. TCabInterface owns the FCI context and gives the library
 * its file callbacks. Handles that name the first cabinet go through WriteBlock into the driver's
 * output, and every other handle goes to Handler. An exception thrown inside a callback cannot
 * cross the library, so it is parked in pendingError_ and rethrown by RaiseCabinetError once the
 * library call has failed. TMakeCAB creates the context around the driver's run and adds each file
 * through AddToCabinet, which calls back into OpenSourceInfo and then SourceRead while the library
 * reads the source.
 */
#include "engine/write/vroMakeCab.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/base/vroHelpers.h"
#include "engine/base/vroLibraryBinding.h"
#include "engine/codecs/vroCrc.h"
#include "engine/formats/vroCabinet.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"

namespace vro {

namespace fs = std::filesystem;

namespace {

// The handle of the first cabinet: its bytes go into the driver's output.
constexpr TFciHandle kCabinetOutput = 1;
// What the read and write callbacks return to the library for a failed transfer.
constexpr uint32_t kFailed = UINT32_MAX;
// The DOS attributes a cabinet keeps: read-only, hidden, system, archive.
constexpr uint32_t kCabFileAttributes = 0x27;
// Folders start afresh past this many compressed bytes, so that reading one
// file near the end of a large cabinet does not decode everything before it.
constexpr uint32_t kFolderThreshold = 900000;
// Ranges for the setters' clamps; the defaults sit at the top of each range.
constexpr int32_t kMinLzxWindow = 15, kMaxLzxWindow = 21;
constexpr int32_t kMinQuantumLevel = 1, kMaxQuantumLevel = 7;
constexpr int32_t kMinQuantumMemory = 10, kMaxQuantumMemory = 21;

// Placeholders bound in place of a missing library: every call fails.
TFciContext NoCreate(TFciError*, const TFciCallbacks*, const TFciCabParameters*) {
    // A null context makes CreateContext raise the cabinet error, so nothing is written without
    // the library.
    return nullptr;
}
int32_t NoAddFile(TFciContext, const char*, const char*, int32_t, TFciGetNextCabinetFn,
                  TFciStatusFn, TFciGetOpenInfoFn, uint16_t) {
    return 0;
}
int32_t NoFlushCabinet(TFciContext, int32_t, TFciGetNextCabinetFn, TFciStatusFn) {
    return 0;
}
int32_t NoFlushFolder(TFciContext, TFciGetNextCabinetFn, TFciStatusFn) {
    return 0;
}
int32_t NoDestroy(TFciContext) {
    return 0;
}

// The library's FCI entry points; the placeholders until all of them are found.
struct TFciEntryPoints {
    TFciCreateFn Create = NoCreate;
    TFciAddFileFn AddFile = NoAddFile;
    TFciFlushCabinetFn FlushCabinet = NoFlushCabinet;
    TFciFlushFolderFn FlushFolder = NoFlushFolder;
    TFciDestroyFn Destroy = NoDestroy;
};

bool BindFci(const platform::TSharedLibrary& library, TFciEntryPoints& found) {
    // The && chain stops at the first name not found and returns false.
    return library.Bind("FCICreate", found.Create) && library.Bind("FCIAddFile", found.AddFile) &&
           library.Bind("FCIFlushCabinet", found.FlushCabinet) &&
           library.Bind("FCIFlushFolder", found.FlushFolder) &&
           library.Bind("FCIDestroy", found.Destroy);
}

const TLibraryBinding<TFciEntryPoints>& FciLibrary() {
    // A function-local static, so the library is loaded on the first call only.
    static const TLibraryBinding<TFciEntryPoints> library("cabinet.so", BindFci);
    return library;
}

// Copies text into a parameter record's name field; false when it does not fit.
bool PutName(char (&field)[kFciMaxPath], const std::string& text) {
    // The terminating zero needs a byte of its own, so a field of N chars takes names of at most
    // N-1 chars.
    if (text.size() >= kFciMaxPath) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// Folder (with its trailing "/") and file name of a host path.
bool PutPath(TFciCabParameters& p, const std::string& path) {
    const fs::path host(path);
    std::string folder = host.parent_path().string();
    // CreateContext joins folder and name directly, so the folder needs its slash: "out/a.cab"
    // gives "out/" and "a.cab"; "a.cab" leaves the folder empty.
    if (!folder.empty() && !folder.ends_with('/')) folder += '/';
    return PutName(p.CabinetPath, folder) && PutName(p.CabinetName, host.filename().string());
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// The name a cabinet stores: OEM where it can say it exactly, else UTF-8 with
// the entry's UTF-8 attribute set, so that no name is lost to the code page.
std::string CabinetName(const std::string& storedName, uint16_t& attributes) {
    const std::string oem = ToArchiveName(storedName);
    // The OEM form is kept when converting it back gives the same name, that is, when the code
    // page lost nothing.
    if (IsAscii(storedName) || FromArchiveName(oem) == storedName) return oem;
    attributes |= kCabNameIsUtf8;
    return ToBackslashes(storedName);
}

} // namespace

// ---------------------------------------------------------------------------
// The library side

TCabInterface::~TCabInterface() {
    DestroyContext();
}

bool TCabInterface::LibraryLoaded() {
    return FciLibrary().Loaded;
}

TFciCallbacks TCabInterface::Callbacks(TCabInterface* self) {
    // The lambdas capture nothing, so they convert to plain function pointers; Context carries
    // this to each of them.
    TFciCallbacks cb{};
    cb.Context = self;
    cb.Alloc = [](void*, uint32_t size) { return std::malloc(size); };
    cb.Free = [](void*, void* block) { std::free(block); };
    cb.Open = [](void* c, const char* path, int32_t flags, int32_t) {
        return static_cast<TCabInterface*>(c)->OpenFile(path, flags);
    };
    cb.Read = [](void* c, TFciHandle h, void* buffer, uint32_t count) {
        return static_cast<TCabInterface*>(c)->ReadFile(h, buffer, count);
    };
    cb.Write = [](void* c, TFciHandle h, const void* buffer, uint32_t count) {
        return static_cast<TCabInterface*>(c)->WriteFile(h, buffer, count);
    };
    cb.Close = [](void* c, TFciHandle h) -> int32_t {
        auto* self = static_cast<TCabInterface*>(c);
        // The output belongs to the driver, so its handle is never closed here.
        if (h == kCabinetOutput) return 0; // the driver closes its output
        // Clearing SourceHandle stops ReadFile from feeding SourceRead once the source is closed.
        if (h == self->SourceHandle) self->SourceHandle = -1;
        return self->Handler.Close(h) ? 0 : -1;
    };
    cb.Seek = [](void* c, TFciHandle h, int32_t offset, int32_t origin) -> int32_t {
        auto* self = static_cast<TCabInterface*>(c);
        int64_t at = -1;
        if (h == kCabinetOutput) {
            const auto from = origin == fciSeekBegin     ? platform::SeekOrigin::Begin
                              : origin == fciSeekCurrent ? platform::SeekOrigin::Current
                                                         : platform::SeekOrigin::End;
            at = self->Out().Seek(offset, from);
        } else {
            at = self->Handler.Seek(h, offset, origin);
        }
        // The callback returns int32_t, so a position past INT32_MAX is reported as failure.
        return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
    };
    cb.Delete = [](void*, const char* path) -> int32_t {
        std::error_code ec;
        // With an error_code, fs::remove does not throw; false (nothing removed or an error)
        // becomes -1.
        return fs::remove(path, ec) ? 0 : -1;
    };
    // A new empty file in the temporary folder, named after the program.
    cb.GetTempFile = [](void*, char* name, int32_t size) -> int32_t {
        std::string pattern = platform::TempDirectory() + "/" +
                              std::string(program_invocation_short_name).substr(0, 3) + "XXXXXX";
        // mkstemp replaces the six Xs and creates the file, so the name cannot be taken by another
        // file.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return 0;
        ::close(fd);
        // A name that does not fit the library's buffer, terminator included, is removed again and
        // the call fails.
        if (pattern.size() >= static_cast<size_t>(size)) {
            ::unlink(pattern.c_str());
            return 0;
        }
        std::memcpy(name, pattern.c_str(), pattern.size() + 1);
        return 1;
    };
    cb.FilePlaced = [](void*, const TFciCabParameters*, const char*, int32_t, int32_t) {
        return 0;
    };
    return cb;
}

TFciHandle TCabInterface::OpenFile(const std::string& path, int32_t flags) {
    // Only the first cabinet's path maps to the output handle; later cabinets of a set are opened
    // as real files through Handler.
    if (path == cabinetPath_) return kCabinetOutput;
    try {
        return Handler.Open(path, flags);
    } catch (...) {
        // Exceptions must not unwind through the library, so any failure to open becomes -1.
        return -1;
    }
}

uint32_t TCabInterface::ReadFile(TFciHandle h, void* buffer, uint32_t count) {
    const int64_t n = Handler.Read(h, buffer, count);
    if (n < 0) return kFailed;
    // Only the current source's bytes reach SourceRead, for CRC and progress; reads of the
    // library's own files skip it.
    if (h == SourceHandle) {
        try {
            SourceRead(buffer, n);
        } catch (...) {
            // A user abort raised in SourceRead lands here; failing the read makes the library
            // return, and RaiseCabinetError rethrows it.
            pendingError_ = std::current_exception();
            return kFailed;
        }
    }
    return static_cast<uint32_t>(n);
}

uint32_t TCabInterface::WriteFile(TFciHandle h, const void* buffer, uint32_t count) {
    if (h != kCabinetOutput) {
        const int64_t n = Handler.Write(h, buffer, count);
        return n < 0 ? kFailed : static_cast<uint32_t>(n);
    }
    try {
        // WriteBlock changes the bytes only when asked to encipher them.
        WriteBlock(&Out(), nullptr, false, count, crcNone, false,
                   static_cast<uint8_t*>(const_cast<void*>(buffer)));
    } catch (...) {
        pendingError_ = std::current_exception();
        return kFailed;
    }
    return count;
}

void TCabInterface::CreateContext(const TFciCabParameters& parameters) {
    // A context left from an earlier run is freed first.
    DestroyContext();
    cabinetPath_ = std::string(parameters.CabinetPath) + parameters.CabinetName;
    const TFciCallbacks cb = Callbacks(this);
    // On failure the library fills error_, which RaiseCabinetError reads.
    fci_ = FciLibrary().Create(&error_, &cb, &parameters);
    if (!fci_) RaiseCabinetError(ArchiveFile());
}

void TCabInterface::DestroyContext() {
    if (fci_) FciLibrary().Destroy(fci_);
    fci_ = nullptr;
    // Closes any handle the library left open, for example after a failed add.
    Handler.CloseAll();
    SourceHandle = -1;
}

bool TCabInterface::AddToCabinet(const std::string& source, const std::string& storedName,
                                 uint16_t compression) {
    // Cleared so that an exception left from an earlier file is not rethrown for this one.
    pendingError_ = nullptr;
    const TFciGetNextCabinetFn getNext = [](void* c, TFciCabParameters* p, uint32_t size) {
        auto* self = static_cast<TCabInterface*>(c);
        try {
            return self->NextCabinet(*p, size) ? 1 : 0;
        } catch (...) {
            self->pendingError_ = std::current_exception();
            return 0;
        }
    };
    const TFciStatusFn status = [](void* c, TFciStatusType, uint32_t, uint32_t) {
        platform::ProcessMessages();
        // Returning -1 aborts the add; RaiseCabinetError maps it to E_USERABORT while Cancel()
        // still holds.
        return static_cast<TCabInterface*>(c)->Cancel() ? -1 : 0;
    };
    const TFciGetOpenInfoFn openInfo = [](void* c, const char* path, uint16_t* date, uint16_t* time,
                                          uint16_t* attributes, int32_t* error) {
        auto* self = static_cast<TCabInterface*>(c);
        try {
            // Recording the handle here is what lets ReadFile tell the source's reads from the
            // library's own.
            self->SourceHandle = self->OpenSourceInfo(path, *date, *time, *attributes);
        } catch (...) {
            self->pendingError_ = std::current_exception();
            self->SourceHandle = -1;
        }
        if (self->SourceHandle == -1) *error = errno;
        return self->SourceHandle;
    };
    return FciLibrary().AddFile(fci_, source.c_str(), storedName.c_str(), 0, getNext, status,
                                openInfo, compression) != 0;
}

bool TCabInterface::FlushCabinet() {
    pendingError_ = nullptr;
    return FciLibrary().FlushCabinet(fci_, 0, nullptr, nullptr) != 0;
}

void TCabInterface::RaiseCabinetError(const std::string& source) {
    // A parked exception is the real cause, so it wins over the error record; std::exchange also
    // clears it.
    if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
    if (error_.Oper == fciErrUserAbort && Cancel()) RaiseError(E_USERABORT);
    if (error_.Oper == fciErrOpenSource) RaiseError(E_FOPEN, source);
    if (error_.Oper == fciErrReadSource) RaiseError(E_FREAD, source);
    // Other errors are reported first, then thrown as ECabinetError, which the driver does not
    // treat as a skipped file.
    const ECabinetError e(error_.Oper, error_.Type);
    ReportError(0, ArchiveFile(), e.what());
    throw e;
}

// ---------------------------------------------------------------------------
// The writer

TMakeCAB::TMakeCAB()
    : TCabInterface(atCab, ".cab", {cmStore, cmMsZip, cmLzx, cmQuantum}, cmMsZip) {}

void TMakeCAB::SetLzxLevel(int32_t value) {
    // For example, SetLzxLevel(30) stores 21 and SetLzxLevel(10) stores 15.
    lzxLevel_ = std::clamp(value, kMinLzxWindow, kMaxLzxWindow);
}

void TMakeCAB::SetQuantumLevel(int32_t value) {
    quantumLevel_ = std::clamp(value, kMinQuantumLevel, kMaxQuantumLevel);
}

void TMakeCAB::SetQuantumMemory(int32_t value) {
    quantumMemory_ = std::clamp(value, kMinQuantumMemory, kMaxQuantumMemory);
}

uint16_t TMakeCAB::CompressionWord() const {
    switch (CompressMethod()) {
    case cmStore: return fciCompressNone;
    // The window bits are shifted into the word beside the method: lzxLevel_ 21 gives
    // fciCompressLzx | 21 << kFciWindowShift.
    case cmLzx: return static_cast<uint16_t>(fciCompressLzx | lzxLevel_ << kFciWindowShift);
    // Asked for as Quantum, never written as another method under that label:
    // the library refuses what it has no compressor for, and nothing is written.
    case cmQuantum:
        return static_cast<uint16_t>(fciCompressQuantum | quantumLevel_ << kFciLevelShift |
                                     quantumMemory_ << kFciWindowShift);
    default: return fciCompressMsZip;
    }
}

void TMakeCAB::SetMethodName() {
    switch (CompressMethod()) {
    // The comma operator sets both fields in one statement.
    case cmStore: EntryInfo.MethodName = "Stored", EntryInfo.MethodCode = 0; break;
    case cmLzx: EntryInfo.MethodName = "Lzx", EntryInfo.MethodCode = 2; break;
    case cmQuantum:
        EntryInfo.MethodName = "Quantum", EntryInfo.MethodCode = static_cast<int16_t>(QuantumType);
        break;
    default: EntryInfo.MethodName = "MsZIP", EntryInfo.MethodCode = 1; break;
    }
}

TFciCabParameters TMakeCAB::Parameters() const {
    TFciCabParameters p{};
    p.MaxCabinetSize = MaxCabinetSize;
    p.FolderThreshold = kFolderThreshold;
    p.FailOnIncompressible = FailOnIncompressible;
    return p;
}

void TMakeCAB::DoCompress() {
    if (!LibraryLoaded()) RaiseError(E_CABINETNOTFOUND, ArchiveFile());
    TFciCabParameters p = Parameters();
    // A path whose folder or name does not fit the record's fields is refused before a context
    // exists.
    if (!PutPath(p, ArchiveFile())) RaiseError(E_INVALIDFILENAME, ArchiveFile());
    CreateContext(p);
    // The context is destroyed whether the run ends normally or by an exception.
    try {
        TCompBase::DoCompress();
    } catch (...) {
        DestroyContext();
        throw;
    }
    DestroyContext();
}

bool TMakeCAB::CompressFile(THeadObject& head) {
    std::string fn = head.StoredName;
    if (!BeginEntry(fn, FileNum)) return false;
    // BeginEntry may change the name, so the stored name follows it.
    head.StoredName = fn;
    SetMethodName();
    // These are reset before AddToCabinet because the callbacks update them during the add.
    sourceSize_ = head.Size;
    sourceDone_ = 0;
    CrcRegister = 0xFFFFFFFF;
    uint16_t nameAttributes = 0;
    const std::string stored = CabinetName(fn, nameAttributes);
    // OpenSourceInfo reads this flag when the library asks for the entry's attributes.
    nameUtf8_ = nameAttributes != 0; // GetOpenInfo gives the entry's attributes

    if (!AddToCabinet(head.Path, stored, CompressionWord())) {
        if (OnEnd) OnEnd(*this, head.Path, false);
        RaiseCabinetError(head.Path);
    }
    if (OnRead) {
        EntryInfo.FileName = fn;
        // The CRC is computed over the bytes SourceRead saw, then inverted, as CRC-32 requires.
        EntryInfo.CRC = ~CrcRegister;
        OnRead(*this, 0, 0);
    }
    if (OnEnd) OnEnd(*this, head.Path, true);
    return true;
}

void TMakeCAB::FinishArchive() {
    if (!FlushCabinet()) RaiseCabinetError(ArchiveFile());
}

TFciHandle TMakeCAB::OpenSourceInfo(const std::string& path, uint16_t& date, uint16_t& time,
                                    uint16_t& attributes) {
    const uint32_t attr = platform::FileAttributes(path);
    // Any failure returns -1; the library then records an open-source error, which
    // RaiseCabinetError turns into E_FOPEN.
    if (attr == platform::kNoAttributes) return -1;
    uint32_t dos = 0;
    if (!platform::FileDosDateTime(path, dos)) return -1;
    const TFciHandle h = Handler.Open(path, fciOpenBinary | fciOpenReadOnly);
    if (h == -1) return -1;
    dos = EntryDate(dos);
    // A DOS date-time keeps the date in the high 16 bits and the time in the low 16: 0x5A2B6C00
    // gives date 0x5A2B and time 0x6C00.
    date = static_cast<uint16_t>(dos >> 16);
    time = static_cast<uint16_t>(dos);
    attributes =
        static_cast<uint16_t>((attr & kCabFileAttributes) | (nameUtf8_ ? kCabNameIsUtf8 : 0));
    if (OnRead) {
        // The packed size is not known until the library finishes, so the original size and a zero
        // ratio stand for it here.
        EntryInfo.PackedSize = EntryInfo.UnpackedSize = sourceSize_;
        EntryInfo.DateTime = DosToDateTime(dos);
        EntryInfo.ExternalAttr = attr;
        EntryInfo.Ratio = 0;
        EntryInfo.Encrypted = false;
        EntryInfo.VolumeName = ArchiveFile();
    }
    return h;
}

void TMakeCAB::SourceRead(const void* data, int64_t count) {
    CrcRegister = Crc32Update(CrcRegister, data, static_cast<size_t>(count));
    sourceDone_ += count;
    FileProgress(sourceDone_, sourceSize_);
    // Raised inside the read callback; ReadFile parks it and fails the read.
    if (Cancel()) RaiseError(E_USERABORT);
}

bool TMakeCAB::NextCabinet(TFciCabParameters& parameters, uint32_t previousSize) {
    // Preset true, so without a handler the library gets no next cabinet and the add fails.
    bool abort = true;
    std::string name;
    if (OnGetNextCabinet)
        OnGetNextCabinet(*this, parameters, name, static_cast<int32_t>(previousSize), abort);
    // A name too long for the record's fields also ends the set.
    return !abort && PutPath(parameters, name);
}

} // namespace vro
