// The decompression side (FDI) of cabinet.so, over libmspack's cabinet
// decompressor (stored, MSZIP, LZX and Quantum folders). libmspack reads and
// writes through an mspack_system of our own that forwards every call to the
// caller's callbacks, so the caller decides what each name means and owns every
// handle.
//
// libmspack sees a cabinet as a whole; the FDI protocol walks it file by file.
// We therefore read each cabinet's file entries ourselves as well (to learn which
// ones are continued from or into a neighbouring cabinet, something libmspack
// keeps to itself) and pair them with libmspack's file list in stored order. A
// file that runs on into the next cabinet makes us ask the caller for that
// cabinet (fdintNextCabinet), check that it is the set's next member, and append
// it to libmspack's view; the file's remainder in that cabinet is reported there
// as a partial file when the caller copies it later.
#include <mspack.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/formats/vroCabinet.h"
#include "engine/libapi/vroFdiApi.h"

namespace {

struct TFdi;

// Reads one of the caller's handles through a buffer. A cabinet of many small
// files is read in short pieces (a file entry, a name, a data block's header),
// and each would otherwise cost the caller a seek and a read.
class TBufferedInput {
public:
    static constexpr int64_t kBufferSize = 64 * 1024;

    // Allocates without throwing, since libmspack's C frames may lie between
    // here and any handler: without a buffer every read fails instead.
    TBufferedInput(TFdi& fdi, TFdiHandle handle)
        : fdi_(fdi), handle_(handle), buffer_(new (std::nothrow) uint8_t[kBufferSize]) {}

    // Up to count bytes from the position on; -1 on a read error.
    int64_t Read(void* buffer, int64_t count);
    bool ReadAt(int64_t pos, void* buffer, int64_t count) {
        pos_ = pos;
        return count >= 0 && Read(buffer, count) == count;
    }
    // The new position, or -1 when it would lie before the start.
    int64_t Seek(int64_t offset, int32_t origin);
    int64_t Tell() const { return pos_; }

private:
    bool Refill();

