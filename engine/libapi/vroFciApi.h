// The binary interface of the cabinet library's compression side (FCI): the
// records, callback types, compression words and error codes that pass between
// the engine and cabinet.so. Both sides include this one header, so the layouts
// cannot drift apart. The library is loaded at run time and its entry points are
// looked up by name ("FCICreate", "FCIAddFile", "FCIFlushCabinet",
// "FCIFlushFolder", "FCIDestroy"), so the functions appear here as pointer
// types only.
//
// The library never touches a file by itself: sources, the cabinet and its
// spool files are opened, read, written and deleted through the caller's
// callbacks, which receive the context given to FCICreate.
#pragma once

#include <cstdint>

extern "C" {

// A file handle of the caller's open callback: any value >= 0; -1 means failure.
typedef intptr_t TFciHandle;

// Why a call failed. Oper is one of TFciErrorCode, Type a further detail (the
// caller's error code for its callbacks' failures, else 0); Failed is non-zero
// after a failure.
struct TFciError {
    int32_t Oper;
    int32_t Type;
    int32_t Failed;
};

enum TFciErrorCode : int32_t {
    fciErrNone = 0,
    fciErrOpenSource = 1,
    fciErrReadSource = 2,
    fciErrAllocFail = 3,
    fciErrTempFile = 4,
    fciErrBadCompressionType = 5, // also a window size outside the method's range
    fciErrCabinetFile = 6,        // the cabinet could not be written
    fciErrUserAbort = 7,
    fciErrCompressFailed = 8,
    fciErrFormatLimit = 9, // a count or size the cabinet format cannot hold
};

// The compression word of a folder, as a cabinet's folder entry stores it: the
// method in the low four bits, an LZX window or a Quantum memory size (a power
// of two) in bits 8-12, a Quantum level in bits 4-7.
enum : uint16_t {
    fciCompressNone = 0x0000,
    fciCompressMsZip = 0x0001,
    fciCompressQuantum = 0x0002,
    fciCompressLzx = 0x0003,
    fciCompressMethodMask = 0x000F,
    fciCompressLevelMask = 0x00F0,
    fciCompressWindowMask = 0x1F00,
};
inline constexpr int kFciLevelShift = 4, kFciWindowShift = 8;

inline constexpr uint32_t kFciMaxPath = 256; // name buffers, with the zero byte

// The cabinet being written and the limits of its set. FCICreate copies it; the
// next-cabinet callback receives the copy to name the following cabinet.
struct TFciCabParameters {
    uint32_t MaxCabinetSize;       // bytes one cabinet may take
    uint32_t FolderThreshold;      // compressed bytes after which a new folder starts
    int32_t FailOnIncompressible;  // non-zero: data that does not shrink is an error
    int32_t CabinetIndex;          // index of this cabinet in its set
    int32_t DiskIndex;             // disk number, for the caller's own use
    uint16_t SetId;                // the same in every cabinet of a set
    char DiskName[kFciMaxPath];    // written as the next disk's name
    char CabinetName[kFciMaxPath]; // the cabinet's file name
    char CabinetPath[kFciMaxPath]; // its folder, with a trailing separator
};

// Open flags the library passes to the open callback (C run-time style).
enum : int32_t {
    fciOpenReadOnly = 0x0000,
    fciOpenWriteOnly = 0x0001,
    fciOpenReadWrite = 0x0002,
    fciOpenCreate = 0x0100,
    fciOpenTruncate = 0x0200,
    fciOpenBinary = 0x8000,
};

// Seek origins of the seek callback.
enum : int32_t { fciSeekBegin = 0, fciSeekCurrent = 1, fciSeekEnd = 2 };

// The caller's memory, file access and spool names. Read and Write return the
// byte count or UINT32_MAX on an error; Close and Delete return 0 on success;
// Seek returns the new position or -1. GetTempFile fills a name of at most
// `size` bytes with the zero and returns non-zero. FilePlaced tells that a file
// went into the cabinet named by `cabinet` (its return value is ignored).
struct TFciCallbacks {
    void* Context;
    void* (*Alloc)(void* context, uint32_t size);
    void (*Free)(void* context, void* block);
    TFciHandle (*Open)(void* context, const char* path, int32_t flags, int32_t mode);
    uint32_t (*Read)(void* context, TFciHandle file, void* buffer, uint32_t count);
    uint32_t (*Write)(void* context, TFciHandle file, const void* buffer, uint32_t count);
    int32_t (*Close)(void* context, TFciHandle file);
    int32_t (*Seek)(void* context, TFciHandle file, int32_t offset, int32_t origin);
    int32_t (*Delete)(void* context, const char* path);
    int32_t (*GetTempFile)(void* context, char* name, int32_t size);
    int32_t (*FilePlaced)(void* context, const TFciCabParameters* cabinet, const char* file,
                          int32_t size, int32_t continuation);
};

// Callbacks each adding or flushing call takes. GetNextCabinet names the next
// cabinet of a set in the parameters (0 refuses, which fails the call); Status
// reports progress (-1 aborts); GetOpenInfo opens a source for reading and gives
// its DOS date, time and attributes (-1 with *error set on failure).
typedef int32_t (*TFciGetNextCabinetFn)(void* context, TFciCabParameters* parameters,
                                        uint32_t previousCabinetSize);
enum TFciStatusType : int32_t { fciStatusFile = 0, fciStatusFolder = 1, fciStatusCabinet = 2 };
typedef int32_t (*TFciStatusFn)(void* context, TFciStatusType type, uint32_t count1,
                                uint32_t count2);
typedef TFciHandle (*TFciGetOpenInfoFn)(void* context, const char* sourcePath, uint16_t* date,
                                        uint16_t* time, uint16_t* attributes, int32_t* error);

typedef void* TFciContext;

// "FCICreate": a context bound to the callbacks and the parameters (both
// copied) and the error record (kept: later calls report there too); nullptr on
// failure.
typedef TFciContext (*TFciCreateFn)(TFciError* error, const TFciCallbacks* callbacks,
                                    const TFciCabParameters* parameters);
// "FCIAddFile": compresses the source into the current folder under the stored
// name. Non-zero on success; zero with the error record filled.
typedef int32_t (*TFciAddFileFn)(TFciContext fci, const char* sourcePath, const char* storedName,
                                 int32_t execute, TFciGetNextCabinetFn getNext, TFciStatusFn status,
                                 TFciGetOpenInfoFn getOpenInfo, uint16_t compression);
// "FCIFlushCabinet": completes the current folder and writes the cabinet;
// getNextCabinet non-zero announces a further cabinet of the set.
typedef int32_t (*TFciFlushCabinetFn)(TFciContext fci, int32_t getNextCabinet,
                                      TFciGetNextCabinetFn getNext, TFciStatusFn status);
// "FCIFlushFolder": completes the current folder; the next file starts another.
typedef int32_t (*TFciFlushFolderFn)(TFciContext fci, TFciGetNextCabinetFn getNext,
                                     TFciStatusFn status);
// "FCIDestroy": frees the context and its spool files; non-zero on success.
typedef int32_t (*TFciDestroyFn)(TFciContext fci);

} // extern "C"
