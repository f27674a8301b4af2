// The block compressors of the compression side: each turns a folder's data, one
// block of at most kCabBlockSize bytes at a time, into the payloads of its data
// blocks. A compressor lives as long as its folder, since MSZIP and LZX blocks
// continue from the history of the blocks before them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace cabinet {

class TBlockCompressor {
public:
    virtual ~TBlockCompressor() = default;
    // Appends the payload of one block to out; false when it cannot be made.
    virtual bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) = 0;
};

// The compressor of a folder compression word (engine/vroFciApi.h), or nullptr
// for a method or window size this library does not write.
std::unique_ptr<TBlockCompressor> MakeBlockCompressor(uint16_t compression);

} // namespace cabinet
