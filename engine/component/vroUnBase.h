// The extraction driver shared by every extractor: checks, opening, the scan and
// extraction passes' common steps (selection, output naming, the begin and
// file-exists handshake, output creation, stored copies, dates and attributes,
// progress, the end-of-entry report) and the run's closing steps. A format only
// writes ExtractEntries and strings these steps together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/codecs/vroCodec.h"
#include "engine/codecs/vroLzh.h"
#include "engine/component/vroBase.h"

namespace vro {

class TZipMethodDecoder;

// One entry chosen by the scan pass, copied from the format's header.
struct TSelectedEntry {
    uint16_t Flags = 0; // the format's header flags (ZIP: bit 0 encrypted)
    uint32_t Method = 0;
    int64_t HeaderOffset = 0;
    int64_t PackedSize = 0;
    int64_t UnpackedSize = 0;
    uint32_t CRC = 0;
    int32_t Attributes = 32; // formats without stored attributes keep the archive bit
    std::string Name;        // as the scan decoded it; the extraction pass uses this one
};

class TUnBase : public TZipCommon {
public:
    TUnBase();
    ~TUnBase() override;

    // One run over the archive writing files (Extract) or nothing (Test). Returns
    // false when the run was refused or ended by an error; every error has been
    // passed to OnError before.
    bool Extract();
    bool Test();

    bool RestoreFileAttr = true;
    // A password that was refused or never given right ends the whole run (true),
    // or fails only its own entry while the run goes on with the next (false).
    bool PasswordFailureEndsRun = true;
    TCpuType CpuType = cptAuto;
    // The output folder (host path, kept with a trailing "/"); empty means the
    // archive's own folder.
    void SetExtractDir(const std::string& value);

    // The counters of the run in progress.
    int32_t RecNum = 0;
    uint32_t MaxFileDate = 0;
    int64_t ArchiveTotal = 0, ArchiveUnpackedTotal = 0;
    int64_t ArchiveRemaining = 0, EntryRemaining = 0;
    bool Testing() const { return testing_; }

protected:
    // Walks the archive and extracts the selected entries; each format overrides it.
    virtual void ExtractEntries() {}
    // The archive is opened by the run (false for formats whose library opens it).
    virtual bool OpensArchive() const { return true; }

    // Scan pass: selects the entry when its name passes the masks; true when the
    // scan may stop here (a single plain name found).
    bool SelectEntry(const std::string& name, const TSelectedEntry& entry, uint32_t dosDateTime);
    TvroFileList<TSelectedEntry> SelectedEntries;

    // Extraction pass steps.
    void BuildOutputName(const std::string& storedName);
    bool BeginEntry(std::string& storedName, TDateTime date);
    bool CreateOutputFile(const std::string& storedName);
    void FinishEntry(uint32_t attributes, uint32_t dosDateTime);
    // The end-of-entry report. An entry whose check passed still fails when it
    // broke what DeclareEntrySizes announced: the archive ended inside its data, or
    // its decoding produced another number of bytes than its header gives.
    void ReportEnd(bool crcPass, const std::string& storedName);
    // The current entry's header sizes (after BeginEntry; -1 where the format has
    // none). A short or wrong file must never end as passed because the few bytes
    // that are there match the CRC.
    void DeclareEntrySizes(int64_t packed, int64_t unpacked);
    // One entry's output: creates the file, runs decode (which returns whether the
    // data checked out), always finishes the file, then reports the entry's end. An
    // engine error fails this entry only (it was reported when raised); ERunEnded
    // still ends the run.
    void WriteEntry(const std::string& storedName, uint32_t attributes, uint32_t dosDateTime,
                    const std::function<bool()>& decode);
    // Copies EntryRemaining bytes of stored data to the output in 32 KiB chunks,
    // deciphered by the installed cipher when asked.
    void CopyStored(bool decrypt, TCrcKind crc);
    void StartEntryProgress(int64_t size, int64_t total);
    void ProgressTick(int64_t done, int64_t size, bool perByte, int64_t total);

    // Where the current entry's bytes go: the output file, or a sink when testing.
    platform::TStream& Output();

    // The decoders' input: the entry's remaining packed bytes through ReadBlock,
    // with progress; nothing more once Cancel is set.
    TCodecInput EntryInput(bool decrypt, int64_t entrySize);
    // Progress for a decoder that takes its input in chunks: the same events, in
    // the same order, as one tick per input byte would give.
    void ProgressPerByte(int64_t consumed, int64_t size, int64_t total);
    // Raises the error of an LZH-family decoder's failed result: a bad code, or
    // data that ended before the declared size (the partial file never passes).
    void RaiseIfLzhFailed(TLzhResult result);

    // Counts the entry's produced bytes for the size check of ReportEnd.
    int64_t DoWriteBlock(platform::TStream* file, platform::TStream* stream, bool addCrc,
                         int64_t count, TCrcKind crc, bool crypt, uint8_t* buffer) override;

private:
    // The decoder of the ZIP methods that the ZIP and BH extractors own works
    // through the extraction pass steps above.
    friend class TZipMethodDecoder;

    // The check behind ReportEnd: false (after reporting why) when the entry broke
    // its declared sizes.
    bool SizesMet(const std::string& fn);

    bool Run(bool testing);
    void OpenRun();
    void CloseRun();
    uint8_t Percent(int64_t part, int64_t whole) const;

    bool testing_ = false;
    bool opened_ = false;
    std::string extractRoot_;
    std::unique_ptr<platform::TStream> output_;
    int32_t stepPercent_ = 10;
    int64_t entryStep_ = 0, archiveStep_ = 0;
    // The current entry's declared sizes and what its decoding met.
    int64_t declaredPacked_ = -1, declaredUnpacked_ = -1;
    int64_t producedBytes_ = 0;
    bool inputRanOut_ = false;
};

} // namespace vro
