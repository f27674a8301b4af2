#include "engine/codecs/vroPack.h"

#include <array>
#include <vector>

#include "engine/codecs/vroMsbBitInput.h"
#include "engine/codecs/vroOutWindow.h"

namespace vro {

namespace {

constexpr uint8_t kMagic0 = 0x1F, kMagic1 = 0x1E;
constexpr int kMaxDepth = 24;
// The leaves of a tree: every byte value and the end code.
constexpr size_t kMaxLeaves = 257;

// The code tree as the decoder walks it: per level, how many of its codes lead
// deeper, and where that level's leaves start among all leaves.
struct TPackTree {
    int Depth = 0;
    std::array<uint32_t, kMaxDepth + 1> Inner{};
    std::array<uint32_t, kMaxDepth + 2> FirstLeaf{};
    std::vector<uint8_t> Bytes; // leaf values in code order; the end code follows them
};

class TPackDecoder {
public:
    TPackDecoder(const TCodecInput& input, const TCodecOutput& output)
        : bits_(input), output_(output) {}

    TPackResult Run();

private:
    bool ReadByte(uint8_t& value) {
        value = static_cast<uint8_t>(bits_.Read(8));
        return bits_.BitsPastEnd() == 0;
    }
    TPackResult ReadHeader(uint32_t& length);
    TPackResult ReadTree();
    TPackResult DecodeCodes(TOutWindow& window);

    TMsbBitInput bits_;
    const TCodecOutput& output_;
    TPackTree tree_;
};

TPackResult TPackDecoder::ReadHeader(uint32_t& length) {
    uint8_t b[6];
    for (uint8_t& v : b)
        if (!ReadByte(v)) return TPackResult::Truncated;
    if (b[0] != kMagic0 || b[1] != kMagic1) return TPackResult::BadMagic;
    length = uint32_t{b[2]} << 24 | uint32_t{b[3]} << 16 | uint32_t{b[4]} << 8 | b[5];
    return TPackResult::Done;
}

// Reads the leaf counts and values and checks that they make a full binary
// tree: counting up from the deepest level, the nodes on each level pair up
// into the inner nodes of the level above, and the top level holds two nodes.
TPackResult TPackDecoder::ReadTree() {
    uint8_t depth = 0;
    if (!ReadByte(depth)) return TPackResult::Truncated;
    if (depth < 1 || depth > kMaxDepth) return TPackResult::BadTree;
    tree_.Depth = depth;
    std::array<uint32_t, kMaxDepth + 1> leaves{};
    for (int level = 1; level <= depth; ++level) {
        uint8_t count = 0;
        if (!ReadByte(count)) return TPackResult::Truncated;
        leaves[level] = count;
    }
    leaves[depth] += 2;
    uint32_t total = 0;
    for (int level = 1; level <= depth; ++level) {
        tree_.FirstLeaf[level] = total;
        total += leaves[level];
    }
    tree_.FirstLeaf[depth + 1] = total;
    if (total > kMaxLeaves) return TPackResult::BadTree;
    uint32_t nodes = 0;
    for (int level = depth; level >= 1; --level) {
        if (nodes % 2 != 0) return TPackResult::BadTree;
        tree_.Inner[level] = nodes / 2;
        nodes = tree_.Inner[level] + leaves[level];
    }
    if (nodes != 2) return TPackResult::BadTree;
    tree_.Bytes.resize(total - 1);
    for (uint8_t& value : tree_.Bytes)
        if (!ReadByte(value)) return TPackResult::Truncated;
    return TPackResult::Done;
}

// Walks the tree one bit at a time from the top for every code.
TPackResult TPackDecoder::DecodeCodes(TOutWindow& window) {
    const uint32_t endLeaf = tree_.FirstLeaf[tree_.Depth + 1] - 1;
    for (;;) {
        uint32_t code = 0;
        int level = 1;
        // The deepest level has no inner nodes, so the walk ends there at the latest.
        for (;; ++level) {
            code = code * 2 + bits_.Read(1);
            if (bits_.BitsPastEnd() != 0) return TPackResult::Truncated;
            if (code >= tree_.Inner[level]) break;
        }
        const uint32_t leaf = tree_.FirstLeaf[level] + (code - tree_.Inner[level]);
        if (leaf == endLeaf) return window.Full() ? TPackResult::Done : TPackResult::LengthMismatch;
        if (window.Full()) return TPackResult::LengthMismatch;
        window.Put(tree_.Bytes[leaf]);
        if (window.Failed()) return TPackResult::OutputFailed;
    }
}

TPackResult TPackDecoder::Run() {
    uint32_t length = 0;
    TPackResult r = ReadHeader(length);
    if (r == TPackResult::Done) r = ReadTree();
    if (r != TPackResult::Done) return r;
    TOutWindow window(output_, length);
    r = DecodeCodes(window);
    if (!window.Flush()) return TPackResult::OutputFailed;
    return r;
}

} // namespace

TPackResult DecodePack(const TCodecInput& input, const TCodecOutput& output) {
    TPackDecoder decoder(input, output);
    return decoder.Run();
}

} // namespace vro
