// The PPM text model of RAR 3 (see RarPpm.h for what it is). This file holds the
// range decoder, the model's heap allocator (units of 12 bytes, free lists per
// size class, gluing of free blocks when a size runs out), the context tree with
// its symbol statistics and see-contexts, and the restart when the heap is full.
//
// Invariants: nodes are offsets into the one heap, and every context and
// statistics offset the decoder follows is checked to lie inside the heap before
// use, so damaged data ends the block as damaged (and the model stays unusable
// until the next block starts it again) instead of reading outside; the range
// decoder reads at most kLookahead bytes beyond what it has decoded.

#include "extlibs/unrar/RarPpm.h"

#include <algorithm>
#include <cstring>

namespace unrar {

namespace {

// Heap allocation unit: a context takes one unit and a statistics array takes one unit per two
// 6-byte states, so the root's 256 states need 128 units.
constexpr uint32_t kUnitSize = 12;
// Bounds the path in CreateSuccessors; StartBlock's largest order is 16 + (32 - 16) * 3 = 64,
// which fits.
constexpr int kMaxOrder = 64;
// A state whose frequency passes this triggers Rescale of its context; UpdateModel also uses a
// quarter of it (31) as a threshold.
constexpr uint32_t kMaxFreq = 124;
// Binary probabilities are 14-bit (kBinScale = 16384), and a success raises one by kInterval = 128
// less a rounded mean.
constexpr int kIntervalBits = 7, kPeriodBits = 7, kTotalBits = kIntervalBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntervalBits, kBinScale = 1u << kTotalBits;
// Normalize shifts a byte out while low_ and low_ + range_ agree in their top byte, and forces a
// shift once range_ drops below kBottom.
constexpr uint32_t kTop = 1u << 24, kBottom = 1u << 15;
// Indexed by the top bits of a binary probability after an escape; the value becomes initEsc_ for
// contexts that later grow from one state to several.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
// Starting escape values, one per column group, divided by row + 2 in RestartModel.
constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051};
// A free block's marks while blocks are glued: stamp, units, next, previous.
constexpr uint32_t kFreeStamp = 0xFFFF;

// Rounded shift: summ 1000, shift 7, round 2 gives (1000 + 32) >> 7 = 8.
uint32_t Mean(uint32_t summ, int shift, int round) {
    return (summ + (1u << (shift - round))) >> shift;
}

} // namespace

// Summ holds the mean scaled by 2^Shift: Init(10) gives Shift 3 and Summ 80, so Mean returns 10.
void TRarPpmModel::TSee::Init(int value) {
    Shift = kPeriodBits - 4;
    Summ = static_cast<uint16_t>(value << Shift);
    Count = 4;
}

// Takes the returned mean back out of Summ, so repeated calls decay the estimate; never returns 0,
// since 0 would leave the escape no weight.
uint32_t TRarPpmModel::TSee::Mean() {
    const uint32_t mean = static_cast<uint32_t>(Summ >> Shift);
    Summ = static_cast<uint16_t>(Summ - mean);
    return mean + (mean == 0);
}

// Each time Count runs out, Summ doubles and Shift grows, so the next period is 3 << Shift calls;
// once Shift reaches kPeriodBits the entry no longer changes.
void TRarPpmModel::TSee::Update() {
    if (Shift < kPeriodBits && --Count == 0) {
        Summ = static_cast<uint16_t>(Summ * 2);
        Count = static_cast<uint8_t>(3 << Shift++);
    }
}

// Heap words are little-endian, whatever the host order.
uint32_t TRarPpmModel::Get16(uint32_t at) const {
    return heap_[at] | heap_[at + 1] << 8;
}

uint32_t TRarPpmModel::Get32(uint32_t at) const {
    return Get16(at) | Get16(at + 2) << 16;
}

void TRarPpmModel::Set16(uint32_t at, uint32_t value) {
    heap_[at] = static_cast<uint8_t>(value);
    heap_[at + 1] = static_cast<uint8_t>(value >> 8);
}

void TRarPpmModel::Set32(uint32_t at, uint32_t value) {
    Set16(at, value & 0xFFFF);
    Set16(at + 2, value >> 16);
}

// A state is 6 bytes: symbol, frequency, then the 32-bit successor offset.
void TRarPpmModel::SwapStates(uint32_t a, uint32_t b) {
    uint8_t t[6];
    std::memcpy(t, &heap_[a], 6);
    std::memmove(&heap_[a], &heap_[b], 6);
    std::memcpy(&heap_[b], t, 6);
}

// memmove copies correctly even if the two states overlap.
void TRarPpmModel::CopyState(uint32_t to, uint32_t from) {
    std::memmove(&heap_[to], &heap_[from], 6);
}

// ---- The heap: text grows up from its start, units are taken from both ends
// of the rest, freed units wait in lists by size.

