// The RAR extractor: the RAR library (unrar.so, loaded once per process) reads
// the archive and decodes; this class keeps selection, naming, the begin and end
// events, progress, passwords and volumes as every extractor does. The library
// reaches the run through two callbacks, its data and its next volume.
#pragma once

#include <exception>
#include <set>
#include <string>

#include "engine/vroUnBase.h"
#include "engine/vroUnRarApi.h"

namespace vro {

class TUnRAR : public TUnBase {
public:
    // The password in use; unlike the engine's, it survives runs and is cleared
    // only when the library rejects it.
    std::string Password;

    // Whether unrar.so was found beside the program with all its entry points.
    static bool LibraryLoaded();

    // The library's callbacks; they reach the running extractor through a
    // reference set for the run, so one RAR run can be active at a time.
    int DataReceived(const uint8_t* data, int size);
    int NextVolumeWanted(char* volumeName, int mode);

protected:
    void ExtractEntries() override;
    bool OpensArchive() const override { return false; }

private:
    TRarHandle OpenArchive();
    void ReopenAt(TRarHandle& handle, int headerIndex, TRarHeaderRecord& header);
    void PreScan(const std::string& volume);
    int ExtractEntry(TRarHandle handle, const TRarHeaderRecord& header, const std::string& name,
                     bool reportFailure);
    bool PasswordStep(TRarHandle& handle, TRarHeaderRecord& header, int headerIndex,
                      const std::string& name);
    void RethrowPending();

    bool skipping_ = true; // the entry being read is not extracted: data goes nowhere
    int64_t entrySize_ = 0;
    int64_t unpackedRemaining_ = 0;
    int32_t firstVolumeNumber_ = 0;
    std::set<std::string> scannedVolumes_;
    std::exception_ptr pending_; // raised inside a callback, rethrown after the library call
};

} // namespace vro
