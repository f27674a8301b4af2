// The compression side (FCI) of cabinet.so: files go into folders, folders into
// cabinets, cabinets into a set.
//
// Each added file is read through the caller's callbacks and appended to the
// current folder's data, which is cut into blocks of 32 KiB and compressed as
// the folder's compression word says (FciCodecs.h). The compressed blocks are
// spooled to a temporary file of the caller's naming, since a cabinet's header
// must name every file before the first data block and the data may be far
// larger than memory; flushing the cabinet writes the header with its folder and
// file entries (FciFormat.h) and then copies the spool behind it.
//
// A new folder starts when the compression word changes, when the caller asks,
// or once the folder's compressed data passed the folder threshold. A set grows
// a cabinet at a time: when the caller asks at a flush, or before a file whose
// worst-case size would carry the cabinet past its limit. Files are never split
// between cabinets, so a file that alone exceeds the limit is refused.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/libapi/vroFciApi.h"
#include "extlibs/cabinet/FciCodecs.h"
#include "extlibs/cabinet/FciFormat.h"

namespace {

using namespace cabinet;

constexpr uint16_t kExecuteAttribute = 0x40; // run after extraction
constexpr uint32_t kCopyPiece = 32768;
constexpr uint32_t kFailed = UINT32_MAX;
// What a block may add to its input's size: the data block header and the
// worst a compressor's own framing costs (stored deflate blocks, LZX trees).
constexpr uint64_t kBlockOverhead = kCabDataHeaderSize + (kCabMaxBlockPayload - kCabBlockSize);
// What a file may add to the header: its entry with the longest name, and the
// entry of a folder it may open.
constexpr uint64_t kEntriesWorstCase = 16 + kFciMaxPath + 8;

struct TFci {
    TFciCallbacks Cb{};
    TFciCabParameters Params{};
    TFciError* Error = nullptr;

    // The cabinet being built: its entries, and its data blocks in the spool.
    TCabinetLayout Layout;
    size_t FileEntryBytes = 0; // of Layout.Files, kept as they are added
    std::string SpoolName;
    TFciHandle Spool = -1;

    // The folder being filled, when one is open.
    std::unique_ptr<TBlockCompressor> Compressor;
    uint16_t Compression = 0;
    std::vector<uint8_t> Pending; // its bytes not yet in a block
    uint64_t FolderBytes = 0;     // its uncompressed bytes so far
    uint64_t FolderPacked = 0;    // its compressed bytes so far
    std::vector<uint8_t> Payload; // scratch for one block

    bool Fail(int32_t oper, int32_t type = 0) {
        if (Error) *Error = TFciError{oper, type, 1};
        return false;
    }

    // ---- Spool --------------------------------------------------------------
    bool OpenSpool() {
        if (Spool != -1) return true;
        char name[kFciMaxPath] = {};
        if (!Cb.GetTempFile(Cb.Context, name, static_cast<int32_t>(sizeof name)))
            return Fail(fciErrTempFile);
        name[sizeof name - 1] = '\0';
        Spool = Cb.Open(Cb.Context, name,
                        fciOpenCreate | fciOpenTruncate | fciOpenReadWrite | fciOpenBinary, 0);
        if (Spool == -1) return Fail(fciErrTempFile);
        SpoolName = name;
        return true;
    }

    bool Write(TFciHandle h, const void* data, size_t size) {
        return Cb.Write(Cb.Context, h, data, static_cast<uint32_t>(size)) == size;
    }

    void DropSpool() {
        if (Spool == -1) return;
        Cb.Close(Cb.Context, Spool);
        Cb.Delete(Cb.Context, SpoolName.c_str());
        Spool = -1;
        SpoolName.clear();
    }

    // ---- Folders ------------------------------------------------------------
    bool FolderOpen() const { return Compressor != nullptr; }

    bool OpenFolder(uint16_t compression) {
        if (Layout.Folders.size() >= kCabMaxCount) return Fail(fciErrFormatLimit);
        Compressor = MakeBlockCompressor(compression);
        if (!Compressor) return Fail(fciErrBadCompressionType);
        Compression = compression;
        FolderBytes = FolderPacked = 0;
        Layout.Folders.push_back(TFolderEntry{Layout.DataSize, 0, compression});
        return true;
    }

    // Compresses the pending bytes into one data block of the open folder.
    bool EmitBlock(TFciStatusFn status) {
        TFolderEntry& folder = Layout.Folders.back();
        if (folder.BlockCount >= kCabMaxCount) return Fail(fciErrFormatLimit);
        Payload.clear();
        if (!Compressor->Compress(Pending, Payload)) return Fail(fciErrCompressFailed);
        if (Payload.size() > kCabMaxBlockPayload) return Fail(fciErrCompressFailed);
        if (!OpenSpool()) return false;
        const std::vector<uint8_t> header =
            DataBlockHeader(Payload, static_cast<uint32_t>(Pending.size()));
        if (!Write(Spool, header.data(), header.size()) ||
            !Write(Spool, Payload.data(), Payload.size()))
            return Fail(fciErrTempFile);
        const uint64_t packed = header.size() + Payload.size();
        Layout.DataSize += packed;
        FolderPacked += packed;
        ++folder.BlockCount;
        const uint32_t raw = static_cast<uint32_t>(Pending.size());
        Pending.clear();
        if (status && status(Cb.Context, fciStatusFile, static_cast<uint32_t>(packed), raw) == -1)
            return Fail(fciErrUserAbort);
        return true;
    }