    TFdi& fdi_;
    TFdiHandle handle_;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t filled_ = 0;      // bytes of buffer_ that hold file data
    int64_t bufferStart_ = 0; // file position of buffer_[0]
    int64_t pos_ = 0;
};

// libmspack's view of one of the caller's handles. Output handles belong to the
// caller, which closes them after fdintCloseFileInfo; input handles are ours and
// read through a buffer.
struct TMsFile {
    TFdi* Fdi;
    TFdiHandle Handle;
    bool CallerOwned;
    std::unique_ptr<TBufferedInput> Input;
};

// The context whose call is running on this thread. libmspack hands its
// callbacks copies of our mspack_system, so `self` cannot lead back to the
// context; every entry point that may reach libmspack sets this for its call.
// Initial-exec keeps it in the static TLS block: a dynamic one would dangle in
// the thread's vector after the library is unloaded, which leak checkers walk.
thread_local TFdi* current __attribute__((tls_model("initial-exec"))) = nullptr;

class TCurrentScope {
public:
    explicit TCurrentScope(TFdi* fdi) : saved_(current) { current = fdi; }
    ~TCurrentScope() { current = saved_; }
    TCurrentScope(const TCurrentScope&) = delete;
    TCurrentScope& operator=(const TCurrentScope&) = delete;

private:
    TFdi* saved_;
};

// A cabinet opened for one FDICopy: libmspack's view and our reading of its
// entries. Its path must outlive libmspack's cabinet, which keeps the pointer.
struct TOpenCabinet {
    std::string Folder, Name, Path;
    mscabd_cabinet* Cabinet = nullptr;
    bool Appended = false; // part of the first cabinet's set in libmspack
    vro::TCabinetHeader Header;
    std::vector<vro::TCabinetFile> Files;
    std::vector<mscabd_file*> MsFiles; // libmspack's entry for each of Files
};

using TChain = std::vector<std::unique_ptr<TOpenCabinet>>;

// Methods of a folder's compression word (low 4 bits), and the window sizes
// (bits 8-12, as a power of two) the formats define.
constexpr uint16_t kMethodMask = 0x000F;
constexpr int kStored = 0, kMsZip = 1, kQuantum = 2, kLzx = 3;
constexpr int kMinLzxWindow = 15, kMaxLzxWindow = 21;
constexpr int kMinQuantumWindow = 10, kMaxQuantumWindow = 21;
// How often one fdintNextCabinet may be answered with a cabinet that will not do.
constexpr int kNextCabinetAttempts = 8;
constexpr size_t kAllocHeader = alignof(std::max_align_t);

bool MethodSupported(uint16_t type) {
    const int window = (type >> 8) & 0x1F;
    switch (type & kMethodMask) {
    case kStored:
    case kMsZip: return true;
    case kQuantum: return window >= kMinQuantumWindow && window <= kMaxQuantumWindow;
    case kLzx: return window >= kMinLzxWindow && window <= kMaxLzxWindow;
    default: return false;
    }
}

bool ContinuedFromPrevious(const vro::TCabinetFile& f) {
    return f.Folder == vro::kCabContinuedFromPrevious || f.Folder == vro::kCabContinuedBothWays;
}
bool ContinuedToNext(const vro::TCabinetFile& f) {
    return f.Folder == vro::kCabContinuedToNext || f.Folder == vro::kCabContinuedBothWays;
}

// The compression word of a file's folder: a file continued into the next
// cabinet lies in the last folder, one continued from the previous in the first.
uint16_t FolderType(const vro::TCabinetHeader& h, const vro::TCabinetFile& f) {
    if (h.FolderTypes.empty()) return 0xFFFF;
    if (ContinuedFromPrevious(f)) return h.FolderTypes.front();
    if (f.Folder == vro::kCabContinuedToNext) return h.FolderTypes.back();
    return f.Folder < h.FolderTypes.size() ? h.FolderTypes[f.Folder] : 0xFFFF;
}

// Copies text into a notification buffer of kFdiMaxPath bytes, cut to fit.
void CopyName(char* buffer, const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), (kFdiMaxPath - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

struct TFdi {
    mspack_system Ms{};
    TFdiCallbacks Cb{};
    TFdiError* Error = nullptr;
    mscab_decompressor* Decompressor = nullptr;
    TFdiHandle PendingOutput = -1; // what libmspack's next write-open returns

    bool Fail(int32_t oper, int32_t type = 0) {
        if (Error) *Error = TFdiError{oper, type, 1};
        return false;
    }
    bool FailFromMspack(int32_t fallback) {
        const int err = Decompressor->last_error(Decompressor);
        switch (err) {
        case MSPACK_ERR_OPEN: return Fail(fdiErrCabinetNotFound, err);
        case MSPACK_ERR_SIGNATURE: return Fail(fdiErrNotACabinet, err);
        case MSPACK_ERR_NOMEMORY: return Fail(fdiErrAllocFail, err);
        case MSPACK_ERR_WRITE: return Fail(fdiErrTargetFile, err);
        case MSPACK_ERR_DATAFORMAT:
        case MSPACK_ERR_CHECKSUM:
        case MSPACK_ERR_DECRUNCH:
        case MSPACK_ERR_READ:
        case MSPACK_ERR_SEEK: return Fail(fdiErrCorruptCabinet, err);
        default: return Fail(fallback, err);
        }
    }

    // ---- The caller's file access -------------------------------------------
    TFdiHandle Open(const std::string& path) {
        return Cb.Open(Cb.Context, path.c_str(), fdiOpenBinary | fdiOpenReadOnly, 0);
    }
    int64_t Seek(TFdiHandle h, int64_t offset, int32_t origin) {
        if (offset < INT32_MIN || offset > INT32_MAX) return -1;
        return Cb.Seek(Cb.Context, h, static_cast<int32_t>(offset), origin);
    }
    // Up to count bytes at the handle's position; -1 on a read error.
    int64_t Read(TFdiHandle h, void* buffer, int64_t count) {
        if (count < 0 || count > INT32_MAX) return -1;
        const uint32_t n = Cb.Read(Cb.Context, h, buffer, static_cast<uint32_t>(count));
        return n == UINT32_MAX || n > count ? -1 : static_cast<int64_t>(n);
    }
    static vro::TCabReadAt ReaderOf(TBufferedInput& input) {
        return [&input](int64_t pos, void* buffer, int64_t count) {
            return input.ReadAt(pos, buffer, count);
        };
    }

    // Our reading of the cabinet's header and file entries; false (with the
    // error set) when they do not hold together.
    bool ReadEntries(TOpenCabinet& c) {
        const TFdiHandle h = Open(c.Path);
        if (h == -1) return Fail(fdiErrCabinetNotFound);
        const int64_t size = Seek(h, 0, fdiSeekEnd);
        TBufferedInput input(*this, h);
        const vro::TCabReadAt readAt = ReaderOf(input);
        bool ok = size >= 0 && vro::ReadCabinetHeader(readAt, 0, size, c.Header);
        if (!ok)
            Fail(fdiErrNotACabinet);
        else if (!(ok = vro::ReadCabinetFiles(readAt, c.Header, size, c.Files)))
            Fail(fdiErrCorruptCabinet);
        Cb.Close(Cb.Context, h);
        return ok;
    }

    // Reads folder + name's entries; libmspack's view of it is opened by
    // OpenInMspack, only once a file is to be copied, so a pass that copies
    // nothing (the caller counting what it will extract) reads the entries once.
    std::unique_ptr<TOpenCabinet> OpenCabinet(const std::string& folder, const std::string& name) {
        auto c = std::make_unique<TOpenCabinet>();
        c->Folder = folder;
        c->Name = name;
        c->Path = folder + name;
        if (!ReadEntries(*c)) return nullptr;
        return c;
    }

    // Opens c in libmspack, if not done yet, and pairs its file list with ours.
    bool OpenInMspack(TOpenCabinet& c) {
        if (c.Cabinet) return true;
        c.Cabinet = Decompressor->open(Decompressor, c.Path.c_str());
        if (!c.Cabinet) return FailFromMspack(fdiErrCorruptCabinet);
        mscabd_file* f = c.Cabinet->files;
        for (const vro::TCabinetFile& ours : c.Files) {
            if (!f || ours.Name != f->filename) {
                Close(c);
                return Fail(fdiErrCorruptCabinet);
            }
            c.MsFiles.push_back(f);
            f = f->next;
        }
        return true;
    }

    void Close(TOpenCabinet& c) {
        if (c.Cabinet && !c.Appended) Decompressor->close(Decompressor, c.Cabinet);
        c.Cabinet = nullptr;
    }

    // ---- FDICopy ------------------------------------------------------------
    bool Copy(const std::string& name, const std::string& folder, TFdiNotifyFn notify, void* user) {
        TChain chain;
        std::unique_ptr<TOpenCabinet> first = OpenCabinet(folder, name);
        if (!first) return false;
        chain.push_back(std::move(first));
        bool ok = NotifyCabinetInfo(*chain.front(), notify, user);
        for (size_t i = 0; ok && i < chain.front()->Files.size(); ++i)
            ok = CopyFile(chain, i, notify, user);
        // Closing the first cabinet closes those appended to it.
        Close(*chain.front());
        return ok;
    }

    bool NotifyCabinetInfo(const TOpenCabinet& c, TFdiNotifyFn notify, void* user) {
        char next[kFdiMaxPath], disk[kFdiMaxPath], path[kFdiMaxPath];
        CopyName(next, c.Header.NextCabinet);
        CopyName(disk, c.Header.NextDisk);
        CopyName(path, c.Folder);
        TFdiNotification n{};
        n.Name1 = next, n.Name2 = disk, n.Name3 = path, n.User = user;
        n.SetId = c.Header.SetId, n.CabinetIndex = c.Header.Index;
        return notify(fdintCabinetInfo, &n) != -1 || Fail(fdiErrUserAbort);
    }

    bool CopyFile(TChain& chain, size_t index, TFdiNotifyFn notify, void* user) {
        const TOpenCabinet& c = *chain.front();
        const vro::TCabinetFile& f = c.Files[index];
        std::string name = f.Name;
        TFdiNotification n{};
        n.Name1 = name.data(), n.User = user;
        n.SetId = c.Header.SetId, n.CabinetIndex = c.Header.Index;
        if (ContinuedFromPrevious(f))
            return notify(fdintPartialFile, &n) != -1 || Fail(fdiErrUserAbort);
        if (!MethodSupported(FolderType(c.Header, f))) return Fail(fdiErrBadCompressionType);

        n.Size = static_cast<int32_t>(f.Size);
        n.Date = f.Date, n.Time = f.Time, n.Attributes = f.Attributes, n.FolderIndex = f.Folder;
        const TFdiHandle out = notify(fdintCopyFile, &n);
        if (out == -1) return Fail(fdiErrUserAbort);
        if (out == 0) return true;
        if (!OpenInMspack(*chain.front())) return false;
        if (ContinuedToNext(f) && !FetchRestOf(chain, f, notify, user)) return false;

        PendingOutput = out;
        const int err = Decompressor->extract(Decompressor, c.MsFiles[index], "<output>");
        PendingOutput = -1;
        if (err != MSPACK_ERR_OK) return FailFromMspack(fdiErrDecompressFailed);
        n.Handle = out;
        n.Size = 0; // nothing to run after extraction
        return notify(fdintCloseFileInfo, &n) != -1 || Fail(fdiErrUserAbort);
    }

    // Makes libmspack's view reach every cabinet that holds a part of f, asking
    // for the ones not appended yet.
    bool FetchRestOf(TChain& chain, const vro::TCabinetFile& f, TFdiNotifyFn notify, void* user) {
        const vro::TCabinetFile* part = &f;
        for (size_t k = 0; ContinuedToNext(*part); ++k) {
            if (k + 1 == chain.size() && !AppendNext(chain, notify, user)) return false;
            part = nullptr;
            for (const vro::TCabinetFile& g : chain[k + 1]->Files)
                if (ContinuedFromPrevious(g) && g.Name == f.Name && g.Offset == f.Offset &&
                    g.Size == f.Size)
                    part = &g;
            if (!part) return Fail(fdiErrCorruptCabinet);
        }
        return true;
    }

    // Asks for the next cabinet of the set until the caller gives one that
    // belongs there, then appends it to libmspack's view.
    bool AppendNext(TChain& chain, TFdiNotifyFn notify, void* user) {
        const TOpenCabinet& tail = *chain.back();
        if (tail.Header.NextCabinet.empty()) return Fail(fdiErrCorruptCabinet);
        char next[kFdiMaxPath], disk[kFdiMaxPath], path[kFdiMaxPath];
        CopyName(next, tail.Header.NextCabinet);
        CopyName(disk, tail.Header.NextDisk);
        CopyName(path, tail.Folder);
        int32_t why = fdiErrNone;
        for (int attempt = 0; attempt < kNextCabinetAttempts; ++attempt) {
            TFdiNotification n{};
            n.Name1 = next, n.Name2 = disk, n.Name3 = path, n.User = user, n.Error = why;
            n.SetId = tail.Header.SetId, n.CabinetIndex = tail.Header.Index;
            if (notify(fdintNextCabinet, &n) == -1) return Fail(fdiErrUserAbort);
            next[(kFdiMaxPath - 1)] = path[(kFdiMaxPath - 1)] = '\0';
            std::unique_ptr<TOpenCabinet> c = OpenCabinet(path, next);
            if (c && !OpenInMspack(*c)) c.reset();
            if (!c) {
                why = Error ? Error->Oper : fdiErrCabinetNotFound;
                continue;
            }
            if (c->Header.SetId != tail.Header.SetId || c->Header.Index != tail.Header.Index + 1) {
                Close(*c);
                why = fdiErrWrongCabinet;
                continue;
            }
            const int err = Decompressor->append(Decompressor, chain.back()->Cabinet, c->Cabinet);
            if (err != MSPACK_ERR_OK) {
                Close(*c);
                return Fail(fdiErrCorruptCabinet, err);
            }
            c->Appended = true; // closed with the first cabinet from now on
            chain.push_back(std::move(c));
            return NotifyCabinetInfo(*chain.back(), notify, user);
        }
        return Fail(why == fdiErrNone ? fdiErrWrongCabinet : why);
    }
};

int64_t TBufferedInput::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t at = pos_ - bufferStart_;
        if (at >= 0 && at < filled_) {
            const int64_t n = std::min(count - done, filled_ - at);
            std::memcpy(out + done, buffer_.get() + at, static_cast<size_t>(n));
            done += n;
            pos_ += n;
        } else if (count - done >= kBufferSize) {
            // A large piece goes straight to the caller's memory.
            if (fdi_.Seek(handle_, pos_, fdiSeekBegin) != pos_) return done > 0 ? done : -1;
            const int64_t n = fdi_.Read(handle_, out + done, count - done);
            if (n < 0) return done > 0 ? done : -1;
            done += n;
            pos_ += n;
            return done;
        } else if (!Refill()) {
            return done > 0 ? done : -1;
        } else if (filled_ == 0) {
            break; // the end of the file
        }
    }
    return done;
}

