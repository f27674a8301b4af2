/*
 * Reverses ACE 2.0 DELTA in two steps: running byte sums first, then interleaving the planes back
 * into their original order.
 */
#include "extlibs/unace/AceDelta.h"

#include <cstddef>

namespace ace {

bool UndoDelta(std::vector<uint8_t>& block, uint32_t distance, uint8_t& previous) {
    if (distance == 0) return false;
    for (uint8_t& byte : block)
        previous = byte = static_cast<uint8_t>(byte + previous);
    // With 6 bytes and distance 2, planeSize is 3 and the output is bytes 0,3,1,4,2,5. With 7
    // bytes the loop reaches index 7 and fails.
    const size_t planeSize = block.size() / distance;
    std::vector<uint8_t> ordered;
    ordered.reserve(block.size());
    for (size_t column = 0; column < planeSize; ++column)
        for (size_t plane = 0; plane < block.size(); plane += planeSize) {
            if (plane + column >= block.size()) return false;
            ordered.push_back(block[plane + column]);
        }
    block = std::move(ordered);
    return true;
}

} // namespace ace
