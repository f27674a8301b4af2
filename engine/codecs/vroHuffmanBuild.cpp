// Code lengths for the encoder. Most codes come out of a plain Huffman build
// within the limit; that build is done in place over the sorted frequencies
// (Moffat and Katajainen) in a few linear passes. Only when it goes too deep do
// the lengths come from package-merge (Larmore and Hirschberg): each of maxLength
// rounds pairs the previous round's items into packages and merges them with the
// symbols again; the cheapest 2n - 2 items of the last round then say, level by
// level, how many of the rarest symbols get one more bit. It is exact, so a limit
// that cuts a plain Huffman code costs only what it must.
#include "engine/codecs/vroHuffmanBuild.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace vro {

namespace {

// The largest alphabet and limit any encoder asks for: the LZX main tree of a
// 2 MiB window (256 literals + 8 x 50 match headers) with 16-bit codes.
constexpr int kMaxSymbols = 656;
constexpr int kMaxLevels = 16;
constexpr int kMaxItems = 2 * kMaxSymbols;

struct TLeaf {
    uint32_t freq;
    uint16_t symbol;
};

// The used symbols, rarest first; topped up with unused ones to at least two.
int SortedLeaves(const uint32_t* freqs, int count, TLeaf* leaves) {
    int n = 0;
    for (int s = 0; s < count; ++s)
        if (freqs[s]) leaves[n++] = {freqs[s], static_cast<uint16_t>(s)};
    for (int s = 0; n < 2 && s < count; ++s)
        if (!freqs[s]) leaves[n++] = {0, static_cast<uint16_t>(s)};
    std::sort(leaves, leaves + n, [](const TLeaf& a, const TLeaf& b) {
        return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
    });
    return n;
}

// Replaces the n >= 2 ascending weights by the Huffman code lengths of those
// weights (so non-increasing). Pass one builds the tree left to right, leaving
// in each internal node's slot the index of its parent; pass two turns those
// into depths; pass three hands out leaf depths, deepest leaves to the smallest
// weights.
void HuffmanLengthsInPlace(uint32_t* a, int n) {
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        // Each new node takes the two lightest of the unpaired leaves and nodes.
        for (int half = 0; half < 2; ++half) {
            const bool takeNode = leaf >= n || (root < next && a[root] < a[leaf]);
            const uint32_t weight = takeNode ? a[root] : a[leaf++];
            if (takeNode) a[root++] = static_cast<uint32_t>(next);
            a[next] = half ? a[next] + weight : weight;
        }
    }
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next)
        a[next] = a[a[next]] + 1;
    int available = 1, depth = 0, next = n - 1;
    root = n - 2;
    while (available > 0) {
        int used = 0;
        while (root >= 0 && static_cast<int>(a[root]) == depth)
            ++used, --root;
        for (; available > used; --available)
            a[next--] = static_cast<uint32_t>(depth);
        available = 2 * used;
        ++depth;
    }
}

// How many of the n rarest leaves gain a bit at each level, deepest first: the
// result for leaf i is the number of levels whose count exceeds i.
void PackageMerge(const TLeaf* leaves, int n, int levels, std::array<int, kMaxLevels>& taken) {
    // isLeaf[k][j]: item j of level k's merged list is a symbol (else a package).
    // On the stack rather than in thread-local storage: a shared library that
    // links the encoder could otherwise not be loaded at run time (its static
    // TLS block would outgrow what the loader has to spare).
    std::array<std::array<bool, kMaxItems>, kMaxLevels> isLeaf;
    std::array<uint64_t, kMaxItems> prev{}, cur{};
    int prevSize = n;
    for (int j = 0; j < n; ++j) {
        prev[j] = leaves[j].freq;
        isLeaf[0][j] = true;
    }
    for (int k = 1; k < levels; ++k) {
        const int packages = prevSize / 2;
        int size = 0, leaf = 0, pkg = 0;
        while (leaf < n || pkg < packages) {
            const uint64_t pkgWeight = pkg < packages ? prev[2 * pkg] + prev[2 * pkg + 1] : 0;
            const bool takeLeaf = pkg == packages || (leaf < n && leaves[leaf].freq <= pkgWeight);
            cur[size] = takeLeaf ? leaves[leaf++].freq : pkgWeight;
            isLeaf[k][size++] = takeLeaf;
            if (!takeLeaf) ++pkg;
        }
        prev.swap(cur);
        prevSize = size;
    }
    int want = 2 * n - 2;
    for (int k = levels - 1; k >= 0; --k) {
        int leavesTaken = 0;
        for (int j = 0; j < want; ++j)
            leavesTaken += isLeaf[k][j];
        taken[k] = leavesTaken;
        want = 2 * (want - leavesTaken);
    }
}

} // namespace

void BuildLimitedLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
    assert(count >= 2 && count <= kMaxSymbols && maxLength <= kMaxLevels);
    assert(count <= (1 << maxLength));
    std::array<TLeaf, kMaxSymbols> leaves;
    const int n = SortedLeaves(freqs, count, leaves.data());
    std::fill_n(lengths, static_cast<unsigned>(count), uint8_t{0});
    std::array<uint32_t, kMaxSymbols> plain{};
    for (int i = 0; i < n; ++i)
        plain[i] = leaves[i].freq;
    HuffmanLengthsInPlace(plain.data(), n);
    if (plain[0] <= static_cast<uint32_t>(maxLength)) {
        for (int i = 0; i < n; ++i)
            lengths[leaves[i].symbol] = static_cast<uint8_t>(plain[i]);
        return;
    }
    std::array<int, kMaxLevels> taken{};
    PackageMerge(leaves.data(), n, maxLength, taken);
    for (int k = 0; k < maxLength; ++k)
        for (int i = 0; i < taken[k]; ++i)
            ++lengths[leaves[i].symbol];
}

void BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
    std::array<uint16_t, kMaxLevels + 2> lengthCount{}, nextCode{};
    for (int s = 0; s < count; ++s)
        ++lengthCount[lengths[s]];
    lengthCount[0] = 0;
    for (int len = 1; len <= kMaxLevels; ++len)
        nextCode[len + 1] = static_cast<uint16_t>((nextCode[len] + lengthCount[len]) << 1);
    for (int s = 0; s < count; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        // Reverse the len-bit codeword so that its first bit goes out first.
        uint32_t code = nextCode[len]++, reversed = 0;
        for (int bit = 0; bit < len; ++bit, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

} // namespace vro
