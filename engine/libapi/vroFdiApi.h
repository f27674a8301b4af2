// The binary interface of the cabinet library's decompression side (FDI): the
// records, callback types, notification codes and error codes that pass between
// the engine and cabinet.so. Both sides include this one header, so the layouts
// cannot drift apart. The library is loaded at run time and its entry points are
// looked up by name ("FDICreate", "FDIIsCabinet", "FDICopy", "FDIDestroy"), so
// the functions appear here as pointer types only.
//
// All file access of the library goes through the caller's callbacks: the caller
// decides what a name means (a cabinet embedded at an offset in another file, a
// test's memory buffer) and owns every handle. Each callback receives the context
// the caller gave to FDICreate, so two contexts never share anything.
#pragma once

#include <cstdint>

extern "C" {

// A file handle of the caller's open callback: any value >= 0; -1 means failure.
typedef intptr_t TFdiHandle;

// Why a call failed. Oper is one of TFdiErrorCode, Type the backing decoder's own
// code (0 when there is none); Failed is non-zero after a failure.
struct TFdiError {
    int32_t Oper;
    int32_t Type;
    int32_t Failed;
};

enum TFdiErrorCode : int32_t {
    fdiErrNone = 0,
    fdiErrCabinetNotFound = 1,
    fdiErrNotACabinet = 2,
    fdiErrUnknownCabinetVersion = 3,
    fdiErrCorruptCabinet = 4,
    fdiErrAllocFail = 5,
    fdiErrBadCompressionType = 6, // also a window size outside the method's range
    fdiErrDecompressFailed = 7,
    fdiErrTargetFile = 8,
    fdiErrReserveMismatch = 9,
    fdiErrWrongCabinet = 10, // the next cabinet is not the one the set needs
    fdiErrUserAbort = 11,
};

// Open flags the library passes to the open callback (C run-time style).
enum : int32_t {
    fdiOpenReadOnly = 0x0000,
    fdiOpenWriteOnly = 0x0001,
    fdiOpenReadWrite = 0x0002,
    fdiOpenCreate = 0x0100,
    fdiOpenExclusive = 0x0400,
    fdiOpenBinary = 0x8000,
};

// Seek origins of the seek callback.
enum : int32_t { fdiSeekBegin = 0, fdiSeekCurrent = 1, fdiSeekEnd = 2 };

// The caller's memory and file access. Read and Write return the byte count or
// UINT32_MAX on an error; Close returns 0 on success; Seek returns the new
// position or -1.
struct TFdiCallbacks {
    void* Context;
    void* (*Alloc)(void* context, uint32_t size);
    void (*Free)(void* context, void* block);
    TFdiHandle (*Open)(void* context, const char* path, int32_t flags, int32_t mode);
    uint32_t (*Read)(void* context, TFdiHandle file, void* buffer, uint32_t count);
    uint32_t (*Write)(void* context, TFdiHandle file, const void* buffer, uint32_t count);
    int32_t (*Close)(void* context, TFdiHandle file);
    int32_t (*Seek)(void* context, TFdiHandle file, int32_t offset, int32_t origin);
};

// What FDIIsCabinet reports of a cabinet header.
struct TFdiCabinetInfo {
    int32_t CabinetSize;
    uint16_t FolderCount;
    uint16_t FileCount;
    uint16_t SetId;
    uint16_t CabinetIndex;
    int32_t HasReserve;
    int32_t HasPrevious;
    int32_t HasNext;
};

// The notifications of FDICopy, and what the callback returns to each:
//   fdintCabinetInfo   once per cabinet opened: Name1 next cabinet, Name2 next
//                      disk, Name3 the cabinet's folder; SetId, CabinetIndex.
//                      0 goes on, -1 aborts.
//   fdintPartialFile   a file continued from the previous cabinet (it was copied
//                      with that cabinet): Name1 its name. 0 goes on, -1 aborts.
//   fdintCopyFile      a file to copy: Name1 its name, Size, Date, Time,
//                      Attributes, FolderIndex. 0 skips it, -1 aborts, any other
//                      value is the handle its data is written to.
//   fdintCloseFileInfo the file's data is complete: Name1, Handle, Date, Time,
//                      Attributes. The caller closes the handle. 0 or -1 (abort).
//   fdintNextCabinet   the file being copied runs on into the next cabinet:
//                      Name1 its name and Name3 its folder (both writable, up to
//                      kFdiMaxPath bytes with the zero), Name2 its disk, Error
//                      why it is asked again (fdiErrWrongCabinet after a wrong
//                      one). 0 opens Name3 + Name1, -1 aborts.
enum TFdiNotificationType : int32_t {
    fdintCabinetInfo = 0,
    fdintPartialFile = 1,
    fdintCopyFile = 2,
    fdintCloseFileInfo = 3,
    fdintNextCabinet = 4,
};

inline constexpr uint32_t kFdiMaxPath = 256;

struct TFdiNotification {
    int32_t Size;
    char* Name1;
    char* Name2;
    char* Name3;
    void* User; // the value given to FDICopy
    TFdiHandle Handle;
    uint16_t Date, Time, Attributes;
    uint16_t SetId, CabinetIndex, FolderIndex;
    int32_t Error;
};

typedef TFdiHandle (*TFdiNotifyFn)(TFdiNotificationType type, TFdiNotification* notification);

typedef void* TFdiContext;

// "FDICreate": a context bound to the callbacks (copied) and the error record
// (kept: later calls report there too); nullptr on failure. cpuType is accepted
// for compatibility and has no effect.
typedef TFdiContext (*TFdiCreateFn)(const TFdiCallbacks* callbacks, int32_t cpuType,
                                    TFdiError* error);
// "FDIIsCabinet": non-zero when a cabinet header starts at the handle's position.
typedef int32_t (*TFdiIsCabinetFn)(TFdiContext fdi, TFdiHandle file, TFdiCabinetInfo* info);
// "FDICopy": walks the cabinet cabinetPath + cabinetName with the notifications
// above. Non-zero on success; zero with the error record filled.
typedef int32_t (*TFdiCopyFn)(TFdiContext fdi, const char* cabinetName, const char* cabinetPath,
                              int32_t flags, TFdiNotifyFn notify, void* user);
// "FDIDestroy": frees the context; non-zero on success.
typedef int32_t (*TFdiDestroyFn)(TFdiContext fdi);

} // extern "C"
