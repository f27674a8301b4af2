// The binary interface of the two ZIP libraries (zipdll.so: add, freshen, update,
// move, delete; unzdll.so: extract, test), shared by the libraries and the ZIP
// service that loads them at run time. Each library has one command entry point
// taking a command record and returning the number of files processed (0 or
// negative: nothing done), and a version entry point; during the command the
// library calls back with a callback record and stops when the answer is not 0.
//
// The records keep the field order and meaning of the original 32-bit layouts
// (the offsets in the comments are those of the 32-bit records). On a 64-bit
// build every pointer-sized field (handles, the caller, the callback, strings,
// arrays) is a native pointer, so the offsets after the first pointer differ from
// the comments; both sides are compiled from this header, which is the contract.
// Flags are 32-bit: -1 true, 0 false, unless a field says otherwise.
#pragma once

#include <cstdint>

extern "C" {

// Filled by the library for every callback.
struct TZipCallbackRecord {
    void* LibraryOwn;    //   0: the library's own (not read by the caller)
    void* Caller;        //   4: the Caller field of the command record
    int64_t LibraryOwn2; //   8: the library's own
    int32_t ActionCode;  //  16: a TZipAction
    int32_t ValueA;      //  20
    int32_t ValueB;      //  24
    char Text[512];      //  28: file name or message, NUL-terminated
};

// The caller's answer: 0 goes on, anything else asks the library to stop.
using TZipCallback = int32_t (*)(TZipCallbackRecord* record);

// Action codes of the callback record.
enum TZipAction : int32_t {
    zaFileStart = 1,  // Text the file, B its size
    zaBytesDone = 2,  // B more bytes done
    zaBatchEnd = 3,   // the command's work ended
    zaMessage = 4,    // Text a message, A its error code (0: information)
    zaFileCount = 5,  // B files to process
    zaTotalSize = 6,  // B bytes to process (at most 2^31 - 1)
    zaNewName = 7,    // Text a name to store; the caller may rewrite it and answer 8
    zaPassword = 8,   // bit 0 of A: a password to encrypt with; B the repeat count.
                      // Answer: A 1 and Text the password, or A 0; B the count left
    zaCrcError = 9,   // Text the file, A the CRC found, B the CRC expected.
                      // Answer A: 1 keep the file, 0 remove it, 2 no answer
    zaOverwrite = 10, // Text the existing file, bit 0 of A: it is older than the
                      // entry; low byte of B the default. Answer B: 1 overwrite, 0 keep
    zaSkipped = 11,   // Text the entry, low byte of B a TUnzSkipType, A an error code
};

// Why the extraction library skipped an entry (the SkipType of action 11).
enum TUnzSkipType : uint8_t {
    stExists = 1,     // the file exists and is not to be overwritten
    stNotNewer = 2,   // freshen or update: the file on disk is as new or newer
    stNotPresent = 3, // freshen: no such file on disk
    stNoPassword = 4, // no password opened the entry
    stDamaged = 5,    // the entry's data or header is damaged
};

// One file pattern of a ZipCommand (104 bytes in the 32-bit layout).
struct TZipFileSpec {
    const char* Spec;
    uint8_t Reserved[100];
};

// One file pattern of an UnzCommand (72 bytes in the 32-bit layout).
struct TUnzFileSpec {
    const char* Spec;
    uint8_t Reserved[68];
};

// The command of "ZipDllExec" (216 bytes in the 32-bit layout of version 151 and
// above). Delete sets DeleteEntries and clears Grow, JunkDir, Move, Update,
// Freshen, Encrypt and Recurse.
struct TZipCommand {
    void* WindowHandle;       //   0: 0 when unattended
    void* Caller;             //   4: comes back in every callback
    int32_t Version;          //   8: 160
    TZipCallback Callback;    //  12
    int32_t Trace;            //  16
    char* Password;           //  20: 81-byte buffer, NUL-terminated
    char* StoreSuffixes;      //  24: ".gif:.png:..." or null: stored, not deflated
    int32_t Encrypt;          //  28
    int32_t System;           //  32: hidden and system files too
    int32_t Volume;           //  36: 0
    int32_t Extra;            //  40: 0
    int32_t NoDirEntries;     //  44: 0 adds a separate entry for each folder
    int32_t DateFilter;       //  48: 0, or a DOS date-time: older files are left out
    int32_t Verbose;          //  52
    int32_t Quiet;            //  56: -1
    int32_t Level;            //  60: 0 stores, 9 is the strongest
    int32_t ComprSpecial;     //  64: 0
    int32_t CrLfToLf;         //  68: 0
    int32_t JunkDir;          //  72: -1 stores names without their folders
    uint16_t Recurse;         //  76: 0xFFFF descends into folders
    uint16_t NoRecurseFiles;  //  78: 0
    int32_t Grow;             //  80: -1 adds to an existing archive
    int32_t Force;            //  84: names forced to DOS 8.3 form
    int32_t Move;             //  88: sources deleted once stored
    int32_t DeleteEntries;    //  92: -1 removes the specified entries
    int32_t Update;           //  96: new files, and files newer than their entry
    int32_t Freshen;          // 100: only files newer than their entry
    int32_t JunkSFX;          // 104: 0
    int32_t LatestTime;       // 108: the archive gets its newest entry's time
    int32_t Reserved112[2];   // 112
    int32_t FileSpecCount;    // 120
    char* ZipFileName;        // 124
    char* TempPath;           // 128: where the new archive is built, with a trailing
                              //      separator, or null: beside the archive
    char* ArchiveComment;     // 132: the new archive's comment as stored, or null
    int16_t ArchiveFilesOnly; // 136: 1 adds only files with the archive bit (every file here)
    int16_t ResetArchiveBit;  // 138: 1 clears the archive bit (no such bit here)
    TZipFileSpec* FileSpecs;  // 140: FileSpecCount entries
    int32_t Reserved144;      // 144
    int32_t ExcludeCount;     // 148
    char** Excludes;          // 152: ExcludeCount specifications
    int32_t EncryptAes;       // 156: nonzero with Encrypt: AES-256 in place of the
                              //      traditional cipher (0 in callers that predate it)
    uint8_t Reserved160[52];  // 160
    int32_t Seven;            // 212: 7
};

// The command of "UnzDllExec" (148 bytes in the 32-bit layout of version 152 and
// above).
struct TUnzCommand {
    void* WindowHandle;       //   0: 0 when unattended
    void* Caller;             //   4
    int32_t Version;          //   8: 160
    TZipCallback Callback;    //  12
    int32_t Trace;            //  16
    int32_t Reserved20;       //  20
    char* Password;           //  24: NUL-terminated
    int32_t Test;             //  28: test, write nothing
    int32_t Comments;         //  32: 0
    int32_t Convert;          //  36: 0
    int32_t Quiet;            //  40: -1
    int32_t Verbose;          //  44
    int32_t Update;           //  48: missing files, and files older than their entry
    int32_t Freshen;          //  52: only existing files older than their entry
    int32_t DirNames;         //  56: keep the stored folders
    int32_t Overwrite;        //  60: overwrite existing files without asking
    int32_t FileSpecCount;    //  64: 0 extracts every entry
    char* ZipFileName;        //  68
    TUnzFileSpec* FileSpecs;  //  72
    int32_t Reserved76;       //  76
    void* MemoryStream;       //  80: 0 (extraction into memory is not used)
    int32_t MemorySize;       //  84: 0
    int32_t MemoryEntry;      //  88: 0
    int32_t Reserved92[3];    //  92
    int32_t PasswordReqCount; // 104: how often a password may be asked for an entry
    uint8_t Reserved108[36];  // 108
    int32_t Seven;            // 144: 7
};

// The version the libraries report and the component writes into Version.
inline constexpr int32_t kZipLibraryVersion = 160;

using TZipDllExec = int32_t (*)(TZipCommand* command);
using TUnzDllExec = int32_t (*)(TUnzCommand* command);
using TGetDllVersion = int32_t (*)();
}