bool TBufferedInput::Refill() {
    bufferStart_ = pos_;
    filled_ = 0;
    if (!buffer_ || fdi_.Seek(handle_, pos_, fdiSeekBegin) != pos_) return false;
    const int64_t n = fdi_.Read(handle_, buffer_.get(), kBufferSize);
    filled_ = std::max<int64_t>(n, 0);
    return n >= 0;
}

int64_t TBufferedInput::Seek(int64_t offset, int32_t origin) {
    int64_t to = offset;
    if (origin == fdiSeekCurrent)
        to = pos_ + offset;
    else if (origin == fdiSeekEnd) {
        const int64_t end = fdi_.Seek(handle_, 0, fdiSeekEnd);
        to = end < 0 ? -1 : end + offset;
    }
    // The caller's handles seek within 32-bit offsets only.
    if (to < 0 || to > INT32_MAX) return -1;
    pos_ = to;
    return pos_;
}

// ---- mspack_system over the caller's callbacks ------------------------------

mspack_file* MsOpen(mspack_system* self, const char* filename, int mode) {
    TFdi* fdi = current;
    if (!fdi) return nullptr;
    if (mode == MSPACK_SYS_OPEN_WRITE) {
        if (fdi->PendingOutput == -1) return nullptr;
        return reinterpret_cast<mspack_file*>(new (std::nothrow)
                                                  TMsFile{fdi, fdi->PendingOutput, true});
    }
    if (mode != MSPACK_SYS_OPEN_READ) return nullptr;
    const TFdiHandle h = fdi->Open(filename);
    if (h == -1) return nullptr;
    auto* file = new (std::nothrow) TMsFile{fdi, h, false, nullptr};
    if (file) file->Input.reset(new (std::nothrow) TBufferedInput(*fdi, h));
    if (!file || !file->Input) {
        delete file;
        fdi->Cb.Close(fdi->Cb.Context, h);
        return nullptr;
    }
    return reinterpret_cast<mspack_file*>(file);
}