void TRarPpmModel::InitAllocator() {
    freeList_.fill(0);
    text_ = 1; // offset 0 stays the null reference
    // About seven eighths of the heap, a whole number of units, goes to units and the rest to
    // text. For 1 MiB this is 917448 bytes, so loUnit_ starts at 131129 and hiUnit_ ends exactly
    // at heapEnd_.
    const uint32_t units = kUnitSize * (size_ / 8 / kUnitSize * 7);
    loUnit_ = unitsStart_ = fakeUnitsStart_ = 1 + size_ - units;
    hiUnit_ = loUnit_ + units;
    // Size classes in units: 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, 28, 32, then steps of four.
    int i = 0, k = 1;
    for (; i < 4; ++i, k += 1)
        indexToUnits_[i] = static_cast<uint8_t>(k);
    for (++k; i < 8; ++i, k += 2)
        indexToUnits_[i] = static_cast<uint8_t>(k);
    for (++k; i < 12; ++i, k += 3)
        indexToUnits_[i] = static_cast<uint8_t>(k);
    for (++k; i < kIndexes; ++i, k += 4)
        indexToUnits_[i] = static_cast<uint8_t>(k);
    glueCount_ = 0;
    // Maps a unit count minus one to the smallest class that holds it; for example, 5 units map to
    // the 6-unit class.
    for (k = 0, i = 0; k < 128; ++k) {
        i += indexToUnits_[i] < k + 1;
        unitsToIndex_[k] = static_cast<uint8_t>(i);
    }
}

// Free lists are singly linked through each block's first four bytes, newest first.
void TRarPpmModel::InsertNode(uint32_t node, int index) {
    Set32(node, freeList_[index]);
    freeList_[index] = node;
}

uint32_t TRarPpmModel::RemoveNode(int index) {
    const uint32_t node = freeList_[index];
    freeList_[index] = Get32(node);
    return node;
}

void TRarPpmModel::SplitBlock(uint32_t block, int oldIndex, int newIndex) {
    // The surplus goes back as one or two free blocks. Splitting 12 units down to 3 leaves 9: no
    // 9-unit class exists, so 8 units and then 1 unit are freed.
    int diff = indexToUnits_[oldIndex] - indexToUnits_[newIndex];
    uint32_t at = block + indexToUnits_[newIndex] * kUnitSize;
    int i = unitsToIndex_[diff - 1];
    if (indexToUnits_[i] != diff) {
        InsertNode(at, --i);
        at += indexToUnits_[i] * kUnitSize;
        diff -= indexToUnits_[i];
    }
    InsertNode(at, unitsToIndex_[diff - 1]);
}

// Joins neighbouring free blocks into larger ones. The free blocks form a ring
// through a sentinel (the spare unit past the heap's end).
void TRarPpmModel::GlueFreeBlocks() {
    // The spare units past heapEnd_ serve as the ring's sentinel, so the ring needs no allocation.
    const uint32_t sentinel = heapEnd_;
    auto next = [&](uint32_t b) { return Get32(b + 4); };
    auto prev = [&](uint32_t b) { return Get32(b + 8); };
    auto link = [&](uint32_t b, uint32_t n) {
        Set32(b + 4, n);
        Set32(n + 8, b);
    };
    // Clears the byte at loUnit_ so that a free block ending at the unallocated gap never reads
    // the gap as a stamped free block and merges into it.
    if (loUnit_ != hiUnit_) heap_[loUnit_] = 0;
    Set16(sentinel, 0);
    link(sentinel, sentinel);
    // Moves every free block onto the ring and stamps it with its unit count, which the merging
    // pass reads from neighbouring blocks.
    for (int i = 0; i < kIndexes; ++i)
        while (freeList_[i]) {
            const uint32_t block = RemoveNode(i);
            link(block, next(sentinel)); // after the sentinel
            link(sentinel, block);
            Set16(block, kFreeStamp);
            Set16(block + 2, indexToUnits_[i]);
        }
    // Absorbs each block's physical successor while that successor is stamped free and the 16-bit
    // unit count would not overflow; the absorbed block is unlinked from the ring.
    for (uint32_t b = next(sentinel); b != sentinel; b = next(b))
        for (;;) {
            const uint32_t after = b + Get16(b + 2) * kUnitSize;
            if (Get16(after) != kFreeStamp || Get16(b + 2) + Get16(after + 2) >= 0x10000) break;
            link(prev(after), next(after));
            Set16(b + 2, Get16(b + 2) + Get16(after + 2));
        }
    // Hands merged blocks back to the free lists in 128-unit pieces plus a remainder.
    while (next(sentinel) != sentinel) {
        uint32_t b = next(sentinel);
        link(sentinel, next(b));
        int units = static_cast<int>(Get16(b + 2));
        for (; units > 128; units -= 128, b += 128 * kUnitSize)
            InsertNode(b, kIndexes - 1);
        // A remainder that is not a class size is split. For 5 units: the 4-unit class keeps the
        // head, and k = 1 unit goes to list 0. Because k is always below 4, list k - 1 holds
        // exactly k units.
        int i = unitsToIndex_[units - 1];
        if (indexToUnits_[i] != units) {
            const int k = units - indexToUnits_[--i];
            InsertNode(b + (units - k) * kUnitSize, k - 1);
        }
        InsertNode(b, i);
    }
}

