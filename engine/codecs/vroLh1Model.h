// The coding model of LHA -lh1- (the LZHUF design), shared by its decoder and
// encoder, which must step it identically: one adaptive Huffman tree over 314 symbols (256
// literals, then match lengths 3 to 60) and the fixed code of a position's upper 6 bits.
//
// The tree keeps its nodes in an array ordered by count (the sibling property),
// the root last. An inner node's children sit side by side at son, son + 1, son
// always even, so a node's own bit (0 left, 1 right) is its index's lowest bit.
// Encoder and decoder must count and rebuild identically, or the codes drift
// apart at the first difference.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace vro {

class TLh1Tree {
public:
    static constexpr int kMaxMatch = 60;
    static constexpr int kSymbols = 256 + kMaxMatch - 2; // literals, then lengths 3 to 60
    static constexpr int kNodes = 2 * kSymbols - 1;
    static constexpr int kRoot = kNodes - 1;
    // Counts are halved once the root's count reaches this.
    static constexpr uint16_t kRebuildAt = 0x8000;

    TLh1Tree() { Start(); }

    // Leaves are marked by a son of kNodes + symbol.
    int Son(int node) const { return son_[node]; }
    int Parent(int node) const { return parent_[node]; }
    int LeafOf(int symbol) const { return parent_[symbol + kNodes]; }

    // Counts the symbol once more (after coding it with the tree as it was).
    void Update(int symbol) {
        if (freq_[kRoot] == kRebuildAt) Rebuild();
        int c = LeafOf(symbol);
        do {
            const uint16_t k = ++freq_[c];
            // A node that outgrew the next ones changes place with the last of
            // them, keeping the order; its subtree goes with it.
            if (k > freq_[c + 1]) {
                int l = c + 1;
                while (k > freq_[l + 1])
                    ++l;
                freq_[c] = freq_[l];
                freq_[l] = k;
                const int i = son_[c];
                const int j = son_[l];
                Adopt(l, i);
                Adopt(c, j);
                c = l;
            }
            c = parent_[c];
        } while (c != 0); // the root's parent
    }

private:
    void Start() {
        for (int i = 0; i < kSymbols; ++i) {
            freq_[i] = 1;
            son_[i] = i + kNodes;
            parent_[i + kNodes] = i;
        }
        for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            parent_[i] = parent_[i + 1] = j;
        }
        freq_[kNodes] = 0xFFFF; // above any count: the search in Update stops here
        parent_[kRoot] = 0;
    }

    // Makes `son` (a leaf mark or a pair of children) the son of node.
    void Adopt(int node, int son) {
        son_[node] = son;
        parent_[son] = node;
        if (son < kNodes) parent_[son + 1] = node;
    }

    // Halves the counts (rounding up) and rebuilds the tree in count order: the
    // leaves first, then each pair's parent inserted where its count belongs.
    void Rebuild() {
        int j = 0;
        for (int i = 0; i < kNodes; ++i)
            if (son_[i] >= kNodes) {
                freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
                son_[j] = son_[i];
                ++j;
            }
        for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
            const uint16_t f = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
            int k = n - 1;
            while (k >= 0 && f < freq_[k])
                --k;
            ++k;
            for (int m = n; m > k; --m) {
                freq_[m] = freq_[m - 1];
                son_[m] = son_[m - 1];
            }
            freq_[k] = f;
            son_[k] = i;
        }
        for (int i = 0; i < kNodes; ++i) {
            const int k = son_[i];
            parent_[k] = i;
            if (k < kNodes) parent_[k + 1] = i;
        }
    }

    std::array<uint16_t, kNodes + 1> freq_{};
    std::array<int, kNodes> son_{};
    std::array<int, kNodes + kSymbols> parent_{};
};

// The fixed code of a position's upper 6 bits: runs of (values, code length) for
// the values 0 to 63 in order, canonical, shortest first.
inline constexpr std::array<std::pair<int, int>, 6> kLh1PositionLengthRuns{
    {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};
inline constexpr int kLh1PositionLowBits = 6;

struct TLh1PositionCode {
    std::array<uint8_t, 64> code{}, length{};
};

// Codes of the upper 6 bits, handed out in value order through an 8-bit space.
constexpr TLh1PositionCode MakeLh1PositionCode() {
    TLh1PositionCode c;
    int value = 0, next = 0; // next: the next free code, left-aligned to 8 bits
    for (const auto& [count, length] : kLh1PositionLengthRuns)
        for (int k = 0; k < count; ++k, ++value) {
            c.code[value] = static_cast<uint8_t>(next >> (8 - length));
            c.length[value] = static_cast<uint8_t>(length);
            next += 1 << (8 - length);
        }
    return c;
}

} // namespace vro
