// HA's HSC method: every byte is coded in the longest remembered context of up
// to four preceding bytes that has seen it, escaping to shorter contexts (their
// symbols already ruled out masked away) and finally to a uniform choice among
// the bytes not yet excluded; the uniform choice's extra symbol ends the stream.
// The model keeps 10000 contexts, found through a hash of their bytes and
// recycled least recently used first, and 32760 frequency cells chained per
// context; when the cells run out, the rarest ones of another context are freed.
// The decoder must update the model exactly as the encoder did, step by step.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codecs/vroHaArith.h"
#include "engine/codecs/vroHaCodecs.h"
#include "engine/codecs/vroOutWindow.h"

namespace vro {

namespace {

constexpr uint8_t kEscapeLimit = 32;  // initial escape counters' upper limit
constexpr uint8_t kCertainAfter = 5;  // successes before escapes are thought unlikely
constexpr uint16_t kCertainTotal = 4; // totals that small count four times
constexpr uint8_t kCertainMax = 10;
constexpr int kMaxOrder = 4;
constexpr uint16_t kContexts = 10000;
constexpr uint16_t kCells = 32760;
constexpr uint16_t kRareBelow = 3; // frequencies below it count towards the escape
constexpr uint16_t kMaxTotal = 8000;
constexpr uint8_t kRefreshStart = 4;
constexpr uint16_t kHashSize = 16384;
constexpr uint16_t kNil = 0xFFFF;
constexpr uint16_t kEscape = 256;
constexpr uint8_t kUnused = 0xFF;
constexpr uint16_t kNewCell = 0x8000; // marks an update that adds a cell

// The model. Context n owns cell n as the first of its chain of cells.
struct THscModel {
    std::array<uint8_t, 4> Current{}; // the last bytes, most recent first
    std::array<uint16_t, kHashSize> HashHead{};
    std::array<uint16_t, kHashSize> Scramble{};
    std::vector<uint16_t> HashNext = std::vector<uint16_t>(kContexts);
    std::vector<std::array<uint8_t, 4>> Bytes = std::vector<std::array<uint8_t, 4>>(kContexts);
    std::vector<uint8_t> Order = std::vector<uint8_t>(kContexts, kUnused);
    std::vector<uint8_t> Distinct = std::vector<uint8_t>(kContexts); // cells less one
    std::vector<uint16_t> Total = std::vector<uint16_t>(kContexts);
    std::vector<uint8_t> Rare = std::vector<uint8_t>(kContexts);
    std::vector<uint8_t> Refresh = std::vector<uint8_t>(kContexts);
    std::vector<uint16_t> Older = std::vector<uint16_t>(kContexts);
    std::vector<uint16_t> Newer = std::vector<uint16_t>(kContexts);
    uint16_t Newest = 0, Oldest = kContexts - 1;
    std::vector<uint16_t> Freq = std::vector<uint16_t>(kCells);
    std::vector<uint8_t> Symbol = std::vector<uint8_t>(kCells);
    std::vector<uint16_t> Next = std::vector<uint16_t>(kCells, kNil);
    uint16_t FreeCells = kContexts;
    uint16_t ReleaseAt = 0;

    std::array<uint8_t, 256> Masked{};
    std::array<uint8_t, 256> MaskStack{};
    uint16_t MaskCount = 0;

    uint8_t Certain = 0;
    std::array<uint8_t, kMaxOrder + 1> InitialEscape{};

    uint16_t UpdateCount = 0;
    std::array<uint16_t, kMaxOrder + 1> UpdateContext{};
    std::array<uint16_t, kMaxOrder + 1> UpdateCell{};

    int DropCountdown = kContexts / 4;
    int MaxOrder = kMaxOrder;
    std::array<uint16_t, kMaxOrder + 1> SearchHash{};
    int SearchOrder = 0;

