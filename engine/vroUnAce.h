// The ACE extractor: the ACE library (unace.so, loaded once per process) reads
// the archive and decodes; this class keeps selection, naming, the begin and end
// events, progress, passwords and volumes as every extractor does. The library
// reaches the run through the two callbacks of its open record, data and next
// volume.
#pragma once

#include <exception>
#include <set>
#include <string>

#include "engine/vroUnAceApi.h"
#include "engine/vroUnBase.h"

namespace vro {

class TUnACE : public TUnBase {
public:
    // The password in use; unlike the engine's, it survives runs and is cleared
    // only when the library rejects it.
    std::string Password;

    // Whether unace.so was found beside the program with all its entry points.
    static bool LibraryLoaded();

    // The library's callbacks; they reach the running extractor through a
    // reference set for the run, so one ACE run can be active at a time.
    int32_t DataReceived(const uint8_t* data, int32_t size);
    int32_t NextVolumeWanted(char* volumeName, int32_t mode);

protected:
    void ExtractEntries() override;
    bool OpensArchive() const override { return false; }

private:
    void* OpenArchive();
    void ReopenAt(void*& handle, int headerIndex, TAceHeaderData& header);
    void PreScan(const std::string& volume, int64_t start);
    int32_t ExtractEntry(void* handle, const TAceHeaderData& header, const std::string& name,
                         bool reportFailure);
    bool PasswordStep(void*& handle, TAceHeaderData& header, int headerIndex,
                      const std::string& name);
    void RethrowPending();

    bool skipping_ = true; // the entry being read is not extracted: data goes nowhere
    int64_t entrySize_ = 0;
    int64_t unpackedRemaining_ = 0;
    int32_t firstVolumeNumber_ = 0;
    int32_t selectedCount_ = 0; // entries the pre-scans selected
    bool multiVolume_ = false;  // the main header says the archive is a volume set
    std::set<std::string> scannedVolumes_;
    std::exception_ptr pending_; // raised inside a callback, rethrown after the library call
};

} // namespace vro
