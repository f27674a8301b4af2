/*
 * Dispatches one entry by its method and decodes stored and ACE 1.0 LZ77 data in pieces of up to
 * 64 KiB. Both paths work through lz77_, which keeps its window across Decode calls, so each call
 * sees what earlier entries put into the window.
 */
#include "extlibs/unace/AceDecoder.h"

#include <algorithm>
#include <vector>

namespace ace {

namespace {

constexpr size_t kChunk = 65536;

} // namespace

TDecodeResult TAceDecoder::Decode(uint8_t method, uint64_t size, const TByteSource& in,
                                  const TByteSink& out) {
    // Each entry, whatever its method, first tells the window that a new entry starts.
    lz77_.StartEntry();
    switch (method) {
    case kMethodStored: return Stored(size, in, out);
    case kMethodLz77: return Lz77(size, in, out);
    case kMethodBlocked: return Blocked(size, in, out);
    default: return TDecodeResult::Damaged;
    }
}

// Stored data still joins the window: a solid archive's next entry may refer to it.
TDecodeResult TAceDecoder::Stored(uint64_t size, const TByteSource& in, const TByteSink& out) {
    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t left = size; left > 0;) {
        const size_t got = in(buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
        // A source that yields nothing before size bytes have been read means the data ends early.
        if (got == 0) return TDecodeResult::Damaged;
        lz77_.Append(buffer.data(), got);
        if (!out(buffer.data(), got)) return TDecodeResult::Stopped;
        left -= got;
    }
    return TDecodeResult::Done;
}

TDecodeResult TAceDecoder::Lz77(uint64_t size, const TByteSource& in, const TByteSink& out) {
    // Each entry gets its own bit reader over the source.
    TAceBitReader bits(in);
    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t left = size; left > 0;) {
        std::optional<TAceMode> next;
        // At most the bytes still owed are asked for, so output never runs past size. A zero count
        // counts as damage, since the loop would otherwise never end.
        const int64_t got = lz77_.Produce(
            bits, buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)), next);
        // ACE 1.0 knows no mode switches.
        if (got <= 0 || next) return TDecodeResult::Damaged;
        if (!out(buffer.data(), static_cast<size_t>(got))) return TDecodeResult::Stopped;
        left -= static_cast<uint64_t>(got);
    }
    return TDecodeResult::Done;
}

} // namespace ace
