// Building Huffman codes for an encoder: code lengths from symbol frequencies,
// limited to a maximum length, then the canonical codewords for those lengths.
#pragma once

#include <cstdint>

namespace vro {

// lengths[s] for s in [0, count): 0 for a symbol of frequency 0, else 1 to
// maxLength, minimising the sum of frequency * length under that limit. When
// fewer than two symbols are used, symbols of frequency 0 are given codes as well
// so that the result is always a complete code of at least two codewords (every
// decoder accepts that shape). count is at most 656 and at
// least 2; maxLength at most 16.
void BuildLimitedLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);

// The canonical codewords of RFC 1951 3.2.2 for the lengths, bit-reversed so that
// they can be written least-significant bit first.
void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);

} // namespace vro
