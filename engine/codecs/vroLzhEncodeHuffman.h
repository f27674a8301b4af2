// The Huffman codes of the -lh5- encoder's blocks: code lengths from symbol
// counts, at most 16 bits long, and the canonical codewords TCanonicalHuffman
// reads (shortest first, within one length in symbol order, first bit highest).
#pragma once

#include <cstdint>
#include <vector>

namespace vro {

struct TLzhCode {
    static constexpr int kMaxLength = 16;

    // Fewer than two symbols in use: the block codes this one (the symbol 0 when
    // none is used) with no bits at all, as a single-symbol table says.
    int single = -1;
    std::vector<uint8_t> lengths; // 0 for a symbol not in use
    std::vector<uint16_t> codes;

    // The number of lengths a table must list: up to the last symbol in use.
    int UsedCount() const {
        int n = static_cast<int>(lengths.size());
        while (n > 0 && lengths[n - 1] == 0)
            --n;
        return n;
    }
};

// The Huffman code of freqs[0, count); should a length exceed 16 bits, the
// deepest codes are folded up to 16 and shorter ones lengthened to pay for it.
TLzhCode BuildLzhCode(const uint32_t* freqs, int count);

} // namespace vro
