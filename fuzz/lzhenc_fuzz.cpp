// The LZH encoders as round trips. The first byte picks the method (bit 0: -lh5-
// or -lh1-), the size of the pieces the input arrives in (bits 1 to 6) and
// whether the rest is the data as it is or (bit 7) repeated, a counting byte
// after each copy, to some 150 KiB: inputs that long reach the encoders' block
// ends, buffer slides and tree rebuilds, which the fuzzer's short inputs do not. Aborts when our
// decoder does not give the data back, when an output piece before the last is short, or when the
// give-up signal (limit: the data's size) disagrees with the packed size the encoder produced
// without it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/codecs/vroLzh.h"
#include "engine/codecs/vroLzhEncode.h"

namespace {

constexpr size_t kTiledSize = 150 * 1024;

struct TPacked {
    vro::TLzhEncodeResult result;
    std::string bytes;
};

TPacked Encode(bool lh5, const uint8_t* data, size_t size, size_t pieceSize, uint64_t limit) {
    size_t next = 0;
    const vro::TCodecInput input = [&](uint8_t* buffer, size_t capacity) {
        size_t n = capacity < pieceSize ? capacity : pieceSize;
        n = n < size - next ? n : size - next;
        std::memcpy(buffer, data + next, n);
        next += n;
        return n;
    };
    TPacked p{};
    bool shortPieceSeen = false;
    const vro::TCodecOutput output = [&](const uint8_t* bytes, size_t n) {
        if (shortPieceSeen || n == 0 || n > vro::kCodecWindowSize) std::abort();
        shortPieceSeen = n < vro::kCodecWindowSize;
        p.bytes.append(reinterpret_cast<const char*>(bytes), n);
        return true;
    };
    p.result = lh5 ? vro::EncodeLh5(input, output, limit) : vro::EncodeLh1(input, output, limit);
    return p;
}

bool DecodesTo(bool lh5, const std::string& packed, const uint8_t* data, size_t size) {
    size_t next = 0, produced = 0;
    bool same = true;
    const vro::TCodecInput input = [&](uint8_t* buffer, size_t capacity) {
        const size_t n = capacity < packed.size() - next ? capacity : packed.size() - next;
        std::memcpy(buffer, packed.data() + next, n);
        next += n;
        return n;
    };
    const vro::TCodecOutput output = [&](const uint8_t* bytes, size_t n) {
        same = same && n <= size - produced && std::memcmp(bytes, data + produced, n) == 0;
        produced += n;
        return same;
    };
    const vro::TLzhResult r =
        lh5 ? vro::DecodeStatic(input, output, vro::kLh5Params, vro::TLzhHistory::Blanks, size)
            : vro::DecodeDynamic(input, output, size);
    return r == vro::TLzhResult::Done && same && produced == size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool lh5 = (data[0] & 1) == 0;
    const size_t pieceSize = 1 + ((data[0] >> 1) & 0x3F) * 521u;
    std::vector<uint8_t> input(data + 1, data + size);
    if ((data[0] & 0x80) && !input.empty()) {
        const std::vector<uint8_t> copy = input;
        for (uint8_t count = 0; input.size() < kTiledSize; ++count) {
            input.insert(input.end(), copy.begin(), copy.end());
            input.push_back(count);
        }
    }
    const uint8_t* payload = input.data();
    const size_t payloadSize = input.size();

    const TPacked whole = Encode(lh5, payload, payloadSize, pieceSize, vro::kNoOutputLimit);
    if (whole.result != vro::TLzhEncodeResult::Done) std::abort();
    if (!DecodesTo(lh5, whole.bytes, payload, payloadSize)) std::abort();

    const TPacked limited = Encode(lh5, payload, payloadSize, pieceSize, payloadSize);
    const bool larger = whole.bytes.size() > payloadSize;
    if ((limited.result == vro::TLzhEncodeResult::Larger) != larger) std::abort();
    return 0;
}