    bool FlushFolder(TFciStatusFn status) {
        if (!FolderOpen()) return true;
        if (!Pending.empty() && !EmitBlock(status)) return false;
        Compressor.reset();
        if (status && status(Cb.Context, fciStatusFolder, static_cast<uint32_t>(FolderPacked),
                             static_cast<uint32_t>(FolderBytes)) == -1)
            return Fail(fciErrUserAbort);
        return true;
    }

    // ---- Files --------------------------------------------------------------
    bool AddFile(const char* source, const char* stored, bool execute, TFciGetNextCabinetFn getNext,
                 TFciStatusFn status, TFciGetOpenInfoFn getOpenInfo, uint16_t compression) {
        if (std::strlen(stored) >= kFciMaxPath) return Fail(fciErrFormatLimit);
        uint16_t date = 0, time = 0, attributes = 0;
        int32_t error = 0;
        const TFciHandle h = getOpenInfo(Cb.Context, source, &date, &time, &attributes, &error);
        if (h == -1) return Fail(fciErrOpenSource, error);
        const int32_t end = Cb.Seek(Cb.Context, h, 0, fciSeekEnd);
        bool ok;
        if (end < 0 || Cb.Seek(Cb.Context, h, 0, fciSeekBegin) != 0)
            ok = Fail(fciErrReadSource);
        else
            ok = MakeRoomFor(static_cast<uint32_t>(end), getNext, status) &&
                 StartFileIn(compression, status) &&
                 CopyIn(h, stored, execute, date, time, attributes, status);
        Cb.Close(Cb.Context, h);
        return ok;
    }

    bool StartFileIn(uint16_t compression, TFciStatusFn status) {
        if (Layout.Files.size() >= kCabMaxCount) return Fail(fciErrFormatLimit);
        if (FolderOpen() && (compression != Compression || FolderPacked >= Params.FolderThreshold))
            if (!FlushFolder(status)) return false;
        return FolderOpen() || OpenFolder(compression);
    }

    // Reads the source into the open folder and enters it. A read that fails
    // leaves its bytes in the folder without an entry, which readers never see.
    bool CopyIn(TFciHandle h, const char* stored, bool execute, uint16_t date, uint16_t time,
                uint16_t attributes, TFciStatusFn status) {
        TFileEntry file;
        file.Name = stored;
        file.FolderOffset = static_cast<uint32_t>(FolderBytes);
        file.Folder = static_cast<uint16_t>(Layout.Folders.size() - 1);
        file.Date = date, file.Time = time;
        file.Attributes = static_cast<uint16_t>(attributes | (execute ? kExecuteAttribute : 0));
        uint64_t size = 0;
        for (;;) {
            const size_t at = Pending.size();
            Pending.resize(kCabBlockSize);
            const uint32_t got = Cb.Read(Cb.Context, h, Pending.data() + at,
                                         static_cast<uint32_t>(kCabBlockSize - at));
            if (got == kFailed || got > kCabBlockSize - at) {
                Pending.resize(at);
                return Fail(fciErrReadSource);
            }
            Pending.resize(at + got);
            if (got == 0) break;
            size += got;
            FolderBytes += got;
            if (FolderBytes > kCabMaxFolderBytes) return Fail(fciErrFormatLimit);
            if (Pending.size() == kCabBlockSize && !EmitBlock(status)) return false;
        }
        file.Size = static_cast<uint32_t>(size);
        FileEntryBytes += FileEntrySize(file);
        Layout.Files.push_back(file);
        if (Cb.FilePlaced)
            Cb.FilePlaced(Cb.Context, &Params, stored, static_cast<int32_t>(size), 0);
        return true;
    }

    // ---- Cabinets -----------------------------------------------------------
    // The cabinet's size if the folder's pending bytes went out as they are.
    uint64_t EstimatedSize() const {
        return CabinetHeadSize(Layout.Links, Layout.Folders.size(), FileEntryBytes) +
               Layout.DataSize + Pending.size() + (Pending.empty() ? 0 : kBlockOverhead);
    }

    // Starts the next cabinet of the set when a file of this size might not fit.
    bool MakeRoomFor(uint32_t size, TFciGetNextCabinetFn getNext, TFciStatusFn status) {
        const uint64_t worst =
            uint64_t{size} + (size / kCabBlockSize + 1) * kBlockOverhead + kEntriesWorstCase;
        if (EstimatedSize() + worst <= Params.MaxCabinetSize) return true;
        if (Layout.Files.empty()) return Fail(fciErrFormatLimit);
        return FlushCabinet(true, getNext, status);
    }

