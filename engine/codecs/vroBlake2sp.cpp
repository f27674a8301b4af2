/*
 * Computes BLAKE2s-256 and builds BLAKE2sp from nine instances of it. TBlake2s keeps a 64-byte
 * buffer and compresses a block only once more input arrives, so Final can compress the true last
 * block with the last-block flag set. TBlake2sp deals the input out to eight leaf instances block
 * by block, then Final feeds the leaf digests, in offset order, into a root instance. Final is
 * meant to be called once, after all Update calls.
 */
#include "engine/codecs/vroBlake2sp.h"

#include <algorithm>
#include <cstring>

#include "engine/base/vroBytes.h"

namespace vro {

namespace {

constexpr size_t kBlockSize = 64, kDigestSize = 32, kLeaves = 8;

// The SHA-256 initial hash values.
constexpr std::array<uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// The message word order of each of the ten rounds.
constexpr uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// Every call passes n = 16, 12, 8 or 7, so the left shift by 32 - n is never a shift by 32.
constexpr uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void Mix(std::array<uint32_t, 16>& v, int a, int b, int c, int d, uint32_t x, uint32_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = Rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = Rotr(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = Rotr(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = Rotr(v[b] ^ v[c], 7);
}

} // namespace

// The parameter block's words: digest length 32, no key, the fanout and
// depth, leaf length 0, the node offset, node depth and inner length; no salt
// or personalisation.
TBlake2s::TBlake2s(const TBlake2sNode& node) : h_(kIv), lastNode_(node.LastNode) {
    // Word 0 holds the digest length in byte 0, key length 0 in byte 1, fanout in byte 2 and depth
    // in byte 3; for a leaf that is 32 | 8 << 16 | 2 << 24 = 0x02080020. Word 1, the leaf length,
    // stays as the IV.
    h_[0] ^= kDigestSize | static_cast<uint32_t>(node.Fanout) << 16 |
             static_cast<uint32_t>(node.Depth) << 24;
    h_[2] ^= node.NodeOffset;
    h_[3] ^= static_cast<uint32_t>(node.NodeDepth) << 16 | static_cast<uint32_t>(node.InnerLength)
                                                               << 24;
}

void TBlake2s::Compress(const uint8_t* block, bool last) {
    std::array<uint32_t, 16> m, v;
    for (size_t i = 0; i < 16; ++i)
        m[i] = GetLE32(block + 4 * i);
    std::copy(h_.begin(), h_.end(), v.begin());
    std::copy(kIv.begin(), kIv.end(), v.begin() + 8);
    // counter_ counts bytes up to and including this block, split into low and high words.
    v[12] ^= static_cast<uint32_t>(counter_);
    v[13] ^= static_cast<uint32_t>(counter_ >> 32);
    if (last) v[14] = ~v[14];
    if (last && lastNode_) v[15] = ~v[15];
    // One round per row of kSigma: the first four Mix calls work on the columns of v, the last
    // four on its diagonals.
    for (const auto& s : kSigma) {
        Mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
        Mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
        Mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
        Mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
        Mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
        Mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
        Mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
        Mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    // Both halves of v fold back into h_.
    for (size_t i = 0; i < 8; ++i)
        h_[i] ^= v[i] ^ v[i + 8];
}

// The final block is compressed with the last-block flag, so a full buffer is
// kept until more input shows it is not the last.
void TBlake2s::Update(const uint8_t* data, size_t size) {
    while (size > 0) {
        // A full buffer is compressed only here, once more bytes are known to follow, with the
        // counter raised first because it includes the block.
        if (buffered_ == kBlockSize) {
            counter_ += kBlockSize;
            Compress(buffer_.data(), false);
            buffered_ = 0;
        }
        const size_t piece = std::min(size, kBlockSize - buffered_);
        std::memcpy(buffer_.data() + buffered_, data, piece);
        buffered_ += piece, data += piece, size -= piece;
    }
}

TBlake2Digest TBlake2s::Final() {
    // Only real bytes count, not the zero padding; an empty input gives one all-zero block with
    // counter 0.
    counter_ += buffered_;
    std::fill(buffer_.begin() + static_cast<ptrdiff_t>(buffered_), buffer_.end(), 0);
    Compress(buffer_.data(), true);
    TBlake2Digest digest;
    for (size_t i = 0; i < 8; ++i)
        PutLE32(digest.data() + 4 * i, h_[i]);
    return digest;
}

namespace {

TBlake2sNode TreeNode(uint32_t offset, uint8_t depth, bool last) {
    // Field order: fanout 8, depth 2, offset, node depth, inner length 32, last-node flag.
    return {kLeaves, 2, offset, depth, kDigestSize, last};
}

} // namespace

// Leaf offsets 0 to 7; only leaf 7 finishes as the last node.
TBlake2sp::TBlake2sp()
    : leaves_{TBlake2s(TreeNode(0, 0, false)), TBlake2s(TreeNode(1, 0, false)),
              TBlake2s(TreeNode(2, 0, false)), TBlake2s(TreeNode(3, 0, false)),
              TBlake2s(TreeNode(4, 0, false)), TBlake2s(TreeNode(5, 0, false)),
              TBlake2s(TreeNode(6, 0, false)), TBlake2s(TreeNode(7, 0, true))} {}

void TBlake2sp::Update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Block number modulo 8 picks the leaf: at total_ = 130 that is block 2, leaf 2, and piece
        // is at most 62, so a piece never crosses into the next leaf's block.
        const size_t leaf = (total_ / kBlockSize) % kLeaves;
        const size_t piece = std::min<size_t>(size, kBlockSize - total_ % kBlockSize);
        leaves_[leaf].Update(p, piece);
        total_ += piece, p += piece, size -= piece;
    }
}

TBlake2Digest TBlake2sp::Final() {
    // The root sits at depth 1 and takes the eight 32-byte leaf digests, 256 bytes in all.
    TBlake2s root(TreeNode(0, 1, true));
    for (TBlake2s& leaf : leaves_) {
        const TBlake2Digest digest = leaf.Final();
        root.Update(digest.data(), digest.size());
    }
    return root.Final();
}

} // namespace vro
