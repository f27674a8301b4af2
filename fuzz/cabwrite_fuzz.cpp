// The cabinet library's compression side as a round trip: the input becomes two
// files written into one cabinet with the method its first byte picks (stored,
// MSZIP, or LZX with a window of 2^15 to 2^21), the cabinet is read back with
// the library's own FDI side, and every byte must come back. Files live in
// memory; a failure to write or any difference aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/libapi/vroFciApi.h"
#include "engine/libapi/vroFdiApi.h"

extern "C" {
TFciContext FCICreate(TFciError* error, const TFciCallbacks* callbacks,
                      const TFciCabParameters* parameters);
int32_t FCIAddFile(TFciContext fci, const char* sourcePath, const char* storedName, int32_t execute,
                   TFciGetNextCabinetFn getNext, TFciStatusFn status, TFciGetOpenInfoFn getOpenInfo,
                   uint16_t compression);
int32_t FCIFlushCabinet(TFciContext fci, int32_t getNextCabinet, TFciGetNextCabinetFn getNext,
                        TFciStatusFn status);
int32_t FCIDestroy(TFciContext fci);
TFdiContext FDICreate(const TFdiCallbacks* callbacks, int32_t cpuType, TFdiError* error);
int32_t FDICopy(TFdiContext fdi, const char* cabinetName, const char* cabinetPath, int32_t flags,
                TFdiNotifyFn notify, void* user);
int32_t FDIDestroy(TFdiContext fdi);
}

namespace {

// Named files in memory and the handles open on them.
struct TMemoryFiles {
    // A handle's target file, by name, and its read/write position.
    struct TOpen {
        std::string Name;
        int64_t Position = 0;
    };
    // Holds the two input files, the cabinet FCI writes and the spool files it asks for.
    std::map<std::string, std::vector<uint8_t>> Files;
    // Handle 1, FDI's extraction output, is never entered here.
    std::map<intptr_t, TOpen> Handles;
    // Numbering starts at 10, so Open never returns 1, 0 or -1, the values Write and Notify give
    // their own meaning.
    intptr_t NextHandle = 10;
    int TempCount = 0;
    // What FDI wrote for each stored name, compared with Files at the end.
    std::map<std::string, std::vector<uint8_t>> Extracted;
    // Stored name of the file FDI is extracting now, set by Notify.
    std::string Extracting;
};

TMemoryFiles& Fs(void* c) {
    return *static_cast<TMemoryFiles*>(c);
}

// A create open truncates or makes the named file. Any other open of an unknown name returns -1.
// Each open gets a new handle at position 0.
intptr_t Open(void* c, const char* path, int32_t flags, int32_t) {
    TMemoryFiles& fs = Fs(c);
    if (flags & fciOpenCreate)
        fs.Files[path].clear();
    else if (!fs.Files.count(path))
        return -1;
    fs.Handles[fs.NextHandle] = {path, 0};
    return fs.NextHandle++;
}

// Reads at most what remains past the position. For example, size 10, position 8 and count 4 give
// 2 bytes. A position at or past the end gives 0.
uint32_t Read(void* c, intptr_t h, void* buffer, uint32_t count) {
    TMemoryFiles& fs = Fs(c);
    auto& f = fs.Handles.at(h);
    const std::vector<uint8_t>& bytes = fs.Files[f.Name];
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes.size()) - f.Position);
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes.data() + f.Position, static_cast<size_t>(n));
    f.Position += n;
    return static_cast<uint32_t>(n);
}

// Handle 1 appends to the current extraction. Other handles overwrite at their position, growing
// the file. Position 5 on a 3-byte file with count 2 resizes it to 7, and bytes 3 and 4 become
// zero.
uint32_t Write(void* c, intptr_t h, const void* buffer, uint32_t count) {
    TMemoryFiles& fs = Fs(c);
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (h == 1) { // the file FDI is extracting
        auto& out = fs.Extracted[fs.Extracting];
        out.insert(out.end(), p, p + count);
        return count;
    }
    auto& f = fs.Handles.at(h);
    std::vector<uint8_t>& bytes = fs.Files[f.Name];
    if (bytes.size() < static_cast<size_t>(f.Position) + count)
        bytes.resize(static_cast<size_t>(f.Position) + count);
    std::memcpy(bytes.data() + f.Position, p, count);
    f.Position += count;
    return count;
}

// Returns 0 only for a handle present in Handles.
int32_t Close(void* c, intptr_t h) {
    return Fs(c).Handles.erase(h) ? 0 : -1;
}

