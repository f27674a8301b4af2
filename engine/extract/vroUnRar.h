// The RAR extractor: the RAR library (unrar.so, loaded once per process) reads
// the archive and decodes; this class keeps selection, naming, the begin and end
// events, progress, passwords and volumes as every extractor does. The library
// reaches the run through two callbacks, its data and its next volume.
#pragma once

#include <string>

#include "engine/extract/vroUnLibrary.h"
#include "engine/libapi/vroUnRarApi.h"

namespace vro {

class TUnRAR : public TUnLibrary {
public:
    TUnRAR();

    // Whether unrar.so was found beside the program with all its entry points.
    static bool LibraryLoaded();

protected:
    void ExtractEntries() override;
    // Reads the volume through a handle of its own that stays in that volume.
    void ScanVolume(const std::string& volume) override;

private:
    TRarHandle OpenArchive();
    void ReopenAt(TRarHandle& handle, int headerIndex, TRarHeaderRecord& header);
    int ExtractEntry(TRarHandle handle, const TRarHeaderRecord& header, const std::string& name,
                     bool reportFailure);
};

} // namespace vro
