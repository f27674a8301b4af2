// The ACE extractor: the ACE library (unace.so, loaded once per process) reads
// the archive and decodes; this class keeps selection, naming, the begin and end
// events, progress, passwords and volumes as every extractor does. The library
// reaches the run through the two callbacks of its open record, data and next
// volume.
#pragma once

#include <string>

#include "engine/extract/vroUnLibrary.h"
#include "engine/libapi/vroUnAceApi.h"

namespace vro {

class TUnACE : public TUnLibrary {
public:
    TUnACE();

    // Whether unace.so was found beside the program with all its entry points.
    static bool LibraryLoaded();

protected:
    void ExtractEntries() override;
    void ScanVolume(const std::string& volume) override;

private:
    void* OpenArchive();
    void ReopenAt(void*& handle, int headerIndex, TAceHeaderData& header);
    int32_t ExtractEntry(void* handle, const TAceHeaderData& header, const std::string& name,
                         bool reportFailure);

    int32_t selectedCount_ = 0; // entries the pre-scans selected
    bool multiVolume_ = false;  // the main header says the archive is a volume set
    bool scanCutShort_ = false; // a pre-scan stopped on a header or data the file cuts
};

} // namespace vro