    bool FlushCabinet(bool next, TFciGetNextCabinetFn getNext, TFciStatusFn status) {
        if (!FlushFolder(status)) return false;
        TFciCabParameters following = Params;
        if (next) {
            ++following.CabinetIndex;
            if (!getNext ||
                !getNext(Cb.Context, &following, static_cast<uint32_t>(EstimatedSize())))
                return Fail(fciErrUserAbort);
            following.CabinetName[kFciMaxPath - 1] = following.CabinetPath[kFciMaxPath - 1] =
                following.DiskName[kFciMaxPath - 1] = '\0';
            Layout.Links.NextCabinet = following.CabinetName;
            Layout.Links.NextDisk = following.DiskName;
        }
        if (!WriteCabinet(status)) return false;
        // The next cabinet starts empty and points back at this one.
        DropSpool();
        TSetLinks links;
        if (next) links = {Params.CabinetName, Params.DiskName, {}, {}};
        Layout = TCabinetLayout{};
        Layout.Links = links;
        FileEntryBytes = 0;
        Params = following;
        return true;
    }

    bool WriteCabinet(TFciStatusFn status) {
        Layout.SetId = Params.SetId;
        Layout.Index = static_cast<uint16_t>(Params.CabinetIndex);
        const std::vector<uint8_t> head = CabinetHead(Layout);
        const uint64_t size = head.size() + Layout.DataSize;
        if (size > Params.MaxCabinetSize || size > INT32_MAX) return Fail(fciErrFormatLimit);
        const std::string path = std::string(Params.CabinetPath) + Params.CabinetName;
        const TFciHandle out =
            Cb.Open(Cb.Context, path.c_str(),
                    fciOpenCreate | fciOpenTruncate | fciOpenWriteOnly | fciOpenBinary, 0);
        if (out == -1) return Fail(fciErrCabinetFile);
        bool ok = Write(out, head.data(), head.size()) && CopySpool(out);
        ok = Cb.Close(Cb.Context, out) == 0 && ok;
        if (!ok) return Fail(fciErrCabinetFile);
        if (status && status(Cb.Context, fciStatusCabinet, static_cast<uint32_t>(size), 0) == -1)
            return Fail(fciErrUserAbort);
        return true;
    }

    bool CopySpool(TFciHandle out) {
        if (Spool == -1) return true;
        if (Cb.Seek(Cb.Context, Spool, 0, fciSeekBegin) != 0) return false;
        std::vector<uint8_t> piece(kCopyPiece);
        for (uint64_t left = Layout.DataSize; left > 0;) {
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyPiece));
            if (Cb.Read(Cb.Context, Spool, piece.data(), want) != want ||
                !Write(out, piece.data(), want))
                return false;
            left -= want;
        }
        return true;
    }
};

// Runs one entry point's work, turning a failed allocation into its error.
template <typename Work> int32_t Guarded(TFci* fci, Work work) {
    if (!fci) return 0;
    if (fci->Error) *fci->Error = TFciError{};
    try {
        return work() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return fci->Fail(fciErrAllocFail);
    }
}

} // namespace

#define FCI_EXPORT extern "C" __attribute__((visibility("default")))

FCI_EXPORT TFciContext FCICreate(TFciError* error, const TFciCallbacks* callbacks,
                                 const TFciCabParameters* parameters) {
    if (error) *error = TFciError{};
    const bool complete = callbacks && parameters && callbacks->Alloc && callbacks->Free &&
                          callbacks->Open && callbacks->Read && callbacks->Write &&
                          callbacks->Close && callbacks->Seek && callbacks->Delete &&
                          callbacks->GetTempFile;
    auto* fci = complete ? new (std::nothrow) TFci : nullptr;
    if (!fci) {
        if (error) *error = TFciError{fciErrAllocFail, 0, 1};
        return nullptr;
    }
    fci->Cb = *callbacks;
    fci->Params = *parameters;
    fci->Error = error;
    return fci;
}

FCI_EXPORT int32_t FCIAddFile(TFciContext context, const char* sourcePath, const char* storedName,
                              int32_t execute, TFciGetNextCabinetFn getNext, TFciStatusFn status,
                              TFciGetOpenInfoFn getOpenInfo, uint16_t compression) {
    auto* fci = static_cast<TFci*>(context);
    if (!sourcePath || !storedName || !getOpenInfo) return 0;
    return Guarded(fci, [&] {
        return fci->AddFile(sourcePath, storedName, execute != 0, getNext, status, getOpenInfo,
                            compression);
    });
}

FCI_EXPORT int32_t FCIFlushFolder(TFciContext context, TFciGetNextCabinetFn, TFciStatusFn status) {
    auto* fci = static_cast<TFci*>(context);
    return Guarded(fci, [&] { return fci->FlushFolder(status); });
}

FCI_EXPORT int32_t FCIFlushCabinet(TFciContext context, int32_t getNextCabinet,
                                   TFciGetNextCabinetFn getNext, TFciStatusFn status) {
    auto* fci = static_cast<TFci*>(context);
    return Guarded(fci, [&] { return fci->FlushCabinet(getNextCabinet != 0, getNext, status); });
}

FCI_EXPORT int32_t FCIDestroy(TFciContext context) {
    auto* fci = static_cast<TFci*>(context);
    if (!fci) return 0;
    fci->DropSpool();
    delete fci;
    return 1;
}
