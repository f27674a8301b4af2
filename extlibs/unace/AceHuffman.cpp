#include "extlibs/unace/AceHuffman.h"

#include <algorithm>
#include <utility>

namespace ace {

namespace {

constexpr int kWidthCodeBits = 7; // the widest code of the width table
constexpr int kMaxSentWidth = 15; // the top width class the header may name
constexpr int kMinZeroRun = 4;    // a run code stands for 4 to 19 zero widths

// ACE's quicksort of widths, longest first, moving the symbols alongside. Equal
// widths end up in the order this particular partitioning leaves them, which
// decides who gets which code; a different sort would give different codes.
void SortByWidth(std::vector<uint8_t>& keys, std::vector<uint16_t>& symbols, int left, int right) {
    auto swap = [&](int a, int b) {
        std::swap(keys[a], keys[b]);
        std::swap(symbols[a], symbols[b]);
    };
    int low = left, high = right;
    const uint8_t pivot = keys[right];
    for (;;) {
        while (low < right && keys[low] > pivot)
            ++low;
        while (high > left && keys[high] < pivot)
            --high;
        if (low <= high) swap(low++, high--);
        if (low >= high) break;
    }
    if (left < high) {
        if (left < high - 1)
            SortByWidth(keys, symbols, left, high);
        else if (keys[left] < keys[high])
            swap(left, high);
    }
    if (right > low) {
        if (low < right - 1)
            SortByWidth(keys, symbols, low, right);
        else if (keys[low] < keys[right])
            swap(low, right);
    }
}

} // namespace

bool TAceHuffman::MakeCodes(int maxWidth, int count, std::vector<uint8_t>& widths,
                            std::vector<uint16_t>& codes) {
    std::vector<uint8_t> sorted(widths.begin(), widths.begin() + count);
    std::vector<uint16_t> symbols(count);
    for (int i = 0; i < count; ++i)
        symbols[i] = static_cast<uint16_t>(i);
    SortByWidth(sorted, symbols, 0, count - 1);

    int used = 0;
    while (used < count && sorted[used] != 0)
        ++used;
    // A table of one symbol (or none) still spends one bit per symbol; its
    // lookup keeps the width sent (the whole table when none was).
    if (used < 2) {
        widths[symbols[0]] = 1;
        used = 1;
    }
    const size_t tableSize = size_t{1} << maxWidth;
    size_t position = 0;
    for (int i = used - 1; i >= 0 && position < tableSize; --i) {
        if (sorted[i] > maxWidth) return false;
        const size_t span = tableSize >> sorted[i];
        if (position + span > tableSize) return false;
        std::fill_n(codes.begin() + position, span, symbols[i]);
        position += span;
    }
    return true;
}

bool TAceHuffman::ReadTable(TAceBitReader& in, int maxWidth, int symbolCount) {
    const int widthCount = std::min<int>(in.Read(9) + 1, symbolCount + 1);
    const int lowerWidth = in.Read(4);
    const int upperWidth = in.Read(4);

    // The width table: a 3-bit width for each width value up to upperWidth, the
    // value upperWidth itself meaning a run of zero widths.
    std::vector<uint8_t> sentWidths(kMaxSentWidth + 1, 0);
    for (int i = 0; i <= upperWidth; ++i)
        sentWidths[i] = static_cast<uint8_t>(in.Read(3));
    std::vector<uint16_t> widthCodes(size_t{1} << kWidthCodeBits, 0);
    if (!MakeCodes(kWidthCodeBits, upperWidth + 1, sentWidths, widthCodes)) return false;

    std::vector<uint8_t> widths(symbolCount + 1, 0);
    for (int i = 0; i < widthCount && !in.Overrun();) {
        const uint16_t code = widthCodes[in.Peek(kWidthCodeBits)];
        in.Skip(sentWidths[code]);
        if (code < upperWidth) {
            widths[i++] = static_cast<uint8_t>(code);
            continue;
        }
        for (int run = static_cast<int>(in.Read(4)) + kMinZeroRun; run > 0 && i < widthCount; --run)
            widths[i++] = 0;
    }
    if (in.Overrun()) return false;
    // Widths are sent as differences from the previous one, modulo upperWidth.
    if (upperWidth > 0)
        for (int i = 1; i < widthCount; ++i)
            widths[i] = static_cast<uint8_t>((widths[i] + widths[i - 1]) % upperWidth);
    for (int i = 0; i < widthCount; ++i)
        if (widths[i] > 0) widths[i] = static_cast<uint8_t>(widths[i] + lowerWidth);

    std::vector<uint16_t> codes(size_t{1} << maxWidth, 0);
    if (!MakeCodes(maxWidth, widthCount, widths, codes)) return false;
    maxWidth_ = maxWidth;
    widths_ = std::move(widths);
    codes_ = std::move(codes);
    return true;
}

} // namespace ace
