// The ZIP service component: reads a ZIP archive's central directory into a list
// of entries and reads and writes the archive comment by itself; adding, deleting,
// extracting and testing go through the ZIP libraries (a later layer). Properties,
// option sets and events keep the names the application and the dialogs use.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "zipservice/MarlinMessages.h"

namespace platform {
class TFileStream;
}
namespace vro {
struct TSfxSettings;
}
struct TZipCallbackRecord;

namespace zipservice {

// A set of enumeration members (at most 32), as the option properties hold them.
template <typename E> class TOptionSet {
public:
    constexpr TOptionSet() = default;
    constexpr TOptionSet(std::initializer_list<E> members) {
        for (E m : members)
            bits_ |= Bit(m);
    }
    static constexpr TOptionSet Range(E first, E last) {
        TOptionSet s;
        for (int m = first; m <= last; ++m)
            s.bits_ |= Bit(static_cast<E>(m));
        return s;
    }
    constexpr bool Contains(E m) const { return bits_ & Bit(m); }
    constexpr bool Empty() const { return bits_ == 0; }
    void Include(E m) { bits_ |= Bit(m); }
    void Exclude(E m) { bits_ &= ~Bit(m); }
    constexpr bool operator==(const TOptionSet&) const = default;

private:
    static constexpr uint32_t Bit(E m) { return 1u << static_cast<int>(m); }
    uint32_t bits_ = 0;
};

enum AddOptsEnum {
    AddDirNames,
    AddRecurseDirs,
    AddMove,
    AddFreshen,
    AddUpdate,
    AddZipTime,
    AddForceDOS,
    AddHiddenFiles,
    AddArchiveOnly,
    AddResetArchive,
    AddEncrypt,
    AddSeparateDirs,
    AddDiskSpan,
    AddDiskSpanErase,
    AddEncryptAes // with AddEncrypt: AES-256 in place of the traditional cipher
};
enum ExtrOptsEnum { ExtrDirNames, ExtrOverWrite, ExtrFreshen, ExtrUpdate, ExtrTest };
enum SFXOptsEnum {
    SFXAskCmdLine,
    SFXAskFiles,
    SFXAutoRun,
    SFXHideOverWriteBox,
    SFXCheckSize,
    SFXNoSuccessMsg
};
enum OvrOpts { OvrConfirm, OvrAlways, OvrNever };
enum CodePageOpts { cpAuto, cpNone, cpOEM };
enum DeleteOpts { htdFinal, htdAllowUndo };
enum AddStoreSuffixEnum {
    assGIF,
    assPNG,
    assZ,
    assZIP,
    assZOO,
    assARC,
    assLZH,
    assARJ,
    assTAZ,
    assTGZ,
    assLHA,
    assEXE
};
using AddOpts = TOptionSet<AddOptsEnum>;
using ExtrOpts = TOptionSet<ExtrOptsEnum>;
using SFXOpts = TOptionSet<SFXOptsEnum>;
using AddStoreExts = TOptionSet<AddStoreSuffixEnum>;

// The extension each AddStoreSuffixEnum member stands for ("gif" .. "exe").
const char* AddStoreSuffix(AddStoreSuffixEnum m);

// The self-extractor stubs beside the program: our Linux (ELF) stub and our
// Windows (PE) stub.
inline constexpr const char* kLinuxSfxStub = "ZIPSFX.BIN";
inline constexpr const char* kWindowsSfxStub = "ZIPSFXW.BIN";

enum ProgressType { pgFileStart, pgBytesDone, pgBatchEnd, pgFileCount, pgTotalSize };
using UnZipSkipTypes = uint8_t;

// One central-directory entry: the 42 bytes of the header after its signature as
// stored, then the converted name and comment. Entries whose classic sizes or
// offset overflowed carry their ZIP64 values in the 64-bit fields, which always
// hold the real values.
struct ZipDirEntry {
    uint8_t MadeByVersion = 0;
    uint8_t HostVersionNo = 0;
    uint16_t Version = 0;
    uint16_t Flag = 0;
    uint16_t CompressionMethod = 0;
    uint32_t DateTime = 0; // DOS date-time: date in the high word, time in the low word
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t FileNameLength = 0;
    uint16_t ExtraFieldLength = 0;
    uint16_t FileCommentLen = 0;
    uint16_t StartOnDisk = 0;
    uint16_t IntFileAttrib = 0;
    uint32_t ExtFileAttrib = 0;
    uint32_t RelOffLocalHdr = 0;
    std::string FileName; // UTF-8, "\" separators
    std::string FileComment;
    bool Encrypted = false;
    uint64_t CompressedSize64 = 0;
    uint64_t UncompressedSize64 = 0;
    uint64_t RelOffLocalHdr64 = 0;
};

class TZipLibraryUse;

// One renaming of Rename: Source is an entry name, or a folder with a final
// separator; Dest its new name; a non-zero DOS DateTime becomes the date of each
// entry the record renames.
struct ZipRenameRec {
    std::string Source;
    std::string Dest;
    uint32_t DateTime = 0;
};

class TMarlin {
public:
    using Sender = TMarlin&;

