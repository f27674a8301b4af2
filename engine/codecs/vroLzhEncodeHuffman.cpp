// Huffman code lengths by the two-queue method (symbols sorted by count; the
// pairs merged are always the two lightest of the unmerged symbols and the
// merged nodes, which come out in rising weight), then a length limit by
// counting: only how many codes have each length matters, so the counts are
// folded to 16 bits, repaired until the code fits its space exactly, and handed
// to the symbols rarest first.
#include "engine/codecs/vroLzhEncodeHuffman.h"

#include <algorithm>
#include <array>

namespace vro {

namespace {

using TLengthCounts = std::array<int, TLzhCode::kMaxLength + 1>;

// How many of the sorted leaves get each code length, before any limit.
std::vector<int> HuffmanDepthCounts(const uint32_t* freqs, const std::vector<int>& sorted) {
    const size_t n = sorted.size();
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<size_t> parent(2 * n - 1);
    for (size_t i = 0; i < n; ++i)
        weight[i] = freqs[sorted[i]];
    size_t leaf = 0, inner = n;
    for (size_t node = n; node < 2 * n - 1; ++node) {
        const auto lightest = [&] {
            const bool takeLeaf = leaf < n && (inner == node || weight[leaf] <= weight[inner]);
            return takeLeaf ? leaf++ : inner++;
        };
        const size_t a = lightest(), b = lightest();
        weight[node] = weight[a] + weight[b];
        parent[a] = parent[b] = node;
    }
    // A parent is made after its children, so depths fill from the root down.
    std::vector<size_t> depth(2 * n - 1, 0);
    std::vector<int> counts(n, 0);
    for (size_t node = 2 * n - 1; node-- > 0;)
        if (node + 1 < 2 * n - 1) depth[node] = depth[parent[node]] + 1;
    for (size_t i = 0; i < n; ++i)
        ++counts[depth[i]];
    return counts;
}

// Folds lengths over the limit to it, then, while the code is oversubscribed,
// moves one 16-bit code up beside a shorter one that goes one bit deeper: each
// step frees exactly one 16-bit unit of code space.
TLengthCounts LimitLengths(const std::vector<int>& depthCounts) {
    constexpr int kMax = TLzhCode::kMaxLength;
    TLengthCounts counts{};
    for (size_t depth = 1; depth < depthCounts.size(); ++depth)
        counts[std::min<size_t>(depth, kMax)] += depthCounts[depth];
    uint32_t space = 0;
    for (int len = 1; len <= kMax; ++len)
        space += static_cast<uint32_t>(counts[len]) << (kMax - len);
    for (; space > (uint32_t{1} << kMax); --space) {
        --counts[kMax];
        for (int len = kMax - 1; len > 0; --len)
            if (counts[len] > 0) {
                --counts[len];
                counts[len + 1] += 2;
                break;
            }
    }
    return counts;
}

// Canonical codewords: shortest first, within a length in symbol order.
void AssignCodes(TLzhCode& code, const TLengthCounts& counts) {
    std::array<uint32_t, TLzhCode::kMaxLength + 1> next{};
    uint32_t first = 0;
    for (int len = 1; len <= TLzhCode::kMaxLength; ++len) {
        first = (first + static_cast<uint32_t>(counts[len - 1])) << 1;
        next[len] = first;
    }
    for (size_t s = 0; s < code.lengths.size(); ++s)
        if (const int len = code.lengths[s]) code.codes[s] = static_cast<uint16_t>(next[len]++);
}

} // namespace

TLzhCode BuildLzhCode(const uint32_t* freqs, int count) {
    TLzhCode code;
    code.lengths.assign(count, 0);
    code.codes.assign(count, 0);
    std::vector<int> sorted;
    for (int s = 0; s < count; ++s)
        if (freqs[s] > 0) sorted.push_back(s);
    if (sorted.size() < 2) {
        code.single = sorted.empty() ? 0 : sorted[0];
        return code;
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return freqs[a] < freqs[b]; });
    TLengthCounts counts = LimitLengths(HuffmanDepthCounts(freqs, sorted));
    // The rarest symbols take the longest codes.
    size_t next = 0;
    for (int len = TLzhCode::kMaxLength; len > 0; --len)
        for (int k = 0; k < counts[len]; ++k)
            code.lengths[sorted[next++]] = static_cast<uint8_t>(len);
    AssignCodes(code, counts);
    return code;
}

} // namespace vro