uint32_t TRarPpmModel::AllocUnitsRare(int index) {
    // Gluing runs on the first shortage and then again only after 255 more searches fail to find
    // any larger free block.
    if (glueCount_ == 0) {
        glueCount_ = 255;
        GlueFreeBlocks();
        if (freeList_[index]) return RemoveNode(index);
    }
    // Takes the next larger free class and splits off the surplus. If none exists, the units area
    // grows downward into the space above the text, and 0 is returned when that space would meet
    // the text.
    int i = index;
    do {
        if (++i == kIndexes) {
            --glueCount_;
            const uint32_t bytes = indexToUnits_[index] * kUnitSize;
            if (fakeUnitsStart_ - text_ > bytes) {
                fakeUnitsStart_ -= bytes;
                unitsStart_ -= bytes;
                return unitsStart_;
            }
            return 0;
        }
    } while (!freeList_[i]);
    const uint32_t block = RemoveNode(i);
    SplitBlock(block, i, index);
    return block;
}

uint32_t TRarPpmModel::AllocUnits(int units) {
    // Order of attempts: the exact free list, then the gap's low end, then the rare path.
    const int index = unitsToIndex_[units - 1];
    if (freeList_[index]) return RemoveNode(index);
    const uint32_t block = loUnit_;
    const uint32_t bytes = indexToUnits_[index] * kUnitSize;
    if (hiUnit_ - loUnit_ >= bytes) {
        loUnit_ += bytes;
        return block;
    }
    return AllocUnitsRare(index);
}

uint32_t TRarPpmModel::AllocContext() {
    // Contexts come from the top of the gap, one unit each, so they grow down while statistics
    // arrays grow up from loUnit_.
    if (hiUnit_ != loUnit_) return hiUnit_ -= kUnitSize;
    if (freeList_[0]) return RemoveNode(0);
    return AllocUnitsRare(0);
}

uint32_t TRarPpmModel::ExpandUnits(uint32_t old, int oldUnits) {
    // Statistics arrays grow one unit at a time. If the block's class already has room (5 units in
    // a 6-unit class), nothing moves. On failure 0 is returned and the old block stays in place.
    const int i0 = unitsToIndex_[oldUnits - 1], i1 = unitsToIndex_[oldUnits];
    if (i0 == i1) return old;
    const uint32_t block = AllocUnits(oldUnits + 1);
    if (block) {
        std::memmove(&heap_[block], &heap_[old], oldUnits * kUnitSize);
        InsertNode(old, i0);
    }
    return block;
}

uint32_t TRarPpmModel::ShrinkUnits(uint32_t old, int oldUnits, int newUnits) {
    // Prefers a ready block of the new class and frees the old one. Otherwise the old block is
    // split in place and its tail is freed.
    const int i0 = unitsToIndex_[oldUnits - 1], i1 = unitsToIndex_[newUnits - 1];
    if (i0 == i1) return old;
    if (freeList_[i1]) {
        const uint32_t block = RemoveNode(i1);
        std::memmove(&heap_[block], &heap_[old], newUnits * kUnitSize);
        InsertNode(old, i0);
        return block;
    }
    SplitBlock(old, i0, i1);
    return old;
}

void TRarPpmModel::FreeUnits(uint32_t block, int units) {
    InsertNode(block, unitsToIndex_[units - 1]);
}

// ---- The model.

void TRarPpmModel::ClearMask() {
    // Marks are compared with escCount_, so raising escCount_ drops all exclusions at once;
    // zeroing the mask is needed only when the count starts again.
    escCount_ = 1;
    charMask_.fill(0);
}

void TRarPpmModel::RestartModel() {
    charMask_.fill(0);
    InitAllocator();
    // Run length starts below zero by min(order, 12) + 1; an order-6 model starts at -7.
    initRL_ = -(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
    // The root context holds all 256 symbols at frequency 1 with total 257, so it can code every
    // byte.
    minContext_ = maxContext_ = AllocContext();
    SetSuffix(minContext_, 0);
    orderFall_ = maxOrder_;
    SetNumStats(minContext_, 256);
    SetSummFreq(minContext_, 257);
    foundState_ = AllocUnits(256 / 2);
    SetStats(minContext_, foundState_);
    runLength_ = initRL_;
    prevSuccess_ = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t s = foundState_ + 6 * i;
        Symbol(s) = static_cast<uint8_t>(i);
        Freq(s) = 1;
        SetSuccessor(s, 0);
    }
    // Row is frequency minus one, and higher rows start nearer kBinScale. Each of the 8 values
    // fills 8 column groups, covering every index DecodeBinary can form, at most 1 + 6 + 8 + 16 +
    // 32 = 63.
    for (int i = 0; i < 128; ++i)
        for (int k = 0; k < 8; ++k)
            for (int m = 0; m < 64; m += 8)
                binSumm_[i][k + m] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    // Row i starts every entry at mean 5 * i + 10.
    for (int i = 0; i < 25; ++i)
        for (TSee& see : see_[i])
            see.Init(5 * i + 10);
}

