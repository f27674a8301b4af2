// The compression driver every archive writer shares: gathering the files the
// FileSpec items name (masks, recursion, the attribute filter, ExcludeSpec), the
// stored name of each path, merging them with the entries of the old archive,
// writing the new archive into a temporary file beside the old one, and putting
// it in place only once it is complete. A writer supplies the format: how one
// file is compressed, how the old archive's entries are read, and what follows
// the entries.
//
// Nothing is ever lost: until the final rename the old archive is only read, so
// a failed, cancelled or interrupted run leaves it byte for byte as it was, and
// sources of a move are deleted only after the new archive is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/codecs/vroCodec.h"
#include "engine/codecs/vroZipCrypt.h"
#include "engine/component/vroBase.h"

namespace vro {

// What happens to one header-list entry during the rebuild.
enum THeadState : uint8_t {
    hsNew = 0,     // a gathered file to compress
    hsReplace = 1, // an old entry to be replaced by a gathered file
    hsKeep = 2,    // an old entry copied unchanged
    hsSkipped = 3, // left out (a source that could not be read)
};

// One entry of the header list: a gathered file or an entry of the old archive.
struct THeadObject {
    std::string Path;            // host path of a gathered file; empty for an old entry
    std::string StoredName;      // the name in the archive ("\" separators)
    std::vector<uint8_t> Header; // the entry's header in the writer's format
    int64_t Size = 0;            // uncompressed size of a gathered file
    int64_t Offset = 0;          // old entry: where its record starts in the old archive
    int64_t CopyLength = 0;      // old entry: the bytes from Offset that make it up
    uint32_t DosDate = 0;        // gathered file: its modification time
    uint32_t Attributes = 0;
    THeadState State = hsNew;
};

// The date, size and attributes an old entry records, to tell whether a gathered
// file with its name differs from it.
struct TEntryFacts {
    uint32_t DosDate = 0;
    int64_t Size = 0;
    uint32_t Attributes = 0;
    bool HasAttributes = true; // formats without attributes compare date and size only
};

class TCompBase : public TZipCommon {
public:
    using ReplaceFileFn =
        std::function<void(Sender, const std::string& OldFN, const std::string& FN,
                           TDateTime OldDate, TDateTime NewDate, int64_t OldFileSize,
                           int64_t NewFileSize, int32_t OldAttr, int32_t NewAttr, bool& Replace)>;

    TCompBase(TArcType type, std::string defaultExt, std::initializer_list<TCompressMethod> allowed,
              TCompressMethod method);
    ~TCompBase() override;

    // The public run. False when it was refused or an error ended it (reported
    // through OnError first); the old archive is then untouched.
    bool Compress();

    // A writer names its archive: no detection, and a name without an extension
    // gets DefaultExt.
    void SetArchiveFile(const std::string& value) override;
    void SetArcType(TArcType value) override; // each writer keeps its own type

    // A writer's FileSpec items are host paths or masks ("dir/*.txt", "a.txt");
    // an item without a folder is looked up in DefaultDir.
    const std::vector<std::string>& FileSpec() const { return paths_; }
    void SetFileSpec(std::vector<std::string> list);
    // Masks matched against whole stored names ("*.log", "tmp\*"), folders kept.
    const std::vector<std::string>& ExcludeSpec() const { return excludes_; }
    void SetExcludeSpec(std::vector<std::string> list);

    TCompressMethod CompressMethod() const { return method_; }
    void SetCompressMethod(TCompressMethod value); // values outside the writer's set are ignored

    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& value);
    std::string DefaultDir(); // the current folder when none was set
    void SetDefaultDir(const std::string& value);

    // The deflate level of the writers that deflate: dtDeflateF 2, dtDeflateN 7,
    // dtDeflateX 9; dtDeflateS keeps the level. SetLevel takes any level 1-9, and
    // 0 stores (where the writer allows storing).
    TDeflateType DeflateType() const { return deflateType_; }
    void SetDeflateType(TDeflateType value);
    int Level() const { return level_; }
    void SetLevel(int level);

    TSwitch Switch = swAdd;
    TStoredDirNames StoredDirNames = sdRelative;
    // Each folder searched below a gathered item gets an entry of its own
    // (stored names with folders only), for writers whose format has folder entries.
    bool AddFolderEntries = false;
    // Where the new archive is built; empty: beside the old one. From another
    // file system it is copied beside the archive before it takes its place, so
    // the archive is still replaced in one step.
    std::string TempFolder;
    bool StoreAlreadyCompressedFiles = true;
    bool VerifyBeforeDelete = true;

