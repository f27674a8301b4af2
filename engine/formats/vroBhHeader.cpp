/*
 * Reads the BH entry header at a position, then its name bytes, and works out where the entry's
 * packed data starts and where the following header lies.
 */
#include "engine/formats/vroBhHeader.h"

#include "engine/formats/vroStoredNames.h"

namespace vro {

bool ReadBhEntry(const TReadAt& readAt, int64_t pos, TBhEntry& entry) {
    uint8_t block[TBhHeader::kSize];
    entry = {};
    if (!readAt(pos, block, sizeof block) || !TBhHeader::Parse(block, sizeof block, entry))
        return false;
    std::string raw(entry.NameLength, '\0');
    if (!readAt(pos + TBhHeader::kSize, raw.data(), entry.NameLength)) return false;
    // A zero byte inside the stored name length ends the name there.
    entry.Name = walk::NameFromArchive(raw.substr(0, raw.find('\0')));
    entry.Position = pos;
    entry.DataStart = pos + TBhHeader::kSize + entry.NameLength;
    entry.Next = entry.DataStart + entry.PackedSize;
    return true;
}

} // namespace vro
