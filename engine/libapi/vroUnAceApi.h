// The binary interface of the ACE library (unace.so): the records its entry
// points exchange, the callbacks it makes and the result codes it returns. The
// engine binds the entry points by name at run time; the library is built from
// the same declarations, so the two cannot drift apart.
#pragma once

#include <cstdint>

extern "C" {

// A piece of the entry's data as it is tested or extracted: 1 goes on, 0 cancels.
typedef int32_t TAceDataProc(uint8_t* data, int32_t size);
// The next volume of a set. name holds kAceNameSize bytes: the library offers the
// volume's name and the callee may write another. Mode kAceVolumeNotify: the file
// exists and the library goes on to it; kAceVolumeAsk: it was not found. Returns
// non-zero when the volume is to be used.
typedef int32_t TAceVolumeProc(char* name, int32_t mode);

struct TAceOpenArchiveData {
    const char* ArcName = nullptr;
    uint32_t OpenMode = 1; // extraction
    uint32_t OpenResult = 0;
    char* CmtBuf = nullptr; // comments are not passed
    uint32_t CmtBufSize = 0;
    TAceDataProc* DataProc = nullptr;
    TAceVolumeProc* VolumeProc = nullptr;
};

struct TAceHeaderData {
    char ArcName[260];  // the volume the entry starts in
    char FileName[260]; // as stored: "\" between folders
    uint32_t Flags;     // the file header's flags (bit 14: encrypted)
    uint32_t PackSize;  // of the first part, low 32 bits
    uint32_t UnpSize;   // low 32 bits
    uint32_t FileCRC;   // ACE's CRC-32 of the data (without the final inversion)
    uint32_t FileTime;  // DOS date-time
    uint32_t FileAttr;  // DOS attributes
    uint32_t Method;    // 0 stored, 1 LZ77 (ACE 1.0), 2 blocked (ACE 2.0)
    uint32_t Quality;   // 1 fastest to 5 best
};

typedef void* TAceOpenArchiveFn(TAceOpenArchiveData* data);
typedef int32_t TAceCloseArchiveFn(void* handle);
typedef int32_t TAceReadHeaderFn(void* handle, TAceHeaderData* header);
typedef int32_t TAceProcessFileFn(void* handle, int32_t operation, const char* destName);
typedef int32_t TAceSetPasswordFn(void* handle, const char* password);

} // extern "C"

namespace aceapi {

inline constexpr int32_t kAceNameSize = 260;
inline constexpr int32_t kAceVolumeAsk = 0;
inline constexpr int32_t kAceVolumeNotify = 1;
inline constexpr uint32_t kAceFlagEncrypted = 0x4000;

// Operations of "ACEProcessFile".
inline constexpr int32_t kAceSkip = 0;
inline constexpr int32_t kAceTest = 1;
inline constexpr int32_t kAceExtract = 2;

// Result codes.
inline constexpr int32_t kAceOk = 0;
inline constexpr int32_t kAceNoMemory = 1;
inline constexpr int32_t kAceEndOfArchive = 2; // "ACEReadHeader": no more entries
inline constexpr int32_t kAceFileNotFound = 3;
inline constexpr int32_t kAceDiskFull = 4;
inline constexpr int32_t kAceOpenError = 5;
inline constexpr int32_t kAceReadError = 6;
inline constexpr int32_t kAceWriteError = 7;
inline constexpr int32_t kAceCrcError = 9;
inline constexpr int32_t kAceBadArchive = 128;
inline constexpr int32_t kAceBadPassword = 131;
inline constexpr int32_t kAceUnsupported = 132;
inline constexpr int32_t kAceAborted = 255;

} // namespace aceapi
