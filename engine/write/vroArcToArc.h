// The archive converter: turns any archive the engine can extract into a ZIP,
// JAR, TAR or TAR+GZIP archive (and the other writers' formats as they join the
// table in vroArcToArc.cpp). It extracts the input into a private temporary
// folder with the extractor of its type, compresses that folder with the writer
// of the output type, optionally tests the result, and removes the folder,
// reporting each phase through its own events.
//
// Nothing is lost on the way: entries that fail to extract are left out of the
// output rather than packed half-written, the output is built in a staging
// folder beside its destination and moved into place only once complete, so an
// existing output survives any failure, and the temporary folders are removed
// after every run, whatever ended it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/component/vroBase.h"

namespace vro {

class TArc2Arc : public TZipCommon {
public:
    using NotifyFn = std::function<void(Sender)>;
    using BeginFn =
        std::function<void(Sender, const std::string& FN, int32_t RecNum, bool& Extract)>;
    using EndFn = std::function<void(Sender, const std::string& FN, bool CRC_PASS)>;
    using IntegrityFn = std::function<void(Sender, const std::string& FN)>;
    using IntegrityStatusFn = std::function<void(Sender, const std::string& FN, bool PassFail)>;

    TArc2Arc();

    // The input is ArchiveFile (detected on assignment); FileSpec selects its
    // entries (empty: all). The output is OutArchiveFile, which gets the output
    // type's extension when it has none (see OutputArchive).
    std::string OutArchiveFile;
    TOutArcType OutArcType = tyZip;
    // amCreateNew replaces an existing output (once OnFileExists accepts);
    // amAddToArc adds the converted files to it.
    TOutArcMethod OutArcMethod = amCreateNew;
    // Tests the output afterwards, when OnIntegrityStatus is assigned.
    bool IntegrityCheck = true;
    // 0: the output holds bare file names; 1: names keep their folders; other
    // values keep the writer's own default.
    int32_t SaveDir = 0;

    // The run; Sender is the component of the phase (extractor, writer, tester).
    NotifyFn OnExtractActivate, OnExtractDeactivate;
    BeginFn OnExtractBegin; // FN: the file's path below the temporary folder
    EndFn OnExtractEnd;     // the same FN
    NotifyFn OnCompressActivate, OnCompressDeactivate;
    BeginFn OnCompressBegin;
    EndFn OnCompressEnd;
    NotifyFn OnIntegrityActivate, OnIntegrityDeactivate;
    IntegrityFn OnIntegrityBegin, OnIntegrityEnd;
    IntegrityStatusFn OnIntegrityStatus;

    // Converts ArchiveFile into the output. True when the output archive was
    // written and put in place; entries that failed to extract (reported through
    // OnExtractEnd) are missing from it. False when the run was refused,
    // declined, cancelled or ended by an error (reported through OnError).
    bool Convert();
    // Cancelling the converter cancels the component running the current phase.
    void SetCancel(bool value) override;

    // The file the run writes: OutArchiveFile, with the extension of OutArcType
    // added when it has none.
    std::string OutputArchive() const;

private:
    bool Run();
    bool AcceptExistingOutput(const std::string& output);
    bool ExtractPhase(const std::string& tempDir);
    bool CompressPhase(const std::string& tempDir, const std::string& output);
    void SeedStaged(const std::string& output, const std::string& staged, bool compressedTar);
    void IntegrityPhase(const std::string& output);

    TZipCommon* phase_ = nullptr; // the extractor, writer or tester running now
};

} // namespace vro