void TRarPpmModel::StartModel(int maxOrder) {
    escCount_ = 1;
    maxOrder_ = maxOrder;
    RestartModel();
    // By suffix state count: 1 gives 0, 2 gives 2, 3 to 11 give 4, more give 6.
    ns2BsIndex_[0] = 0;
    ns2BsIndex_[1] = 2;
    std::fill(ns2BsIndex_.begin() + 2, ns2BsIndex_.begin() + 11, 4);
    std::fill(ns2BsIndex_.begin() + 11, ns2BsIndex_.end(), 6);
    // 0, 1, 2, then each next value covers one more count than the last (3 once, 4 twice, 5 three
    // times, and so on). Count 255 reaches 24, within the 25 rows that RestartModel initialises.
    int i = 0;
    for (; i < 3; ++i)
        ns2Index_[i] = static_cast<uint8_t>(i);
    for (int m = i, k = 1, step = 1; i < 256; ++i) {
        ns2Index_[i] = static_cast<uint8_t>(m);
        if (--k == 0) {
            k = ++step;
            ++m;
        }
    }
    // Symbols from 0x40 up add 8 to the binary and SEE indexes.
    std::fill(hb2Flag_.begin(), hb2Flag_.begin() + 0x40, 0);
    std::fill(hb2Flag_.begin() + 0x40, hb2Flag_.end(), 8);
    // Shift already at kPeriodBits makes Update a no-op; this entry serves the 256-state context
    // with a fixed escape scale of 1.
    dummySee_.Shift = kPeriodBits;
    dummySee_.Summ = 0;
    dummySee_.Count = 64;
}