    THscModel();
    uint16_t Hash(const std::array<uint8_t, 4>& bytes, int order) const;
    void ReleaseCells();
    void MakeContext(int order, uint8_t c);
    void MoveToFront(uint16_t context);
    void Update(uint8_t c);
    uint16_t FindNext();
    uint16_t FindLongest();
    uint16_t EscapeWeight(uint16_t escape, uint16_t context) const;
    void MaskAll(uint16_t context, bool onlyUnmasked, uint16_t& lastCell);
    void Push(uint8_t c) { Current = {c, Current[0], Current[1], Current[2]}; }
};

THscModel::THscModel() {
    InitialEscape.fill(kEscapeLimit / 2 - 1);
    InitialEscape[0] = kEscapeLimit / 2;
    HashHead.fill(kNil);
    for (uint16_t i = 0; i < kContexts; ++i) {
        Newer[i] = static_cast<uint16_t>(i + 1);
        Older[i] = static_cast<uint16_t>(i - 1);
    }
    for (uint16_t i = kContexts; i < kCells - 1; ++i)
        Next[i] = static_cast<uint16_t>(i + 1);
    // The encoder's scrambling table: a Park-Miller sequence from 10.
    int32_t z = 10;
    for (uint16_t& s : Scramble) {
        const int32_t high = z / 127773, low = z % 127773;
        const int32_t t = 16807 * low - 2836 * high;
        z = t > 0 ? t : t + 2147483647;
        s = static_cast<uint16_t>(z & (kHashSize - 1));
    }
}

uint16_t THscModel::Hash(const std::array<uint8_t, 4>& bytes, int order) const {
    uint16_t h = 0;
    for (int i = 0; i < order; ++i)
        h = Scramble[(bytes[i] + (i == 0 ? 0 : h)) & (kHashSize - 1)];
    return h;
}

// Frees the cells of the next context (round robin, skipping those being
// updated) whose counts fall below its rarest one's plus one, and divides the
// counts it keeps by that.
void THscModel::ReleaseCells() {
    bool inUse = true;
    while (inUse) {
        do
            if (++ReleaseAt == kContexts) ReleaseAt = 0;
        while (Next[ReleaseAt] == kNil);
        inUse = false;
        for (uint16_t i = 0; i <= UpdateCount; ++i)
            if ((UpdateContext[i] & ~kNewCell) == ReleaseAt) inUse = true;
    }
    const uint16_t r = ReleaseAt;
    uint16_t divisor = Freq[r];
    for (uint16_t i = Next[r]; i != kNil; i = Next[i])
        if (Freq[i] < divisor) divisor = Freq[i];
    ++divisor;
    if (Freq[r] < divisor) {
        uint16_t i = Next[r];
        while (Freq[i] < divisor && Next[i] != kNil)
            i = Next[i];
        Freq[r] = Freq[i];
        Symbol[r] = Symbol[i];
        const uint16_t rest = Next[i];
        Next[i] = FreeCells;
        FreeCells = Next[r];
        Next[r] = rest;
        if (rest == kNil) {
            Distinct[r] = 0;
            Total[r] = Freq[r];
            Rare[r] = Total[r] < kRareBelow ? 1 : 0;
            return;
        }
    }
    Freq[r] = static_cast<uint16_t>(Freq[r] / divisor);
    Total[r] = Freq[r];
    Rare[r] = Total[r] < kRareBelow ? 1 : 0;
    Distinct[r] = 0;
    for (uint16_t j = r, i = Next[j]; i != kNil;) {
        if (Freq[i] < divisor) {
            Next[j] = Next[i];
            Next[i] = FreeCells;
            FreeCells = i;
            i = Next[j];
        } else {
            ++Distinct[r];
            Freq[i] = static_cast<uint16_t>(Freq[i] / divisor);
            Total[r] = static_cast<uint16_t>(Total[r] + Freq[i]);
            if (Freq[i] < kRareBelow) ++Rare[r];
            j = i;
            i = Next[i];
        }
    }
}

// Reuses the least recently used context for the current bytes' first order
// bytes, with c as its only symbol.
void THscModel::MakeContext(int order, uint8_t c) {
    const uint16_t n = Oldest;
    Oldest = Older[n];
    Older[Newest] = n;
    Newer[n] = Newest;
    Newest = n;
    if (Order[n] != kUnused) {
        if (Order[n] == kMaxOrder && --DropCountdown == 0) MaxOrder = kMaxOrder - 1;
        const uint16_t h = Hash(Bytes[n], Order[n]);
        if (HashHead[h] == n) {
            HashHead[h] = HashNext[n];
        } else {
            uint16_t i = HashHead[h];
            while (HashNext[i] != n)
                i = HashNext[i];
            HashNext[i] = HashNext[n];
        }
        if (Next[n] != kNil) {
            uint16_t last = Next[n];
            while (Next[last] != kNil)
                last = Next[last];
            Next[last] = FreeCells;
            FreeCells = Next[n];
        }
    }
    Next[n] = kNil;
    Rare[n] = 1;
    Total[n] = Freq[n] = 1;
    Symbol[n] = c;
    Refresh[n] = kRefreshStart;
    Distinct[n] = 0;
    Order[n] = static_cast<uint8_t>(order);
    Bytes[n] = Current;
    const uint16_t h = Hash(Current, order);
    HashNext[n] = HashHead[h];
    HashHead[h] = n;
}

void THscModel::MoveToFront(uint16_t context) {
    if (context == Newest) return;
    if (context == Oldest) {
        Oldest = Older[context];
    } else {
        Older[Newer[context]] = Older[context];
        Newer[Older[context]] = Newer[context];
    }
    Older[Newest] = context;
    Newer[context] = Newest;
    Newest = context;
}

// Counts c in every context it was coded or escaped in, adding a cell where it
// was new, and halves a context's counts when they grow too big or too even.
void THscModel::Update(uint8_t c) {
    while (UpdateCount != 0) {
        uint16_t i = UpdateCell[--UpdateCount];
        uint16_t cp = UpdateContext[UpdateCount];
        if ((cp & kNewCell) != 0) {
            cp &= ~kNewCell;
            if (FreeCells == kNil) ReleaseCells();
            Next[i] = FreeCells;
            i = Next[i];
            FreeCells = Next[FreeCells];
            Next[i] = kNil;
            Freq[i] = 1;
            Symbol[i] = c;
            ++Distinct[cp];
            ++Rare[cp];
        } else if (++Freq[i] == kRareBelow) {
            --Rare[cp];
        }
        ++Total[cp];
        if ((Freq[i] << 1) < Total[cp] / (Distinct[cp] + 1))
            --Refresh[cp];
        else if (Refresh[cp] < kRefreshStart)
            ++Refresh[cp];
        if (Refresh[cp] == 0 || Total[cp] >= kMaxTotal) {
            ++Refresh[cp];
            Rare[cp] = 0;
            Total[cp] = 0;
            for (uint16_t k = cp; k != kNil; k = Next[k]) {
                if (Freq[k] > 1) {
                    Freq[k] = static_cast<uint16_t>(Freq[k] >> 1);
                    Total[cp] = static_cast<uint16_t>(Total[cp] + Freq[k]);
                    if (Freq[k] < kRareBelow) ++Rare[cp];
                } else {
                    ++Total[cp];
                    ++Rare[cp];
                }
            }
        }
    }
}

// The next shorter remembered context matching the current bytes.
uint16_t THscModel::FindNext() {
    for (int order = SearchOrder - 1; order >= 0; --order) {
        for (uint16_t cp = HashHead[SearchHash[order]]; cp != kNil; cp = HashNext[cp]) {
            if (Order[cp] != order) continue;
            bool same = true;
            for (int k = 0; k < order; ++k)
                same = same && Current[k] == Bytes[cp][k];
            if (same) {
                SearchOrder = order;
                return cp;
            }
        }
    }
    return kNil;
}

uint16_t THscModel::FindLongest() {
    for (int order = 1; order <= kMaxOrder; ++order)
        SearchHash[order] = Hash(Current, order);
    UpdateCount = 0;
    while (MaskCount != 0)
        Masked[MaskStack[--MaskCount]] = 0;
    SearchOrder = kMaxOrder + 1;
    return FindNext();
}

uint16_t THscModel::EscapeWeight(uint16_t escape, uint16_t cp) const {
    if (Total[cp] == 1) return InitialEscape[Order[cp]] >= kEscapeLimit / 2 ? 2 : 1;
    if (Distinct[cp] == 255) return 1;
    const uint32_t pairs = (uint32_t{Distinct[cp]} + 1) << 1;
    if (Distinct[cp] != 0 && pairs >= Total[cp]) {
        escape = static_cast<uint16_t>(uint32_t{escape} * pairs / Total[cp]);
        if (Distinct[cp] + 1u == Total[cp])
            escape = static_cast<uint16_t>(escape + ((Distinct[cp] + 1) >> 1));
    }
    return escape != 0 ? escape : 1;
}

// After an escape every symbol of the context is ruled out for the shorter
// ones; lastCell is left at the context's last cell, where a new one will go.
void THscModel::MaskAll(uint16_t cp, bool onlyUnmasked, uint16_t& lastCell) {
    for (uint16_t i = cp; i != kNil; lastCell = i, i = Next[i]) {
        if (onlyUnmasked && Masked[Symbol[i]]) continue;
        MaskStack[MaskCount++] = Symbol[i];
        Masked[Symbol[i]] = 1;
    }
}

class THscDecoder {
public:
    THscDecoder(const TCodecInput& input, const TCodecOutput& output, uint64_t limit)
        : coder_(input), window_(output, limit), limit_(limit),
          model_(std::make_unique<THscModel>()) {}