    TMarlin();
    TMarlin(const TMarlin&) = delete;
    TMarlin& operator=(const TMarlin&) = delete;

    // ---- Properties (defaults as the constructor sets them) ----------------
    bool Verbose = false;
    bool Trace = false;
    int32_t AddCompLevel = 9;
    AddOpts AddOptions;
    std::string ExtrBaseDir;
    ExtrOpts ExtrOptions;
    SFXOpts SFXOptions{SFXCheckSize};
    std::vector<std::string> FSpecArgs;
    std::vector<std::string> FSpecArgsExcl;
    bool Unattended = false;
    // The stub program: a path, or a file name looked for in the current folder,
    // the program's folder and DLLDirectory (kLinuxSfxStub or kWindowsSfxStub).
    std::string SFXPath = kLinuxSfxStub;
    OvrOpts SFXOverWriteMode = OvrConfirm;
    std::string SFXCaption = "Self-extracting Archive";
    std::string SFXDefaultDir;
    std::string SFXCommandLine;
    std::string SFXMessage;
    // The bytes of an .ico file whose images replace the icon of a Windows stub;
    // empty keeps the stub's own. StripSfx reads the stub's icon back into it.
    std::vector<uint8_t> SFXIcon;
    std::string TempDir;
    int32_t KeepFreeOnDisk1 = 0;
    int32_t MaxVolumeSize = 0;
    int32_t MinFreeVolumeSize = 65536;
    bool ConfirmErase = true;
    CodePageOpts CodePage = cpAuto;
    DeleteOpts HowToDelete = htdAllowUndo;
    AddStoreExts AddStoreSuffixes = AddStoreExts::Range(assGIF, assLHA);

    // Setting the archive re-reads its directory (List).
    const std::string& ZipFileName() const { return zipFileName_; }
    void SetZipFileName(const std::string& value);
    // At most 255 characters are kept.
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value);
    // A trailing separator is removed.
    const std::string& DLLDirectory() const { return dllDirectory_; }
    void SetDLLDirectory(const std::string& value);
    // Values above 15 are stored as 15.
    uint32_t PasswordReqCount() const { return passwordReqCount_; }
    void SetPasswordReqCount(uint32_t value);
    const char* VersionInfo() const { return "1.60 K"; }

    // ---- Events ---------------------------------------------------------------
    std::function<void(Sender)> OnDirUpdate;
    std::function<void(Sender, ProgressType ProgrType, const std::string& Filename,
                       int32_t FileSize)>
        OnProgress;
    std::function<void(Sender, int32_t ErrCode, const std::string& Message)> OnMessage;
    std::function<void(Sender, std::string& OldFileName, bool& IsChanged)> OnSetNewName;
    std::function<void(Sender, int32_t SeqNo, const ZipDirEntry& ZipEntry)> OnNewName;
    std::function<void(Sender, std::string& NewPassword, const std::string& ForFile,
                       uint32_t& RepeatCount)>
        OnPasswordError;
    std::function<void(Sender, const std::string& ForFile, uint32_t FoundCRC, uint32_t ExpectedCRC,
                       bool& DoExtract)>
        OnCRC32Error;
    std::function<void(Sender, const std::string& ForFile, bool IsOlder, bool& DoOverwrite)>
        OnExtractOverwrite;
    std::function<void(Sender, const std::string& ForFile, UnZipSkipTypes SkipType,
                       int32_t ExtError)>
        OnExtractSkipped;

    // ---- State read by the application -------------------------------------
    const std::vector<ZipDirEntry>& DirEntries() const { return dirEntries_; }
    int32_t EntryCount() const { return static_cast<int32_t>(dirEntries_.size()); }
    // The comment converted for display; setting it rewrites the end record
    // through a temporary copy that replaces the archive. An archive that does
    // not exist yet gets it from the Add that makes it.
    std::string ArchiveComment() const;
    void SetArchiveComment(const std::string& text);
    bool CancelRequested = false;
    int32_t LastErrCode = 0;
    std::string LastMessage;
    int32_t ProcessedCount = 0;
    int64_t ArchiveStart() const { return archiveStart_; }
    bool IsSpanned() const { return isSpanned_; }
    int32_t LastDiskNumber() const { return lastDiskNumber_; }

    // Re-reads the central directory; raises OnDirUpdate at the end.
    void List();

    // ---- Directory maintenance: span, rename, self-extractor ---------------
    // Each returns 0 on success or the negative result code of its failure; the
    // message goes through OnMessage and LastErrCode / LastMessage.

