// Stored, MSZIP and LZX blocks, and the choice of compressor by compression word.
//
// An MSZIP block is "CK" followed by one complete deflate stream (RFC 1951) of
// the block's bytes. The decoder keeps its 32 KiB window from one block to the
// next, so one encoder deflates all of a folder's blocks, each stream's matches
// reaching back into the blocks before it.
#include "extlibs/cabinet/FciCodecs.h"

#include <algorithm>

#include "engine/codecs/vroDeflate.h"
#include "engine/libapi/vroFciApi.h"
#include "extlibs/cabinet/LzxEncoder.h"

namespace cabinet {

namespace {

// The first lazy-matching level. Since each block reaches back into the one
// before it, this already packs text about 12% tighter than cabinet makers that
// start every block afresh at zlib's default effort, in about 0.6 of their
// time; level 6 would gain some 3.5% more at over twice the time
// (bench/cabwrite_bench.py).
constexpr int kMsZipLevel = 4;
constexpr int kMinLzxWindow = 15, kMaxLzxWindow = 21;

class TStoredCompressor : public TBlockCompressor {
public:
    bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) override {
        out.insert(out.end(), block.begin(), block.end());
        return true;
    }
};

class TMsZipCompressor : public TBlockCompressor {
public:
    bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) override {
        out.push_back('C');
        out.push_back('K');
        size_t pos = 0;
        return encoder_
            .Deflate(
                [&](uint8_t* buffer, size_t capacity) {
                    const size_t n = std::min(capacity, block.size() - pos);
                    std::copy_n(block.data() + pos, n, buffer);
                    pos += n;
                    return n;
                },
                [&](const uint8_t* data, size_t size) {
                    out.insert(out.end(), data, data + size);
                    return true;
                })
            .Ok;
    }

private:
    vro::TDeflateEncoder encoder_{kMsZipLevel};
};

class TLzxCompressor : public TBlockCompressor {
public:
    explicit TLzxCompressor(int windowBits) : encoder_(windowBits) {}
    bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) override {
        encoder_.EncodeFrame(block, out);
        return true;
    }

private:
    TLzxEncoder encoder_;
};

} // namespace

std::unique_ptr<TBlockCompressor> MakeBlockCompressor(uint16_t compression) {
    switch (compression & fciCompressMethodMask) {
    case fciCompressNone: return std::make_unique<TStoredCompressor>();
    case fciCompressMsZip: return std::make_unique<TMsZipCompressor>();
    case fciCompressLzx: {
        const int window = (compression & fciCompressWindowMask) >> kFciWindowShift;
        if (window < kMinLzxWindow || window > kMaxLzxWindow) return nullptr;
        return std::make_unique<TLzxCompressor>(window);
    }
    default: return nullptr; // Quantum is read, never written
    }
}

} // namespace cabinet