// Halves a context's frequencies (the found state first), dropping states that
// reach zero.
void TRarPpmModel::Rescale(uint32_t c) {
    // Moves the found state to the front, where it gets 4 more, before halving.
    const int oldStats = static_cast<int>(NumStats(c));
    int i = oldStats - 1;
    const uint32_t stats = Stats(c);
    uint32_t p = foundState_;
    for (; p != stats; p -= 6)
        SwapStates(p, p - 6);
    Freq(stats) = static_cast<uint8_t>(Freq(stats) + 4);
    SetSummFreq(c, SummFreq(c) + 4);
    int escFreq = static_cast<int>(SummFreq(c)) - Freq(p);
    // Halving rounds up except at the highest order (orderFall_ 0), so only there can a frequency
    // reach zero.
    const int adder = orderFall_ != 0;
    Freq(p) = static_cast<uint8_t>((Freq(p) + adder) >> 1);
    uint32_t summ = Freq(p);
    do {
        p += 6;
        escFreq -= Freq(p);
        Freq(p) = static_cast<uint8_t>((Freq(p) + adder) >> 1);
        summ += Freq(p);
        // Insertion keeps the array in descending frequency, so states that reached zero end up at
        // the back.
        if (Freq(p) > Freq(p - 6)) {
            uint8_t moved[6];
            std::memcpy(moved, &heap_[p], 6);
            uint32_t q = p;
            do {
                CopyState(q, q - 6);
                q -= 6;
            } while (q != stats && moved[1] > Freq(q - 6));
            std::memcpy(&heap_[q], moved, 6);
        }
    } while (--i);
    SetSummFreq(c, summ);
    // Counts and drops the trailing zero states; their number is added to the escape weight.
    if (Freq(p) == 0) {
        do {
            ++i;
            p -= 6;
        } while (Freq(p) == 0);
        escFreq += i;
        SetNumStats(c, NumStats(c) - static_cast<uint32_t>(i));
        // A lone survivor moves into the context's inline state slot, and its frequency is halved
        // as often as the escape weight takes to fall to 1.
        if (NumStats(c) == 1) {
            uint8_t only[6];
            std::memcpy(only, &heap_[stats], 6);
            do {
                only[1] = static_cast<uint8_t>(only[1] - (only[1] >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            FreeUnits(stats, (oldStats + 1) >> 1);
            foundState_ = OneState(c);
            std::memcpy(&heap_[foundState_], only, 6);
            return;
        }
    }
    // The escape total is halved, rounding up.
    escFreq -= escFreq >> 1;
    SetSummFreq(c, SummFreq(c) + static_cast<uint32_t>(escFreq));
    // The array takes (n + 1) / 2 units; it shrinks only when that figure changes.
    const int n0 = (oldStats + 1) >> 1, n1 = (static_cast<int>(NumStats(c)) + 1) >> 1;
    if (n0 != n1) SetStats(c, ShrinkUnits(stats, n0, n1));
    foundState_ = Stats(c);
}

// Gives the found state's symbol contexts of the orders between the current
// one and the longest, each of one state; 0 when memory ran out.
uint32_t TRarPpmModel::CreateSuccessors(bool skip, uint32_t p1) {
    // upBranch is a text offset: the found state has so far only pointed at the bytes that
    // followed it.
    uint32_t pc = minContext_;
    const uint32_t upBranch = Successor(foundState_);
    uint32_t path[kMaxOrder];
    int depth = 0;
    uint32_t p = 0;
    bool entered = false;
    if (!skip) {
        path[depth++] = foundState_;
        if (!Suffix(pc)) goto noLoop;
    }
    if (p1) {
        p = p1;
        pc = Suffix(pc);
        entered = true;
    }
    // Climbs the suffix chain, collecting states that still point at the same text position, until
    // one already has a real context as its successor; that context becomes the parent.
    do {
        if (!entered) {
            pc = Suffix(pc);
            if (NumStats(pc) != 1) {
                p = Stats(pc);
                while (Symbol(p) != Symbol(foundState_))
                    p += 6;
            } else {
                p = OneState(pc);
            }
        }
        entered = false;
        if (Successor(p) != upBranch) {
            pc = Successor(p);
            break;
        }
        // The path holds at most kMaxOrder states; a longer chain returns 0, which callers treat
        // as memory exhausted.
        if (depth >= kMaxOrder) return 0;
        path[depth++] = p;
    } while (Suffix(pc));
noLoop:
    if (depth == 0) return pc;
    // The new state takes its symbol from the text byte at upBranch and its successor from the
    // text position just after it.
    uint8_t up[6];
    up[0] = heap_[upBranch];
    const uint32_t upSuccessor = upBranch + 1;
    std::memcpy(up + 2, &upSuccessor, 4);
    // The frequency comes from the symbol's share in the parent. With cf = freq - 1 and s0 the
    // rest of the total: cf 10 and s0 20 give 2, and cf 30 and s0 20 give 1 + 119 / 40 = 3.
    if (NumStats(pc) != 1) {
        if (pc <= text_) return 0;
        p = Stats(pc);
        while (Symbol(p) != up[0])
            p += 6;
        const uint32_t cf = Freq(p) - 1u;
        const uint32_t s0 = SummFreq(pc) - NumStats(pc) - cf;
        up[1] = static_cast<uint8_t>(
            1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    } else {
        up[1] = Freq(OneState(pc));
    }
    // Builds one-state contexts from the parent upward; each becomes the successor of the path
    // state one order lower.
    do {
        const uint32_t child = AllocContext();
        if (!child) return 0;
        SetNumStats(child, 1);
        std::memcpy(&heap_[OneState(child)], up, 6);
        SetSuccessor(OneState(child), upSuccessor);
        SetSuffix(child, pc);
        SetSuccessor(path[--depth], child);
        pc = child;
    } while (depth != 0);
    return pc;
}

void TRarPpmModel::UpdateModel() {
    uint8_t fs[6];
    std::memcpy(fs, &heap_[foundState_], 6);
    const uint8_t fsSymbol = fs[0], fsFreq = fs[1];
    uint32_t fsSuccessor = Successor(foundState_);
    uint32_t p = 0, pc;
    // A rare symbol is also reinforced in the suffix context, by 2 (capped near kMaxFreq) or by 1
    // up to 32 in a one-state context. p remembers that state for CreateSuccessors.
    if (fsFreq < kMaxFreq / 4 && (pc = Suffix(minContext_)) != 0) {
        if (NumStats(pc) != 1) {
            p = Stats(pc);
            if (Symbol(p) != fsSymbol) {
                do {
                    p += 6;
                } while (Symbol(p) != fsSymbol);
                if (Freq(p) >= Freq(p - 6)) {
                    SwapStates(p, p - 6);
                    p -= 6;
                }
            }
            if (Freq(p) < kMaxFreq - 9) {
                Freq(p) = static_cast<uint8_t>(Freq(p) + 2);
                SetSummFreq(pc, SummFreq(pc) + 2);
            }
        } else {
            p = OneState(pc);
            Freq(p) = static_cast<uint8_t>(Freq(p) + (Freq(p) < 32));
        }
    }
    // At the highest order no text is kept: successors are built at once, and a failure restarts
    // the model.
    if (orderFall_ == 0) {
        minContext_ = maxContext_ = CreateSuccessors(true, p);
        SetSuccessor(foundState_, minContext_);
        if (!minContext_) goto restart;
        return;
    }
    {
        // Records the symbol in the text; states whose successor is this text position can later
        // become real contexts.
        heap_[text_++] = fsSymbol;
        uint32_t successor = text_;
        if (text_ >= fakeUnitsStart_) goto restart;
        // A successor still pointing into the text is turned into real contexts before the model
        // moves to it.
        if (fsSuccessor) {
            if (fsSuccessor <= text_ && (fsSuccessor = CreateSuccessors(false, p)) == 0)
                goto restart;
            if (--orderFall_ == 0) {
                successor = fsSuccessor;
                // When the highest order is reached, the byte just written is given back unless
                // contexts were added above minContext_.
                text_ -= maxContext_ != minContext_;
            }
        } else {
            // A state without a successor is pointed at the text, and the model stays in the
            // current context.
            SetSuccessor(foundState_, successor);
            fsSuccessor = minContext_;
        }
        const uint32_t ns = NumStats(minContext_);
        const uint32_t s0 = SummFreq(minContext_) - ns - (fsFreq - 1u);
        // Adds the symbol as a new state to every context above the one that coded it.
        for (pc = maxContext_; pc != minContext_; pc = Suffix(pc)) {
            uint32_t ns1 = NumStats(pc);
            if (ns1 != 1) {
                // An even count means the array fills its units exactly, so one unit is added
                // before the new state.
                if ((ns1 & 1) == 0) {
                    const uint32_t grown = ExpandUnits(Stats(pc), static_cast<int>(ns1 >> 1));
                    if (!grown) goto restart;
                    SetStats(pc, grown);
                }
                // Raises the escape share of contexts with few states relative to the coding
                // context.
                SetSummFreq(pc, SummFreq(pc) + (2 * ns1 < ns) +
                                    2 * ((4 * ns1 <= ns) & (SummFreq(pc) <= 8 * ns1)));
            } else {
                // A one-state context becomes a one-unit array; its frequency doubles below 30,
                // otherwise it becomes 120.
                const uint32_t block = AllocUnits(1);
                if (!block) goto restart;
                CopyState(block, OneState(pc));
                SetStats(pc, block);
                Freq(block) = static_cast<uint8_t>(Freq(block) < kMaxFreq / 4 - 1 ? Freq(block) * 2
                                                                                  : kMaxFreq - 4);
                SetSummFreq(pc, Freq(block) + static_cast<uint32_t>(initEsc_) + (ns > 3));
            }
            // The new state's frequency follows the found state's share. fsFreq 2, total 20 and s0
            // 30 give cf 104 against sf 50, so the frequency is 2 and the total grows by 3.
            uint32_t cf = 2 * fsFreq * (SummFreq(pc) + 6);
            const uint32_t sf = s0 + SummFreq(pc);
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                SetSummFreq(pc, SummFreq(pc) + 3);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                SetSummFreq(pc, SummFreq(pc) + cf);
            }
            const uint32_t s = Stats(pc) + 6 * ns1;
            SetSuccessor(s, successor);
            Symbol(s) = fsSymbol;
            Freq(s) = static_cast<uint8_t>(cf);
            SetNumStats(pc, ++ns1);
        }
        maxContext_ = minContext_ = fsSuccessor;
        return;
    }
// escCount_ 0 makes DecodeSymbol clear the exclusion mask after the restart.
restart:
    RestartModel();
    escCount_ = 0;
}

// A context of several states: the first state, another, or an escape.
bool TRarPpmModel::DecodeFirst(uint32_t c) {
    // A zero total or a range smaller than the total cannot be divided, so both are rejected as
    // damaged data.
    scale_ = SummFreq(c);
    uint32_t p = Stats(c);
    if (scale_ == 0 || range_ < scale_) return false;
    const uint32_t count = Count(scale_);
    if (count >= scale_) return false;
    uint32_t hiCnt = Freq(p);
    // The first state is the most frequent. A hit on it wins more than half the total, which sets
    // prevSuccess_ and extends the run.
    if (count < hiCnt) {
        highCount_ = hiCnt;
        prevSuccess_ = 2 * hiCnt > scale_;
        runLength_ += static_cast<int>(prevSuccess_);
        foundState_ = p;
        hiCnt += 4;
        Freq(p) = static_cast<uint8_t>(hiCnt);
        SetSummFreq(c, SummFreq(c) + 4);
        if (hiCnt > kMaxFreq) Rescale(c);
        lowCount_ = 0;
        return true;
    }
    // An escape needs a previous symbol, because that symbol chooses hiBitsFlag_.
    if (foundState_ == 0) return false;
    prevSuccess_ = 0;
    int i = static_cast<int>(NumStats(c)) - 1;
    // Past the last state: an escape. Every symbol here is excluded from the lower orders.
    while ((hiCnt += Freq(p += 6)) <= count)
        if (--i == 0) {
            hiBitsFlag_ = hb2Flag_[Symbol(foundState_)];
            lowCount_ = hiCnt;
            charMask_[Symbol(p)] = escCount_;
            numMasked_ = static_cast<int>(NumStats(c));
            i = numMasked_ - 1;
            foundState_ = 0;
            do {
                p -= 6;
                charMask_[Symbol(p)] = escCount_;
            } while (--i);
            highCount_ = scale_;
            return true;
        }
    // A hit further down gains 4 and swaps once toward the front if it now outweighs its
    // neighbour.
    highCount_ = hiCnt;
    lowCount_ = hiCnt - Freq(p);
    foundState_ = p;
    Freq(p) = static_cast<uint8_t>(Freq(p) + 4);
    SetSummFreq(c, SummFreq(c) + 4);
    if (Freq(p) > Freq(p - 6)) {
        SwapStates(p, p - 6);
        foundState_ = p -= 6;
        if (Freq(p) > kMaxFreq) Rescale(c);
    }
    return true;
}

// A context of one state: a binary decision against an adaptive probability.
void TRarPpmModel::DecodeBinary(uint32_t c) {
    const uint32_t rs = OneState(c);
    hiBitsFlag_ = hb2Flag_[Symbol(foundState_)];
    // The column sums prevSuccess_ (0 or 1), the suffix-size class (0 to 6), the two high-symbol
    // flags (8 and 16) and 0x20 when runLength_ is negative.
    uint16_t& bs = binSumm_[Freq(rs) - 1][prevSuccess_ + ns2BsIndex_[NumStats(Suffix(c)) - 1] +
                                          hiBitsFlag_ + 2 * hb2Flag_[Symbol(rs)] +
                                          ((static_cast<uint32_t>(runLength_) >> 26) & 0x20)];
    // bs out of kBinScale is the probability that the single symbol comes next.
    if (ShiftCount(kTotalBits) < bs) {
        foundState_ = rs;
        Freq(rs) = static_cast<uint8_t>(Freq(rs) + (Freq(rs) < 128));
        lowCount_ = 0;
        highCount_ = bs;
        bs = static_cast<uint16_t>(bs + kInterval - Mean(bs, kPeriodBits, 2));
        prevSuccess_ = 1;
        ++runLength_;
    } else {
        // An escape lowers bs and masks the symbol, so the suffix context must code something
        // else.
        lowCount_ = bs;
        bs = static_cast<uint16_t>(bs - Mean(bs, kPeriodBits, 2));
        highCount_ = kBinScale;
        initEsc_ = kExpEscape[bs >> 10];
        numMasked_ = 1;
        charMask_[Symbol(rs)] = escCount_;
        prevSuccess_ = 0;
        foundState_ = 0;
    }
}

// After an escape: the states not yet excluded, weighted against an escape
// estimated from the secondary statistics.
bool TRarPpmModel::DecodeAfterEscape(uint32_t c) {
    // i counts the states not yet excluded.
    int i = static_cast<int>(NumStats(c)) - numMasked_;
    TSee* see;
    // The SEE row comes from i; the column comes from the suffix's extra states, a low total, a
    // heavily masked context and the high-symbol flag.
    if (NumStats(c) != 256) {
        see = &see_[ns2Index_[i - 1]][(i < static_cast<int>(NumStats(Suffix(c)) - NumStats(c))) +
                                      2 * (SummFreq(c) < 11 * NumStats(c)) + 4 * (numMasked_ > i) +
                                      hiBitsFlag_];
        scale_ = see->Mean();
    } else {
        see = &dummySee_;
        scale_ = 1;
    }
    uint32_t candidates[256];
    int n = 0;
    // Gathers the unmasked states and their total; each step is bounded by heapEnd_ so damaged
    // counts cannot read past the heap.
    uint32_t p = Stats(c) - 6, hiCnt = 0;
    do {
        do {
            p += 6;
            if (p + 6 > heapEnd_) return false;
        } while (charMask_[Symbol(p)] == escCount_);
        hiCnt += Freq(p);
        candidates[n++] = p;
    } while (--i && n < 256);
    scale_ += hiCnt;
    if (range_ < scale_) return false;
    const uint32_t count = Count(scale_);
    if (count >= scale_) return false;
    // The code fell inside the candidates: the walk repeats over them alone to find the symbol.
    if (count < hiCnt) {
        int k = 0;
        hiCnt = 0;
        while ((hiCnt += Freq(candidates[k])) <= count)
            if (++k >= n) return false;
        p = candidates[k];
        highCount_ = hiCnt;
        lowCount_ = hiCnt - Freq(p);
        see->Update();
        foundState_ = p;
        Freq(p) = static_cast<uint8_t>(Freq(p) + 4);
        SetSummFreq(c, SummFreq(c) + 4);
        if (Freq(p) > kMaxFreq) Rescale(c);
        // A new escCount_ lifts every exclusion before the next symbol.
        ++escCount_;
        runLength_ = initRL_;
        return true;
    }
    // A second escape masks all candidates and gives the SEE entry the weight it lacked.
    lowCount_ = hiCnt;
    highCount_ = scale_;
    for (int k = 0; k < n; ++k)
        charMask_[Symbol(candidates[k])] = escCount_;
    see->Summ = static_cast<uint16_t>(see->Summ + scale_);
    numMasked_ = static_cast<int>(NumStats(c));
    return true;
}

// ---- The range decoder: 32-bit, refilled a byte at a time.

void TRarPpmModel::StartDecoder(TRarBitReader& in) {
    // The code register is primed with the first four bytes.
    low_ = code_ = 0;
    range_ = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i)
        code_ = (code_ << 8) | in.Read(8);
}

// False when damaged data has emptied the range or run the reader far past its
// end.
bool TRarPpmModel::Normalize(TRarBitReader& in) {
    for (;;) {
        if ((low_ ^ (low_ + range_)) >= kTop) {
            if (range_ >= kBottom) return true;
            // The range is cut back to the next 2^15 boundary above low_, so that the top bytes
            // agree after shifting.
            range_ = (0 - low_) & (kBottom - 1);
        }
        // Beyond kLookahead bytes past the data, the zeros being read can no longer explain the
        // input.
        if (range_ == 0 || in.OverrunBy(kLookahead)) return false;
        code_ = (code_ << 8) | in.Read(8);
        range_ <<= 8;
        low_ <<= 8;
    }
}

bool TRarPpmModel::StartBlock(TRarBitReader& in, int& escape) {
    // Flags: bit 0x20 starts a new model (followed by a size byte), bit 0x40 sets the escape byte,
    // and the low five bits give the order minus one.
    const uint32_t flags = in.Read(8);
    const bool reset = (flags & 0x20) != 0;
    uint32_t megabytes = 0;
    if (reset)
        megabytes = in.Read(8);
    else if (!valid_)
        return false;
    // Header bytes come before the range coder's first four bytes, so this order must hold.
    if (flags & 0x40) escape = static_cast<int>(in.Read(8));
    StartDecoder(in);
    if (reset) {
        // Orders above 16 step by three: field 31 gives 16 + 16 * 3 = 64.
        int order = static_cast<int>(flags & 0x1F) + 1;
        if (order > 16) order = 16 + (order - 16) * 3;
        if (order == 1) {
            valid_ = false;
            return false;
        }
        // Megabytes 24 gives a 25 MiB heap; the heap is reallocated only when the size changes.
        const uint32_t size = (megabytes + 1) << 20;
        if (size != size_) {
            size_ = size;
            // Adds one byte for the null offset 0 and two units past heapEnd_ for the gluing
            // sentinel.
            heap_.assign(1 + size_ + 2 * kUnitSize, 0);
            heapEnd_ = 1 + size_;
        }
        StartModel(order);
        valid_ = true;
    }
    return valid_;
}

// A failure leaves the model half updated: it is not used again until a block
// starts a new one.
int TRarPpmModel::DecodeByte(TRarBitReader& in) {
    // Any earlier failure leaves the model unusable until StartBlock resets it.
    if (!valid_) return -1;
    const int symbol = DecodeSymbol(in);
    if (symbol < 0) valid_ = false;
    return symbol;
}

int TRarPpmModel::DecodeSymbol(TRarBitReader& in) {
    // Each offset is checked against the heap before it is followed.
    if (!IsContext(minContext_)) return -1;
    if (NumStats(minContext_) != 1) {
        const uint32_t stats = Stats(minContext_);
        // The states must lie above the text and inside the heap.
        if (stats <= text_ || stats + 6 * NumStats(minContext_) > heapEnd_) return -1;
        if (!DecodeFirst(minContext_)) return -1;
    } else {
        // Frequency 0 would pick binSumm_ row -1, and DecodeBinary reads the suffix's state count.
        if (Freq(OneState(minContext_)) == 0 || !IsContext(Suffix(minContext_))) return -1;
        DecodeBinary(minContext_);
    }
    // The counts chosen above are applied to the range decoder before the next decision.
    Decode();
    while (!foundState_) {
        if (!Normalize(in)) return -1;
        do {
            ++orderFall_;
            minContext_ = Suffix(minContext_);
            if (!IsContext(minContext_)) return -1;
        } while (static_cast<int>(NumStats(minContext_)) == numMasked_);
        if (!DecodeAfterEscape(minContext_)) return -1;
        Decode();
    }
    const int symbol = Symbol(foundState_);
    const uint32_t successor = Successor(foundState_);
    // At the highest order with a real successor, the model simply moves on, without any update.
    if (orderFall_ == 0 && successor > text_) {
        minContext_ = maxContext_ = successor;
    } else {
        UpdateModel();
        if (escCount_ == 0) ClearMask();
    }
    // Every symbol ends with the range decoder renormalised for the next one.
    return Normalize(in) ? symbol : -1;
}

} // namespace unrar