    // The existing archive is read-only, hidden or not a file; WriteToFile preset false.
    std::function<void(Sender, const std::string& ArchiveFile, bool& WriteToFile)>
        OnNonWriteableArchive;
    // A gathered file has the name of an old entry but differs; Replace preset true.
    ReplaceFileFn OnReplaceFile;

    // The latest modification time of the gathered files (DOS date-time).
    uint32_t MaxFileDate = 0;
    int64_t ArchiveTotal = 0; // uncompressed bytes to add in this run

    // The stored name of a host path found below startDir, by StoredDirNames.
    std::string StoredNameOf(const std::string& path, const std::string& startDir) const;

protected:
    // ---- What a writer supplies ----------------------------------------------
    // The whole run; writers that produce one output per source replace it.
    virtual void DoCompress();
    // Reads every entry of the old archive (OldArchive(), open) into Headers with
    // hsKeep, its stored name, header, Offset and CopyLength. Raises on damage.
    virtual void ReadDirectory() {}
    // Fills EntryInfo from an entry of the list, for OnRead.
    virtual void ReadEntryInfo(const THeadObject&) {}
    virtual TEntryFacts OldEntryFacts(const THeadObject&) const { return {}; }
    // Compresses one gathered file into Out(); false when OnBegin declined it
    // (nothing written). Raising E_FOPEN or E_FREAD skips the file (what it wrote
    // is cut off again); any other error ends the run.
    virtual bool CompressFile(THeadObject&) { return false; }
    // An old entry was copied unchanged to newOffset in Out().
    virtual void EntryCopied(THeadObject&, int64_t /*newOffset*/) {}
    // The name a gathered file or folder is stored under, from the one its path
    // gives; a writer may bring it into a form its readers need.
    virtual std::string GatheredName(const std::string& stored) const { return stored; }
    // Bytes in front of the first entry that belong to no entry (a
    // self-extractor's program); they are copied unchanged.
    virtual int64_t LeadingBytes() { return 0; }
    // Writes what follows the entries (a directory, end blocks) into Out().
    virtual void FinishArchive() {}
    // After the new archive is in place.
    virtual void AfterReplace() {}

