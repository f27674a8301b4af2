// The EXE mode of ACE 2.0: before compression, the operands of x86 CALL (E8) and
// JMP (E9) instructions were turned from relative into absolute targets (CALL
// with a 16- or 32-bit operand by the mode's argument, JMP always 16-bit), which
// repeats them; decoding turns them back. An instruction is converted only when
// its whole operand lies inside the mode's data; one whose opcode falls in the
// last three bytes when the mode switches is carried into the next block of
// data, where the next mode decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ace {

// Takes decoded bytes in order; false stops the decoding.
using TByteSink = std::function<bool(const uint8_t* data, size_t size)>;

class TAceExeFilter {
public:
    // Converts and passes on what is certain; position is the entry offset of
    // the first byte passed on next.
    bool Feed(const uint8_t* data, size_t size, uint64_t position, bool wideCalls,
              const TByteSink& out);
    // The mode's data ends here: passes on all but a carried instruction.
    bool EndBlock(const TByteSink& out);
    // Passes on whatever is held, unconverted (the data goes on in another mode).
    bool Flush(const TByteSink& out);
    size_t Held() const { return held_.size(); }

private:
    bool PassOn(size_t count, const TByteSink& out);

    std::vector<uint8_t> held_;
    size_t cursor_ = 0; // the next byte of held_ to look at
};

} // namespace ace
