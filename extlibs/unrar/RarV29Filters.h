// The filters of RAR 3 LZ data: small programs for the archiver's virtual
// machine that rewrite a block of the output before it is written (x86 call
// addresses, deltas of interleaved channels, pictures, sound). Only the
// archiver's standard programs are run, recognised by their CRC; a stream
// carrying any other program is not decoded.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "extlibs/unrar/RarBits.h"

namespace unrar {

class TRarV29Filters {
public:
    void Reset();
    // A filter record read from the LZ stream (its first byte, then the rest),
    // for the block starting relative to the window's position.
    TDecodeResult Add(uint8_t firstByte, const std::vector<uint8_t>& record, uint64_t position);
    // Writes the window out up to its position, each filtered block as its
    // filter's output; a block not yet complete waits.
    TDecodeResult WriteOut(TRarWindow& window);

    enum class TKind : uint8_t { E8, E8E9, Delta, Rgb, Audio };

private:
    struct TPending {
        size_t Program;
        uint64_t Start;
        uint32_t Length;
        std::array<uint32_t, 7> Registers;
    };

    bool Run(const TPending& filter, std::vector<uint8_t>& memory, size_t& outAt, uint32_t& outSize,
             uint64_t fileOffset) const;

    std::vector<TKind> programs_;
    std::vector<uint32_t> lastLengths_; // per program, for a record that omits it
    std::vector<TPending> pending_;
    size_t lastProgram_ = 0;
};

} // namespace unrar