// Negative targets are refused. Targets past the end are kept, and later writes zero-fill the gap.
int32_t Seek(void* c, intptr_t h, int32_t offset, int32_t origin) {
    TMemoryFiles& fs = Fs(c);
    auto& f = fs.Handles.at(h);
    const int64_t from = origin == fciSeekBegin     ? 0
                         : origin == fciSeekCurrent ? f.Position
                                                    : static_cast<int64_t>(fs.Files[f.Name].size());
    if (from + offset < 0) return -1;
    f.Position = from + offset;
    return static_cast<int32_t>(f.Position);
}

void* Alloc(void*, uint32_t size) {
    return std::malloc(size);
}
void Free(void*, void* block) {
    std::free(block);
}

TFciCallbacks FciCallbacks(TMemoryFiles& fs) {
    // Delete and GetTempFile are filled in below as lambdas without captures.
    TFciCallbacks cb{&fs, Alloc, Free, Open, Read, Write, Close, Seek, nullptr, nullptr, nullptr};
    cb.Delete = [](void* c, const char* path) { return Fs(c).Files.erase(path) ? 0 : -1; };
    // Gives spool0, spool1 and so on, truncated by snprintf to the caller's size.
    cb.GetTempFile = [](void* c, char* name, int32_t size) {
        const std::string temp = "spool" + std::to_string(Fs(c).TempCount++);
        std::snprintf(name, static_cast<size_t>(size), "%s", temp.c_str());
        return 1;
    };
    return cb;
}

// Every entry gets the same fixed date, time and attributes. The source is opened read-only, so a
// missing name yields -1.
intptr_t OpenInfo(void* c, const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes,
                  int32_t*) {
    *date = 0x5A21, *time = 0x6000, *attributes = 0x20;
    return Open(c, path, fciOpenReadOnly, 0);
}

// For a file copy, clears that name's buffer and returns 1, the handle Write appends to. A next
// cabinet is refused with -1.
intptr_t Notify(TFdiNotificationType type, TFdiNotification* n) {
    TMemoryFiles& fs = Fs(n->User);
    if (type == fdintCopyFile) {
        fs.Extracting = n->Name1;
        fs.Extracted[fs.Extracting].clear();
        return 1;
    }
    return type == fdintNextCabinet ? -1 : 0;
}

// The selector modulo 3 picks the method. For LZX, the window exponent is 15 + (selector / 3) % 7:
// selector 5 gives 16, and selector 200 gives 66 % 7 = 3, so 18.
uint16_t CompressionOf(uint8_t selector) {
    switch (selector % 3) {
    case 0: return fciCompressNone;
    case 1: return fciCompressMsZip;
    default:
        return static_cast<uint16_t>(fciCompressLzx | (15 + selector / 3 % 7) << kFciWindowShift);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t compression = CompressionOf(data[0]);
    // File "a" gets data[1] * 97 bytes, capped at the payload. With size 100 and data[1] = 1, "a"
    // gets 97 bytes and "b" gets 1.
    const size_t split = std::min<size_t>(size - 2, data[1] * 97u);
    TMemoryFiles fs;
    fs.Files["a"].assign(data + 2, data + 2 + split);
    fs.Files["b"].assign(data + 2 + split, data + size);
    const TFciCallbacks cb = FciCallbacks(fs);
    TFciCabParameters p{};
    p.MaxCabinetSize = 0x7FFFFFFF;
    p.FolderThreshold = 40000; // small folders, so the fuzzer crosses them
    std::strcpy(p.CabinetName, "out.cab");
    TFciError error{};
    TFciContext fci = FCICreate(&error, &cb, &p);
    if (!fci) std::abort();
    // The && stops at the first failing call. The context is destroyed before the abort.
    const bool written = FCIAddFile(fci, "a", "a", 0, nullptr, nullptr, OpenInfo, compression) &&
                         FCIAddFile(fci, "b", "b", 0, nullptr, nullptr, OpenInfo, compression) &&
                         FCIFlushCabinet(fci, 0, nullptr, nullptr);
    FCIDestroy(fci);
    if (!written) std::abort();

    // FDI shares the same store and callbacks, so it reads out.cab straight from Files.
    TFdiCallbacks dcb{&fs, Alloc, Free, Open, Read, Write, Close, Seek};
    TFdiError derror{};
    TFdiContext fdi = FDICreate(&dcb, -1, &derror);
    if (!fdi) std::abort();
    const bool read = FDICopy(fdi, "out.cab", "", 0, Notify, &fs) != 0;
    FDIDestroy(fdi);
    // operator[] gives an empty vector for a name FDI never reported, so such a file passes only
    // if its input part was empty.
    if (!read || fs.Extracted["a"] != fs.Files["a"] || fs.Extracted["b"] != fs.Files["b"])
        std::abort();
    return 0;
}