TMsFile* FileOf(mspack_file* file) {
    return reinterpret_cast<TMsFile*>(file);
}

void MsClose(mspack_file* file) {
    TMsFile* f = FileOf(file);
    if (!f) return;
    if (!f->CallerOwned) f->Fdi->Cb.Close(f->Fdi->Cb.Context, f->Handle);
    delete f;
}

int MsRead(mspack_file* file, void* buffer, int bytes) {
    TMsFile* f = FileOf(file);
    if (bytes < 0) return -1;
    const int64_t n =
        f->Input ? f->Input->Read(buffer, bytes) : f->Fdi->Read(f->Handle, buffer, bytes);
    return static_cast<int>(n);
}

int MsWrite(mspack_file* file, void* buffer, int bytes) {
    TMsFile* f = FileOf(file);
    if (bytes < 0) return -1;
    const uint32_t n =
        f->Fdi->Cb.Write(f->Fdi->Cb.Context, f->Handle, buffer, static_cast<uint32_t>(bytes));
    return n == UINT32_MAX || n > static_cast<uint32_t>(bytes) ? -1 : static_cast<int>(n);
}

int MsSeek(mspack_file* file, off_t offset, int mode) {
    TMsFile* f = FileOf(file);
    const int32_t origin = mode == MSPACK_SYS_SEEK_START ? fdiSeekBegin
                           : mode == MSPACK_SYS_SEEK_CUR ? fdiSeekCurrent
                                                         : fdiSeekEnd;
    const int64_t at =
        f->Input ? f->Input->Seek(offset, origin) : f->Fdi->Seek(f->Handle, offset, origin);
    return at < 0 ? -1 : 0;
}

