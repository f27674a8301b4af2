// The BH writer: each gathered file becomes a 37-byte entry header, its name
// ("/" between folders) and its data, stored, deflated or "fused" (the LHA -lh5-
// coding: static Huffman over an 8 KiB dictionary), optionally behind the
// traditional ZIP cipher. Data that packing would make larger is stored. Entries
// of the old archive are copied byte for byte. The layout is in vroBhHeader.h.
#pragma once

#include <cstdint>

#include "engine/component/vroCompBase.h"

namespace vro {

class TBlakHole : public TCompBase {
public:
    TBlakHole();

protected:
    void ReadDirectory() override;
    void ReadEntryInfo(const THeadObject& head) override;
    TEntryFacts OldEntryFacts(const THeadObject& head) const override;
    bool CompressFile(THeadObject& head) override;
    void AfterReplace() override;

private:
    // Writes the data (behind its cipher header when encrypting); -1 when packing
    // would have made it larger than the source.
    int64_t WriteData(platform::TStream& source, int64_t size, uint8_t method, bool encrypt);
};

} // namespace vro