    // ---- Services for writers ------------------------------------------------
    std::vector<THeadObject> Headers;
    // Where entries are written: the new archive's temporary file, or the output
    // WriteReplacing is writing.
    platform::TStream& Out() { return *target_; }
    // Cuts the output back to the given size and moves there.
    void CutOutput(int64_t size);
    // The old archive, open for reading during a run when it exists.
    platform::TFileStream& OldArchive() { return ArcFile; }
    bool HasOldArchive() const { return hasOldArchive_; }
    // A FileSpec item (mask) matching a whole stored name, for swDelete.
    bool DeleteSpecMatch(const std::string& storedName) const;
    // OnBegin (Extract preset true), then OnRenameCompressedFile; false when declined.
    bool BeginEntry(std::string& fn, int32_t recNum);
    // The date an entry gets from its file's date by DateAttribute.
    uint32_t EntryDate(uint32_t fileDate) const;
    // Progress of the current file, in bytes; also advances the archive figure.
    void FileProgress(int64_t done, int64_t size);
    // Reads the whole source through ReadBlock and writes it through EncryptBlock,
    // in blocks of 32 KiB, adding it to the CRC register of the given kind.
    // Returns the bytes copied (also in SourceBytes).
    int64_t CopySource(platform::TStream& source, int64_t size, bool encrypt, TCrcKind crc = crc32);
    // Deflates the whole source at Level() the same way (CRC of the input in
    // CrcRegister, output through EncryptBlock). Returns the bytes written; the
    // bytes read are in SourceBytes.
    int64_t DeflateSource(platform::TStream& source, int64_t size, bool encrypt);
    // An encoder run over one source: it pulls the source through input and pushes
    // the packed bytes to output. False when it gave up (its output outgrew a limit).
    using TSourceEncoder = std::function<bool(const TCodecInput&, const TCodecOutput&)>;
    // Runs an encoder over the whole source: input through ReadBlock (added to the
    // CRC register of the given kind), output through EncryptBlock. Returns the
    // bytes written, or -1 when the encoder gave up (the caller cuts what it
    // wrote); the bytes read are in SourceBytes.
    int64_t EncodeSource(platform::TStream& source, int64_t size, TCrcKind crc, bool encrypt,
                         const TSourceEncoder& encoder);
    // One entry's data behind the traditional cipher when encrypt is set: the
    // 12-byte header's check byte comes from the CRC-32, so the source's CRC is
    // taken first and the header written; then writeData writes the data with
    // CrcRegister reset (returning its bytes, or -1 when it gave up). A source
    // that reads differently the second time is refused with E_FREAD. Returns the
    // header's bytes plus the data's, or -1.
    int64_t WriteEntryData(platform::TStream& source, int64_t size, bool encrypt,
                           const std::function<int64_t()>& writeData);
    int64_t SourceBytes = 0;
    // Whether StoreAlreadyCompressedFiles stores this name as it is: archives gain
    // nothing from another compression (programs often do, so ".EXE" is not one).
    bool StoreAsIs(const std::string& storedName) const;
    // After the replacement: the new archive's totals from each entry's packed and
    // unpacked size, and OnRead (Offset, 0-based index) for each entry added now.
    void
    ReportAddedEntries(const std::function<std::pair<int64_t, int64_t>(const THeadObject&)>& sizes);
    // Gathers the FileSpec items into Headers (merging with what is there).
    void Gather();
    // The source file opened for reading; raises E_FOPEN when it cannot be.
    std::unique_ptr<platform::TFileStream> OpenSource(const THeadObject& head);
    // The gathered file opened for reading, once OnBegin has accepted it under its
    // stored name (which the host may change: head.StoredName and EntryInfo get
    // the name to store). Null when declined.
    std::unique_ptr<platform::TFileStream> BeginSource(THeadObject& head);
    // Packing made an entry larger: the output goes back to dataStart and the
    // source to its start, writeStored writes the entry again stored (returning
    // its size), and what the packed attempt left past that is cut off. Returns
    // the stored size.
    int64_t StoreInstead(int64_t dataStart, platform::TStream& source, const std::string& path,
                         const std::function<int64_t()>& writeStored);
    // Writes bytes over what the output holds at `at` (a header whose sizes are
    // known now) and returns to the end of the output.
    void RewriteAt(int64_t at, const void* bytes, size_t n, const std::string& fn);
    int32_t ProgressStep() const { return 5 * (static_cast<int>(ProgressNotify) + 1); }
    bool Replaced() const { return replaced_; }
    // Opens the existing archive output for a writer that replaces DoCompress:
    // asks OnFileExists and OnNonWriteableArchive as the rules say. False: skip.
    bool AcceptExistingOutput(const std::string& output);
    // Writes an output file atomically: the body writes into a temporary file
    // beside target (Out() during the body), which then replaces target. Nothing
    // is left on failure.
    void WriteReplacing(const std::string& target,
                        const std::function<void(platform::TFileStream&)>& body);

private:
    void RunSteps();
    void CheckWriteable();
    void ListArchive();
    void GatherItem(const std::string& item);
    void Search(const std::string& dir, const std::string& mask, const std::string& startDir);
    void Merge(const std::string& path, const std::string& stored, const platform::TSearchRec& rec);
    void MergeFolder(const std::string& path, const std::string& startDir);
    void RebuildArchive();
    void CopyEntry(THeadObject& head);
    void ReplaceArchive();
    void MoveAcrossFileSystems();
    void DeleteMovedSources();
    bool IsArchiveItself(const std::string& path) const;
    void DropDeletedEntries();
    void CloseRun();

    // A gathered file and where its content ended up, for deleting after a move.
    struct TSource {
        std::string Path, StoredName;
        int64_t Head = -1;      // the Headers entry written from it
        bool Identical = false; // an old entry already held exactly this file
    };

    TZipCipher zipCipher_; // installed by WriteEntryData for an enciphered entry
    TArcType ownType_;
    std::string ownDefaultExt_, defaultExt_, defaultDir_;
    std::vector<TCompressMethod> allowed_;
    TCompressMethod method_;
    TDeflateType deflateType_ = dtDeflateN;
    int level_ = 7;
    std::vector<std::string> paths_, excludes_;

    std::unique_ptr<platform::TFileStream> out_;
    platform::TStream* target_ = nullptr;
    std::string tempName_;
    bool hasOldArchive_ = false;
    bool replaced_ = false;
    std::unordered_map<std::string, size_t> byName_; // lower-cased stored name -> index
    std::vector<TSource> sources_;
    std::string canonicalArchive_;
    int64_t archiveDone_ = 0;
    uint8_t lastFilePercent_ = 255, lastArchivePercent_ = 255;
};

} // namespace vro
