// The binary interface of the RAR extraction library (unrar.so), shared by the
// library and the engine that loads it at run time. Records keep native widths
// and C layout; every entry point has C linkage and is looked up by name.
//
// A run: open the archive, register the data and volume callbacks, then for each
// header read process the entry (skip, test or extract), and close the handle.
#pragma once

#include <cstdint>

extern "C" {

// Passed to "RAROpenArchive". The comment buffer is not used (null, size 0).
struct TRarOpenRecord {
    const char* ArchiveName; // zero-terminated path of the first volume to read
    uint32_t OpenMode;       // kRarOpenList or kRarOpenExtract
    uint32_t OpenResult;     // out: 0 or a TRarResult
    char* CommentBuffer;
    uint32_t CommentBufferSize;
};

inline constexpr int kRarNameSize = 260;
// The buffer handed to the volume callback holds a path of at most this size.
inline constexpr int kRarVolumeNameSize = 4096;

// Filled by "RARReadHeader". Names are UTF-8, "/" separated, cut to fit (at a
// character boundary). The library describes every entry the way a Unix host
// stores it: HostOS is kRarHostUnix and FileAttributes is the entry's mode
// (type bits 0xF000: 0x4000 folder, 0xA000 link, 0x8000 file). FileCRC is 0: the
// library checks each entry's CRC itself while processing it. For RAR 1.5-4
// entries PackedSize, UnpackVersion and Method are the header's; for RAR 5 ones
// PackedSize repeats UnpackedSize (the one size the decoder reports before the
// data) and the other two are 0.
struct TRarHeaderRecord {
    char ArchiveName[kRarNameSize]; // the volume the header was read from
    char FileName[kRarNameSize];
    uint32_t Flags; // kRarFlagEncrypted
    uint32_t PackedSize;
    uint32_t UnpackedSize;
    uint32_t HostOS;
    uint32_t FileCRC;
    uint32_t FileTime; // DOS date-time, local time
    uint32_t UnpackVersion;
    uint32_t Method;
    uint32_t FileAttributes;
    char* CommentBuffer;
    uint32_t CommentBufferSize;
    uint32_t CommentSize;
    uint32_t CommentState;
};

inline constexpr uint32_t kRarOpenList = 0, kRarOpenExtract = 1;
inline constexpr uint32_t kRarFlagEncrypted = 0x0004;
inline constexpr uint32_t kRarHostUnix = 3;

// Operations of "RARProcessFile".
enum TRarOperation : int { kRarSkip = 0, kRarTest = 1, kRarExtract = 2 };

// Results of the entry points; 0 is success.
enum TRarResult : int {
    kRarSuccess = 0,
    kRarEndOfArchive = 10,
    kRarNoMemory = 11,
    kRarBadData = 12,
    kRarBadArchive = 13,
    kRarUnknownFormat = 14,
    kRarOpenError = 15,
    kRarCreateError = 16,
    kRarCloseError = 17,
    kRarReadError = 18,
    kRarWriteError = 19,
    kRarBrokenChain = 21,
    kRarBadPassword = 22,
    kRarAborted = 23, // the data callback asked to stop
};

// Volume callback modes: the next volume's conventional name exists (notify) or
// not (ask: the host may name another file).
enum TRarVolumeMode : int { kRarVolumeAsk = 0, kRarVolumeNotify = 1 };

// (name buffer of kRarVolumeNameSize bytes holding the offered name, mode) ->
// non-zero to go on with the (possibly changed) name, 0 to stop.
using TRarVolumeProc = int (*)(char* volumeName, int mode);
// (decoded data, size) -> 1 to continue, 0 to cancel the entry.
using TRarDataProc = int (*)(const uint8_t* data, int size);

using TRarHandle = void*;
using TRAROpenArchive = TRarHandle(TRarOpenRecord* record);
using TRARCloseArchive = int(TRarHandle handle);
using TRARReadHeader = int(TRarHandle handle, TRarHeaderRecord* header);
// destPath is the output folder, destName the output file (which wins when given).
using TRARProcessFile = int(TRarHandle handle, int operation, const char* destPath,
                            const char* destName);
using TRARSetChangeVolProc = void(TRarHandle handle, TRarVolumeProc proc);
using TRARSetProcessDataProc = void(TRarHandle handle, TRarDataProc proc);
using TRARSetPassword = void(TRarHandle handle, const char* password);

} // extern "C"