off_t MsTell(mspack_file* file) {
    TMsFile* f = FileOf(file);
    return f->Input ? f->Input->Tell() : f->Fdi->Seek(f->Handle, 0, fdiSeekCurrent);
}

// libmspack's warnings about damaged cabinets; the error codes carry what matters.
void MsMessage(mspack_file*, const char*, ...) {}

// Blocks carry their context in front of them, since libmspack frees without one.
void* MsAlloc(mspack_system* self, size_t bytes) {
    TFdi* fdi = current;
    if (!fdi) return nullptr;
    if (bytes > UINT32_MAX - kAllocHeader) return nullptr;
    auto* block = static_cast<uint8_t*>(
        fdi->Cb.Alloc(fdi->Cb.Context, static_cast<uint32_t>(bytes + kAllocHeader)));
    if (!block) return nullptr;
    std::memcpy(block, &fdi, sizeof fdi);
    return block + kAllocHeader;
}

void MsFree(void* p) {
    if (!p) return;
    uint8_t* block = static_cast<uint8_t*>(p) - kAllocHeader;
    TFdi* fdi;
    std::memcpy(&fdi, block, sizeof fdi);
    fdi->Cb.Free(fdi->Cb.Context, block);
}

void MsCopy(void* src, void* dest, size_t bytes) {
    std::memmove(dest, src, bytes);
}

} // namespace