    // Writes the one-file archive InFileName as a span: on a removable disk one
    // file of that name per disk, labelled "PKBACK# 001" upwards; elsewhere the
    // volume files NAME001.EXT, NAME002.EXT... beside the target.
    int32_t WriteSpan(const std::string& InFileName, const std::string& OutFileName);
    // Joins the span whose last volume is InFileName into one archive. OutFilePath
    // is a file or a folder (a new "zip….zip" there); on return it holds the file
    // written, or is empty after a failure.
    int32_t ReadSpan(const std::string& InFileName, std::string& OutFilePath);
    // Renames entries of ZipFileName; DateTime (non-zero) dates every entry that
    // no record dates. -10: a file renamed to a folder name.
    int32_t Rename(std::vector<ZipRenameRec>& RenameList, uint32_t DateTime);
    // ZipFileName (NAME.zip) becomes the self-extractor NAME.exe: stub, settings
    // header, archive; the archive is deleted as by HowToDelete.
    int32_t MakeSfx();
    // The self-extractor of ZipFileName written as target, built as by MakeSfx;
    // the archive stays as it is.
    int32_t WriteSfx(const std::string& target);
    // ZipFileName (NAME.exe) becomes NAME.zip again; the settings header is read
    // back into the SFX properties.
    int32_t StripSfx();

    // ---- library operations ------------------------------------------------
    // Add and Delete run zipdll.so, Extract (ExtrTest: test) unzdll.so; each
    // answers the library's callbacks with the events above and sets
    // ProcessedCount. A call that finds its busy mark set returns at once.
    void Add();
    void Delete();
    void Extract();
    // The password prompts; "" when cancelled, unattended or not confirmed.
    std::string AskAddPassword();
    std::string AskExtractPassword(const std::string& ForFile, uint32_t RepeatCount = 2);
    // The version each library reports (loaded for the question when it is not
    // loaded); 0 when it cannot be loaded.
    int32_t ZipDllVersion();
    int32_t UnzDllVersion();
    bool AddBusy() const { return addBusy_; }
    bool ExtractBusy() const { return extractBusy_; }

private:
    friend class TZipCommandRecord; // hands the stored comment to the add library

    static int32_t LibraryCallback(TZipCallbackRecord* record);
    void AnswerCallback(TZipCallbackRecord& record);
    void AnswerPassword(TZipCallbackRecord& record, const std::string& forFile);
    bool RefusesAdd();
    bool MakesNewSfx() const;
    void RunZipLibrary(bool deleting);
    int32_t CallZipLibrary(const TZipLibraryUse& library, const std::string& archive,
                           bool deleting);
    void AddThroughLibrary(const TZipLibraryUse& library);
    int32_t FinishNewSfx(const std::string& built);
    void ExtractThroughLibrary(const TZipLibraryUse& library);
    void RunUnzLibrary(const TZipLibraryUse& library, const std::string& archive);
    bool addBusy_ = false;
    bool extractBusy_ = false;
    // ---- end of library operations -----------------------------------------

    template <typename Work> int32_t RunMaintenance(Work work);
    void WriteSpanTo(const std::string& source, const std::string& target);
    void ReadSpanTo(const std::string& source, std::string& target);
    void RenameEntries(std::vector<ZipRenameRec>& list, uint32_t dateTime);
    void DeleteAsHowToDelete(const std::string& path);
    void ReplaceArchive(const std::string& archive, const std::string& newFile);
    std::string FindSfxStub();
    vro::TSfxSettings SfxSettings() const;
    std::vector<uint8_t> ReadSfxStub(const std::string& stub) const;
    int32_t BuildSfx(const std::string& target, bool replaceArchive);
    void ApplySfxSettings(const vro::TSfxSettings& settings);
    void Progress(ProgressType type, const std::string& name, int64_t size);
    // ---- end of directory maintenance ----------------------------------------

    struct TEndRecordPlace;
    void ResetDirectory();
    TEndRecordPlace FindEndRecord(platform::TFileStream& f, int32_t labelDisk);
    void ReadCentralDirectory(platform::TFileStream& f, const TEndRecordPlace& end);
    // The name as the list shows it: UTF-8 with "\" separators.
    std::string EntryName(const std::string& stored, uint16_t flags, std::span<const uint8_t> extra,
                          uint16_t versionMadeBy) const;
    std::string Convert(const std::string& raw, bool toAnsi) const;
    bool ConvertsNames(uint16_t versionMadeBy) const;
    void Record(int32_t id, const std::string& extra = {});
    void ReportCaught(int32_t id, const std::string& text);
    void ListFailed();
    void RewriteEndRecord(const std::string& rawComment);

    std::string zipFileName_;
    std::string password_;
    std::string dllDirectory_;
    uint32_t passwordReqCount_ = 1;
    std::vector<ZipDirEntry> dirEntries_;
    std::string rawComment_;
    int64_t archiveStart_ = 0;
    int64_t endRecordPos_ = -1;
    bool isSpanned_ = false;
    bool structureError_ = false;
    int32_t lastDiskNumber_ = 0;
    // Made-by bytes of the entry read last: they decide how the comment converts.
    uint8_t lastHost_ = 0;
    uint8_t lastMadeByVersion_ = 0;
};

} // namespace zipservice
