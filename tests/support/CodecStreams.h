// A codec's ends for tests: input served from bytes in memory in pieces of a
// chosen size (decoders must not assume the input arrives whole) and output
// collected into a string, with the size of every piece for the tests that
// check how the output was cut.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codecs/vroCodec.h"

namespace testing_support {

// Hands out data at most pieceSize bytes a call; data must outlive the input.
inline vro::TCodecInput InputFrom(std::string_view data, size_t pieceSize = SIZE_MAX) {
    return [data, pieceSize, next = size_t{0}](uint8_t* buffer, size_t capacity) mutable {
        const size_t n = std::min({capacity, pieceSize, data.size() - next});
        std::copy_n(data.data() + next, n, buffer);
        next += n;
        return n;
    };
}

// Appends every piece to out and, when pieces is given, its size to pieces.
inline vro::TCodecOutput OutputTo(std::string& out, std::vector<size_t>* pieces = nullptr) {
    return [&out, pieces](const uint8_t* data, size_t size) {
        out.append(reinterpret_cast<const char*>(data), size);
        if (pieces) pieces->push_back(size);
        return true;
    };
}

} // namespace testing_support