#define FDI_EXPORT extern "C" __attribute__((visibility("default")))

FDI_EXPORT TFdiContext FDICreate(const TFdiCallbacks* callbacks, int32_t, TFdiError* error) {
    if (error) *error = TFdiError{};
    if (!callbacks || !callbacks->Alloc || !callbacks->Free || !callbacks->Open ||
        !callbacks->Read || !callbacks->Write || !callbacks->Close || !callbacks->Seek) {
        if (error) *error = TFdiError{fdiErrAllocFail, 0, 1};
        return nullptr;
    }
    auto* fdi = new (std::nothrow) TFdi;
    if (!fdi) {
        if (error) *error = TFdiError{fdiErrAllocFail, 0, 1};
        return nullptr;
    }
    fdi->Cb = *callbacks;
    fdi->Error = error;
    fdi->Ms = mspack_system{MsOpen,    MsClose, MsRead, MsWrite, MsSeek, MsTell,
                            MsMessage, MsAlloc, MsFree, MsCopy,  nullptr};
    const TCurrentScope scope(fdi);
    fdi->Decompressor = mspack_create_cab_decompressor(&fdi->Ms);
    if (!fdi->Decompressor) {
        delete fdi;
        if (error) *error = TFdiError{fdiErrAllocFail, 0, 1};
        return nullptr;
    }
    return fdi;
}

FDI_EXPORT int32_t FDIIsCabinet(TFdiContext context, TFdiHandle file, TFdiCabinetInfo* info) {
    auto* fdi = static_cast<TFdi*>(context);
    if (!fdi) return 0;
    const int64_t start = fdi->Seek(file, 0, fdiSeekCurrent);
    const int64_t size = fdi->Seek(file, 0, fdiSeekEnd);
    vro::TCabinetHeader h;
    TBufferedInput input(*fdi, file);
    const bool ok =
        start >= 0 && size >= 0 && vro::ReadCabinetHeader(TFdi::ReaderOf(input), start, size, h);
    fdi->Seek(file, start, fdiSeekBegin);
    if (!ok) return fdi->Fail(fdiErrNotACabinet);
    if (info)
        *info = TFdiCabinetInfo{static_cast<int32_t>(h.Size),
                                static_cast<uint16_t>(h.FolderTypes.size()),
                                h.FileCount,
                                h.SetId,
                                h.Index,
                                (h.Flags & vro::kCabHasReserve) != 0,
                                (h.Flags & vro::kCabHasPrevious) != 0,
                                (h.Flags & vro::kCabHasNext) != 0};
    return 1;
}

FDI_EXPORT int32_t FDICopy(TFdiContext context, const char* cabinetName, const char* cabinetPath,
                           int32_t, TFdiNotifyFn notify, void* user) {
    auto* fdi = static_cast<TFdi*>(context);
    if (!fdi || !cabinetName || !notify) return 0;
    if (fdi->Error) *fdi->Error = TFdiError{};
    const TCurrentScope scope(fdi);
    try {
        return fdi->Copy(cabinetName, cabinetPath ? cabinetPath : "", notify, user);
    } catch (const std::bad_alloc&) {
        return fdi->Fail(fdiErrAllocFail);
    }
}

FDI_EXPORT int32_t FDIDestroy(TFdiContext context) {
    auto* fdi = static_cast<TFdi*>(context);
    if (!fdi) return 0;
    {
        const TCurrentScope scope(fdi);
        mspack_destroy_cab_decompressor(fdi->Decompressor);
    }
    delete fdi;
    return 1;
}