    THaResult Run() {
        const THaResult r = DecodeBytes();
        return window_.Flush() ? r : THaResult::OutputFailed;
    }

private:
    THaResult DecodeBytes();
    uint16_t DecodeFirst(uint16_t cp);
    uint16_t DecodeRest(uint16_t cp);
    uint16_t DecodeNew();
    void NoteCoded(uint16_t cp) {
        THscModel& m = *model_;
        if (m.Total[cp] == 1 && m.InitialEscape[m.Order[cp]] != 0) --m.InitialEscape[m.Order[cp]];
    }
    void NoteEscaped(uint16_t cp) {
        THscModel& m = *model_;
        if (m.Total[cp] == 1 && m.InitialEscape[m.Order[cp]] < kEscapeLimit)
            ++m.InitialEscape[m.Order[cp]];
    }

    THaArithDecoder coder_;
    TOutWindow window_;
    uint64_t limit_;
    std::unique_ptr<THscModel> model_;
};

// The first context tried for a byte: all its symbols take part, their counts
// scaled up while escapes have been rare.
uint16_t THscDecoder::DecodeFirst(uint16_t cp) {
    THscModel& m = *model_;
    const uint16_t escape = m.EscapeWeight(m.Rare[cp], cp);
    int scale = 0;
    if (m.Certain >= kCertainAfter)
        scale = m.Total[cp] <= kCertainTotal && m.Certain == kCertainMax ? 2 : 1;
    const uint16_t total = static_cast<uint16_t>(m.Total[cp] << scale);
    const uint16_t threshold =
        static_cast<uint16_t>(coder_.Threshold(static_cast<uint16_t>(total + escape)) >> scale);
    uint16_t sum = 0, cell = cp;
    for (; cell != kNil && sum + m.Freq[cell] <= threshold; cell = m.Next[cell])
        sum = static_cast<uint16_t>(sum + m.Freq[cell]);
    m.UpdateCount = 1;
    if (cell != kNil) {
        const uint16_t low = static_cast<uint16_t>(sum << scale);
        coder_.Take(low, static_cast<uint16_t>(low + (m.Freq[cell] << scale)),
                    static_cast<uint16_t>(total + escape));
        NoteCoded(cp);
        m.UpdateCell[0] = cell;
        m.UpdateContext[0] = cp;
        if (m.Certain < kCertainMax) ++m.Certain;
        return m.Symbol[cell];
    }
    coder_.Take(total, static_cast<uint16_t>(total + escape),
                static_cast<uint16_t>(total + escape));
    NoteEscaped(cp);
    uint16_t last = cp;
    m.MaskAll(cp, false, last);
    m.UpdateContext[0] = static_cast<uint16_t>(kNewCell | cp);
    m.UpdateCell[0] = last;
    m.Certain = 0;
    return kEscape;
}

// A shorter context after an escape: only its symbols not ruled out take part.
uint16_t THscDecoder::DecodeRest(uint16_t cp) {
    THscModel& m = *model_;
    uint16_t total = 0, rare = 0;
    for (uint16_t i = cp; i != kNil; i = m.Next[i]) {
        if (m.Masked[m.Symbol[i]]) continue;
        total = static_cast<uint16_t>(total + m.Freq[i]);
        if (m.Freq[i] < kRareBelow) ++rare;
    }
    const uint16_t escape = m.EscapeWeight(rare, cp);
    const uint16_t all = static_cast<uint16_t>(total + escape);
    const uint16_t threshold = coder_.Threshold(all);
    uint16_t sum = 0, cell = cp;
    for (; cell != kNil; cell = m.Next[cell]) {
        if (m.Masked[m.Symbol[cell]]) continue;
        if (sum + m.Freq[cell] > threshold) break;
        sum = static_cast<uint16_t>(sum + m.Freq[cell]);
    }
    if (cell != kNil) {
        coder_.Take(sum, static_cast<uint16_t>(sum + m.Freq[cell]), all);
        NoteCoded(cp);
        m.UpdateCell[m.UpdateCount] = cell;
        m.UpdateContext[m.UpdateCount++] = cp;
        ++m.Certain;
        return m.Symbol[cell];
    }
    coder_.Take(total, all, all);
    NoteEscaped(cp);
    uint16_t last = cp;
    m.MaskAll(cp, true, last);
    m.UpdateContext[m.UpdateCount] = static_cast<uint16_t>(kNewCell | cp);
    m.UpdateCell[m.UpdateCount++] = last;
    return kEscape;
}

// No context left: a uniform choice among the bytes not ruled out, or the end.
uint16_t THscDecoder::DecodeNew() {
    THscModel& m = *model_;
    const uint16_t total = static_cast<uint16_t>(257 - m.MaskCount);
    const uint16_t threshold = coder_.Threshold(total);
    uint16_t c = 0, sum = 0;
    for (; c < 256; ++c) {
        if (m.Masked[c]) continue;
        if (sum + 1u > threshold) break;
        ++sum;
    }
    coder_.Take(sum, static_cast<uint16_t>(sum + 1), total);
    return c;
}

THaResult THscDecoder::DecodeBytes() {
    THscModel& m = *model_;
    uint64_t produced = 0;
    for (;;) {
        uint16_t cp = m.FindLongest();
        const int shortest = cp == kNil ? 0 : m.Order[cp] + 1;
        int longest = m.MaxOrder + 1;
        uint16_t c = kEscape;
        for (;;) {
            if (cp == kNil) {
                c = DecodeNew();
                break;
            }
            c = m.MaskCount != 0 ? DecodeRest(cp) : DecodeFirst(cp);
            if (coder_.Broken()) return THaResult::BadData;
            if (c != kEscape) {
                m.MoveToFront(cp);
                break;
            }
            cp = m.FindNext();
        }
        if (coder_.Broken()) return THaResult::BadData;
        if (coder_.RanDry()) return THaResult::Truncated;
        if (c == kEscape) return THaResult::Done;
        if (produced == limit_) return THaResult::TooLong;
        m.Update(static_cast<uint8_t>(c));
        while (longest > shortest)
            m.MakeContext(--longest, static_cast<uint8_t>(c));
        window_.Put(static_cast<uint8_t>(c));
        ++produced;
        if (window_.Failed()) return THaResult::OutputFailed;
        m.Push(static_cast<uint8_t>(c));
    }
}

} // namespace

THaResult DecodeHaHsc(const TCodecInput& input, const TCodecOutput& output, uint64_t limit) {
    THscDecoder decoder(input, output, limit);
    return decoder.Run();
}

} // namespace vro
