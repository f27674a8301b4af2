// BLAKE2sp, the 256-bit hash some archives store in place of a CRC-32: eight
// BLAKE2s instances (RFC 7693) hash the input's 64-byte blocks in turn (block
// i goes to leaf i mod 8), and a root BLAKE2s hashes the eight leaf digests.
// Tree parameters: fanout 8, depth 2, inner length 32; the last leaf and the
// root finish as last nodes. Unkeyed only: archives use no key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vro {

using TBlake2Digest = std::array<uint8_t, 32>;

// Where a BLAKE2s instance stands in a hash tree; the defaults make plain
// sequential BLAKE2s-256.
struct TBlake2sNode {
    uint8_t Fanout = 1, Depth = 1;
    uint32_t NodeOffset = 0;
    uint8_t NodeDepth = 0, InnerLength = 0;
    bool LastNode = false;
};

// One BLAKE2s-256 instance, fed in pieces of any size.
class TBlake2s {
public:
    explicit TBlake2s(const TBlake2sNode& node = {});
    void Update(const uint8_t* data, size_t size);
    TBlake2Digest Final();

private:
    void Compress(const uint8_t* block, bool last);

    std::array<uint32_t, 8> h_;
    uint64_t counter_ = 0;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    bool lastNode_;
};

class TBlake2sp {
public:
    TBlake2sp();
    void Update(const void* data, size_t size);
    TBlake2Digest Final();

private:
    std::array<TBlake2s, 8> leaves_;
    uint64_t total_ = 0; // bytes taken so far: which leaf the next block goes to
};

} // namespace vro
