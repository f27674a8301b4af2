// The deflate encoder: the classic design of a lazy-matching LZ77 pass over a
// 32 KiB window (TMatchFinder) feeding Huffman-coded blocks (TBlockWriter).
//
// Levels 1-3 take each match at once (fast strategy); levels 4-9 first look
// whether the next position starts a longer match and, if so, emit a literal
// instead (lazy strategy). The level table sets how hard each looks.
#include "engine/codecs/vroDeflate.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/codecs/vroDeflateBlock.h"
#include "engine/codecs/vroDeflateMatch.h"

namespace vro {

namespace {

struct TLevelParams {
    unsigned goodLength; // a previous match this long quarters the next search
    unsigned lazyLimit;  // lazy: no second look past a match this long;
                         // fast: matches up to this long have their strings inserted
    unsigned niceLength; // a match this long ends the search
    unsigned chainLimit; // candidates tried per search
};

constexpr TLevelParams kLevels[10] = {
    {0, 0, 0, 0},         {4, 4, 8, 4},         {4, 5, 16, 8},     {4, 6, 32, 32},
    {4, 4, 16, 16},       {8, 16, 32, 32},      {8, 16, 128, 128}, {8, 32, 128, 256},
    {32, 128, 258, 1024}, {32, 258, 258, 4096},
};
constexpr int kFirstLazyLevel = 4;
// A 3-byte match farther away than this costs more bits than three literals.
constexpr unsigned kTooFar = 4096;
constexpr size_t kStoredPiece = 65535;
// After a block whose matches did not beat storing it, this many blocks are
// gathered as plain literals (no match search, which finds next to nothing in
// such data) before one is matched again to see whether the data has changed.
constexpr unsigned kLiteralBlocksAfterStored = 7;

} // namespace

// The encoder's state across streams: the match finder's window and chains. The
// block symbols are kept too, only to spare an allocation per stream.
class TDeflateEncoder::TState {
public:
    explicit TState(int level) : params_(kLevels[level]), lazy_(level >= kFirstLazyLevel) {}

    TDeflateResult Stream(const TCodecInput& input, const TCodecOutput& output);

private:
    void RunFast();
    void RunLazy();
    bool TakeLiterals();
    void Literal(uint8_t c) {
        if (block_.Full()) FlushBlock(false);
        block_.Literal(c);
    }
    void Match(unsigned distance, unsigned length) {
        if (block_.Full()) FlushBlock(false);
        block_.Match(distance, length);
    }
    void FlushBlock(bool last);
    // The longest match at pos from candidate: bestLength when none is longer, 2
    // when there is no candidate or the only match is a far 3-byte one.
    unsigned Search(unsigned candidate, unsigned bestLength);

