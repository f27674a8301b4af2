// ACE's Huffman codes: each table is sent as code widths (themselves coded with
// a small table of 3-bit widths, runs of zero widths and a running difference),
// and codes are handed out from the shortest width up in the order of ACE's own
// sort of the widths, which the decoder has to repeat exactly because equal
// widths are not kept in symbol order.
#pragma once

#include <cstdint>
#include <vector>

#include "extlibs/unace/AceBitReader.h"

namespace ace {

class TAceHuffman {
public:
    // Reads a table of up to symbolCount + 1 symbols whose codes are at most
    // maxWidth bits. False on a table that does not fit (damaged data).
    bool ReadTable(TAceBitReader& in, int maxWidth, int symbolCount);
    // The next symbol of the stream.
    int Decode(TAceBitReader& in) const {
        const uint16_t symbol = codes_[in.Peek(maxWidth_)];
        in.Skip(widths_[symbol]);
        return symbol;
    }

private:
    // Fills codes_ (a lookup by the next maxWidth bits) from widths[0, count).
    static bool MakeCodes(int maxWidth, int count, std::vector<uint8_t>& widths,
                          std::vector<uint16_t>& codes);

    int maxWidth_ = 1;
    std::vector<uint8_t> widths_ = std::vector<uint8_t>(1, 1);
    std::vector<uint16_t> codes_ = std::vector<uint16_t>(2, 0);
};

} // namespace ace
