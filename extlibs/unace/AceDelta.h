// The DELTA mode of ACE 2.0: a block of bytes was regrouped into `distance`
// planes (every distance-th byte together, as the channels of a table or an
// image) and each byte replaced by its difference from the byte before, then
// compressed with LZ77. Decoding sums the differences and restores the order.
#pragma once

#include <cstdint>
#include <vector>

namespace ace {

// Undoes one block in place; previous is the last sum of the entry's previous
// DELTA block (0 at the entry's start) and is updated. False when the block's
// length and distance do not fit together (damaged data).
bool UndoDelta(std::vector<uint8_t>& block, uint32_t distance, uint8_t& previous);

} // namespace ace