    const TLevelParams& params_;
    const bool lazy_;
    TMatchFinder finder_;
    TBlockSymbols block_;
    TBlockWriter* writer_ = nullptr; // the running stream's
    uint64_t blockStart_ = 0;        // offset of the block's first byte in all input so far
    unsigned literalBlocks_ = 0;     // blocks still to gather without a match search
};

// The block's input bytes are passed along while they are still in the window,
// so that incompressible data can go out stored.
void TDeflateEncoder::TState::FlushBlock(bool last) {
    const bool inWindow = blockStart_ >= finder_.WindowBase();
    const uint8_t* raw =
        inWindow ? finder_.Window() + (blockStart_ - finder_.WindowBase()) : nullptr;
    const bool stored = writer_->WriteBlock(block_, raw, last);
    blockStart_ += block_.rawBytes;
    block_.Clear();
    // Stored blocks mark incompressible input: the blocks after one skip the match
    // search until one codes smaller than stored (each block still picks the
    // smallest form, so the output never exceeds stored blocks).
    if (!stored)
        literalBlocks_ = 0;
    else
        literalBlocks_ = literalBlocks_ == 0 ? kLiteralBlocksAfterStored : literalBlocks_ - 1;
}

// Takes the input as literals while the blocks stay stored. Their strings are
// still entered, so that later matches (and later streams) may reach into them.
// False when the run is over: the input has ended or the output refused.
bool TDeflateEncoder::TState::TakeLiterals() {
    TMatchFinder& f = finder_;
    while (literalBlocks_ > 0) {
        if (f.lookahead < TMatchFinder::kMinLookahead) {
            f.Fill();
            if (f.lookahead == 0 || writer_->Failed()) return false;
        }
        if (f.lookahead >= kDeflateMinMatch) f.Insert(f.pos);
        Literal(f.Window()[f.pos]);
        ++f.pos;
        --f.lookahead;
    }
    return true;
}

unsigned TDeflateEncoder::TState::Search(unsigned candidate, unsigned bestLength) {
    const unsigned pos = finder_.pos;
    if (candidate == 0 || pos - candidate > TMatchFinder::kMaxDistance) return kDeflateMinMatch - 1;
    const unsigned chain =
        bestLength >= params_.goodLength ? params_.chainLimit / 4 : params_.chainLimit;
    const unsigned length =
        finder_.LongestMatch(candidate, bestLength, std::max(chain, 1u), params_.niceLength);
    if (length == kDeflateMinMatch && pos - finder_.MatchStart() > kTooFar)
        return kDeflateMinMatch - 1;
    return length;
}

void TDeflateEncoder::TState::RunFast() {
    TMatchFinder& f = finder_;
    for (;;) {
        if (f.lookahead < TMatchFinder::kMinLookahead) {
            f.Fill();
            if (f.lookahead == 0 || writer_->Failed()) return;
        }
        if (literalBlocks_ > 0) {
            if (!TakeLiterals()) return;
            continue;
        }
        unsigned length = kDeflateMinMatch - 1;
        if (f.lookahead >= kDeflateMinMatch) length = Search(f.Insert(f.pos), kDeflateMinMatch - 1);
        if (length < kDeflateMinMatch) {
            Literal(f.Window()[f.pos]);
            ++f.pos;
            --f.lookahead;
            continue;
        }
        Match(f.pos - f.MatchStart(), length);
        f.lookahead -= length;
        if (length <= params_.lazyLimit && f.lookahead >= kDeflateMinMatch) {
            // Short matches are rare enough that entering their strings pays.
            for (const unsigned end = f.pos + length; ++f.pos < end;)
                f.Insert(f.pos);
        } else {
            f.pos += length;
        }
    }
}

void TDeflateEncoder::TState::RunLazy() {
    TMatchFinder& f = finder_;
    unsigned length = kDeflateMinMatch - 1;
    bool literalPending = false; // the byte before pos awaits its verdict
    for (;;) {
        if (f.lookahead < TMatchFinder::kMinLookahead) {
            f.Fill();
            if (f.lookahead == 0 || writer_->Failed()) break;
        }
        if (literalBlocks_ > 0) {
            if (literalPending) Literal(f.Window()[f.pos - 1]);
            literalPending = false;
            length = kDeflateMinMatch - 1;
            if (!TakeLiterals()) break;
            continue;
        }
        const unsigned candidate = f.lookahead >= kDeflateMinMatch ? f.Insert(f.pos) : 0;
        const unsigned previousLength = length, previousStart = f.MatchStart();
        length = kDeflateMinMatch - 1;
        if (previousLength < params_.lazyLimit)
            length = Search(candidate, std::max(previousLength, kDeflateMinMatch - 1));
        if (previousLength >= kDeflateMinMatch && length <= previousLength) {
            // The match found one byte earlier stands: emit it, entering the
            // strings it covers.
            Match(f.pos - 1 - previousStart, previousLength);
            const unsigned lastInsert = f.pos + f.lookahead - kDeflateMinMatch;
            f.lookahead -= previousLength - 1;
            for (const unsigned end = f.pos + previousLength - 1; ++f.pos < end;)
                if (f.pos <= lastInsert) f.Insert(f.pos);
            literalPending = false;
            length = kDeflateMinMatch - 1;
        } else {
            if (literalPending) Literal(f.Window()[f.pos - 1]);
            literalPending = true;
            ++f.pos;
            --f.lookahead;
        }
    }
    if (literalPending) Literal(f.Window()[f.pos - 1]);
}

TDeflateResult TDeflateEncoder::TState::Stream(const TCodecInput& input,
                                               const TCodecOutput& output) {
    TBlockWriter writer(output);
    writer_ = &writer;
    finder_.Continue(input);
    const uint64_t start = finder_.InputBytes();
    blockStart_ = start;
    block_.Clear();
    literalBlocks_ = 0;
    lazy_ ? RunLazy() : RunFast();
    FlushBlock(true);
    writer_ = nullptr;
    TDeflateResult result;
    result.Ok = writer.Finish();
    result.InputBytes = finder_.InputBytes() - start;
    result.OutputBytes = writer.BytesOut();
    return result;
}

namespace {

// Level 0: stored blocks of the largest size. A full block goes out only once
// more input is known to follow, so that the last one can be marked final.
TDeflateResult DeflateStored(const TCodecInput& input, const TCodecOutput& output) {
    TBlockWriter writer(output);
    std::vector<uint8_t> buffer(2 * kStoredPiece);
    size_t held = 0;
    uint64_t total = 0;
    for (;;) {
        const size_t got =
            input(buffer.data() + held, std::min(buffer.size() - held, kCodecWindowSize));
        if (got == 0) {
            writer.WriteStored(buffer.data(), held, true);
            break;
        }
        held += got;
        total += got;
        if (held > kStoredPiece) {
            writer.WriteStored(buffer.data(), kStoredPiece, false);
            held -= kStoredPiece;
            std::memmove(buffer.data(), buffer.data() + kStoredPiece, held);
            if (writer.Failed()) break;
        }
    }
    TDeflateResult result;
    result.Ok = writer.Finish();
    result.InputBytes = total;
    result.OutputBytes = writer.BytesOut();
    return result;
}

} // namespace

uint16_t DeflateGeneralPurposeFlags(int level) {
    level = std::clamp(level, 0, 9);
    return level <= 2 ? 4 : level > 7 ? 2 : 0;
}

TDeflateEncoder::TDeflateEncoder(int level) {
    level = std::clamp(level, 0, 9);
    if (level > 0) state_ = std::make_unique<TState>(level);
}

TDeflateEncoder::~TDeflateEncoder() = default;

TDeflateResult TDeflateEncoder::Deflate(const TCodecInput& input, const TCodecOutput& output) {
    if (failed_) return {};
    const TDeflateResult result =
        state_ ? state_->Stream(input, output) : DeflateStored(input, output);
    failed_ = !result.Ok;
    return result;
}

TDeflateResult Deflate(int level, const TCodecInput& input, const TCodecOutput& output) {
    return TDeflateEncoder(level).Deflate(input, output);
}

} // namespace vro
