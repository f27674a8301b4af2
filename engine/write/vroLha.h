// The LHA writer: each gathered file becomes a level-0 header (name, sizes, DOS
// date-time, attribute byte, CRC-16 of the data) followed by its data, packed
// with -lh5- (static Huffman, 8 KiB dictionary), -lh1- (adaptive Huffman, 4 KiB
// ring) or stored as -lh0- when packing would make it larger. Entries of the old
// archive, whatever their header level, are copied byte for byte. Names are
// stored as the host spells them (UTF-8, "\" between folders), which LHA readers
// on this system show and extract unchanged.
#pragma once

#include "engine/component/vroCompBase.h"

namespace vro {

class TLha : public TCompBase {
public:
    TLha();

protected:
    void ReadDirectory() override;
    void ReadEntryInfo(const THeadObject& head) override;
    TEntryFacts OldEntryFacts(const THeadObject& head) const override;
    bool CompressFile(THeadObject& head) override;
    void AfterReplace() override;

private:
    // Writes the data by the method digit ('0', '1', '5'); -1 when packing gave up.
    int64_t WriteData(platform::TStream& source, int64_t size, char method);
};

} // namespace vro
