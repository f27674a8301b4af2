// ACE's LZ77 stage (the whole of ACE 1.0 compression and the LZ77 modes of 2.0):
// blocks of symbols coded with a literal/match table and a length table, matches
// reusing one of the last four distances or naming a new one, all over a window
// of 4 MiB that a solid archive keeps from one entry to the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "extlibs/unace/AceHuffman.h"
#include "extlibs/unace/AceMode.h"

namespace ace {

class TAceLz77 {
public:
    static constexpr uint32_t kWindowSize = uint32_t{1} << 22;

    // calloc: the window's pages cost nothing until a stream reaches them.
    TAceLz77() : window_(static_cast<uint8_t*>(std::calloc(kWindowSize, 1))) {
        if (!window_) throw std::bad_alloc();
    }

    // A new entry: the distance history and the block in hand are dropped; the
    // window stays (solid archives go on from it).
    void StartEntry();
    // Decodes up to want bytes into out, stopping early at a mode switch, which
    // goes to next. Returns the bytes decoded, or -1 on damaged data.
    int64_t Produce(TAceBitReader& in, uint8_t* out, size_t want, std::optional<TAceMode>& next);
    // Bytes the other modes produced: later matches may reach back into them.
    void Append(const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            Put(data[i]);
    }

private:
    // The next symbol; a new block's tables come first when the block is spent.
    int32_t ReadSymbol(TAceBitReader& in);
    bool StartMatch(TAceBitReader& in, int32_t code);
    uint32_t RecallDistance(int age);
    void Put(uint8_t byte) { window_[position_++ & (kWindowSize - 1)] = byte; }

    struct TFree {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], TFree> window_;
    uint32_t position_ = 0;
    std::array<uint32_t, 4> distances_{}; // the last distances, newest last
    TAceHuffman symbols_, lengths_;
    uint32_t blockLeft_ = 0; // symbols left in the block
    uint32_t matchLeft_ = 0, matchDistance_ = 0;
};

} // namespace ace
