// The ZOO extractor: follows the directory chain from the archive header (only
// forward, so a looping chain ends), selects entries by their stored names, and
// decodes each by its method: stored, LZW, or the LZH method that zoo 2.1 shares
// with LHA's -lh5-. Every entry is checked against its CRC-16.
#pragma once

#include "engine/component/vroUnBase.h"

namespace vro {

struct TZooEntry;

class TUnZOO : public TUnBase {
protected:
    void ExtractEntries() override;

private:
    void Scan(int64_t firstEntry);
    bool ReadEntry(int64_t pos, TZooEntry& entry);
    void ExtractEntry(const TSelectedEntry& selected);
    void Decode(const TZooEntry& entry);
};

} // namespace vro
