/*
 * Reads one ZOO directory entry in stages, so an end entry shorter than a full block still reads,
 * then fetches any long name and folder and decodes the stored name.
 */
#include "engine/formats/vroZooHeader.h"

#include "engine/formats/vroStoredNames.h"

namespace vro {

EZooRead ReadZooEntry(const TReadAt& readAt, int64_t pos, TZooEntry& entry) {
    uint8_t block[kZooBlockSize] = {};
    if (!readAt(pos, block, TZooEntry::kFixedSize)) return EZooRead::Cut;
    entry = TZooEntry::Parse(block);
    if (!entry.TagOk) return EZooRead::BadTag;
    // Checked before reading the rest of the block, because the end entry may stop at its fixed
    // part.
    if (entry.Next == 0) return EZooRead::End;
    const int rest = kZooBlockSize - TZooEntry::kFixedSize;
    if (!readAt(pos + TZooEntry::kFixedSize, block + TZooEntry::kFixedSize, rest))
        return EZooRead::Cut;
    // Parsed again now that the variable-part lengths at bytes 51-57 are read.
    entry = TZooEntry::Parse(block);
    std::string variablePart;
    if (entry.HasVariablePart()) {
        variablePart.resize(entry.VariablePartSize());
        if (!readAt(pos + kZooBlockSize, variablePart.data(),
                    static_cast<int64_t>(variablePart.size())))
            return EZooRead::Cut;
    }
    entry.Name = walk::NameFromArchive(entry.StoredName(variablePart));
    return EZooRead::Ok;
}

} // namespace vro
