// The HA extractor: walks the entries back to back from the archive header,
// selects them by their stored paths, and decodes each by its method (stored,
// ASC or HSC), checking it against its CRC-32 and original size. Folder entries
// carry no data; a header cut short ends the walk as damage, the entries before
// it still extracted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/component/vroUnBase.h"

namespace vro {

class TUnHA : public TUnBase {
protected:
    void ExtractEntries() override;

private:
    struct TEntry {
        uint8_t Method = 0;
        bool Deleted = false;
        uint32_t Packed = 0, Original = 0, Crc = 0, UnixTime = 0;
        std::string Name;
        int64_t DataPosition = 0;
    };
    // Reads the entry at pos; false when its header is cut short.
    bool ReadEntry(int64_t pos, TEntry& entry);
    bool ReadZeroTerminated(std::string& text);
    void Scan();
    void ExtractEntry(const TSelectedEntry& selected);
    bool Decode(const TEntry& entry);
};

} // namespace vro
