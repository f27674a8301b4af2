// ACE 2.0 blocked data: LZ77 whose code stream may switch, at any block, to a
// filter over the LZ77 output (DELTA, EXE) or to a model of its own (sound,
// picture) whose output joins the LZ77 window. Every entry starts in plain LZ77.
#include <algorithm>
#include <vector>

#include "extlibs/unace/AceDecoder.h"
#include "extlibs/unace/AceDelta.h"

namespace ace {

namespace {

constexpr size_t kChunk = 65536;

// One entry's blocked data, from its first block to its last byte.
class TBlockedRun {
public:
    TBlockedRun(TAceLz77& lz77, TAceSound& sound, TAcePicture& picture, uint64_t size,
                const TByteSource& in, const TByteSink& out)
        : lz77_(lz77), sound_(sound), picture_(picture), size_(size), bits_(in), out_(out) {}

    TDecodeResult Run() {
        while (written_ + exe_.Held() < size_) {
            if (next_ && !SwitchMode()) return Failed();
            // An EXE instruction carried over is only converted by an EXE block.
            if (mode_.Kind != kModeExe && !exe_.Flush(emit_)) return Failed();
            const bool ok = mode_.Kind == kModeLz77 || mode_.Kind == kModeExe ? Lz77Block()
                            : mode_.Kind == kModeDelta                        ? DeltaBlock()
                                                                              : ModelBlock();
            if (!ok) return Failed();
        }
        // An instruction carried past the entry's last EXE block stays as it is.
        return exe_.Flush(emit_) ? TDecodeResult::Done : Failed();
    }

private:
    TDecodeResult Failed() const {
        return stopped_ ? TDecodeResult::Stopped : TDecodeResult::Damaged;
    }

    // Everything leaves through here, cut at the entry's size.
    bool Emit(const uint8_t* data, size_t n) {
        n = static_cast<size_t>(std::min<uint64_t>(n, size_ - written_));
        written_ += n;
        if (n > 0 && !out_(data, n)) stopped_ = true;
        return !stopped_;
    }

    size_t Want() const {
        return static_cast<size_t>(std::min<uint64_t>(size_ - written_ - exe_.Held(), kChunk));
    }

    // A model of another kind starts afresh; the picture model reads its layout.
    bool SwitchMode() {
        if (next_->Kind != mode_.Kind) {
            if (next_->IsSound()) sound_.Start(next_->Kind);
            if (next_->Kind == kModePicture && !picture_.Start(bits_)) return false;
        }
        sound_.StartSegment();
        mode_ = *next_;
        next_.reset();
        return true;
    }

    bool Lz77Block() {
        const int64_t got = lz77_.Produce(bits_, buffer_.data(), Want(), next_);
        if (got < 0) return false;
        const auto n = static_cast<size_t>(got);
        if (mode_.Kind == kModeLz77) return Emit(buffer_.data(), n);
        if (!exe_.Feed(buffer_.data(), n, written_, mode_.ExeMode != 0, emit_)) return false;
        const bool blockEnds = next_ || written_ + exe_.Held() >= size_;
        return !blockEnds || exe_.EndBlock(emit_);
    }

    bool DeltaBlock() {
        std::vector<uint8_t> block(mode_.DeltaLength);
        size_t have = 0;
        while (have < block.size()) {
            std::optional<TAceMode> switched;
            const int64_t got =
                lz77_.Produce(bits_, block.data() + have, block.size() - have, switched);
            // A switch code may come early in a block, but only once.
            if (got < 0 || (switched && next_)) return false;
            have += static_cast<size_t>(got);
            if (switched) next_ = switched;
            // The switch that ends the previous block comes first here.
            if (switched && have == 0) return true;
        }
        // An empty block would repeat for ever.
        return !block.empty() && UndoDelta(block, mode_.DeltaDistance, deltaSum_) &&
               Emit(block.data(), block.size());
    }

    bool ModelBlock() {
        int64_t got = -1;
        if (mode_.IsSound()) got = sound_.Produce(bits_, buffer_.data(), Want(), next_);
        if (mode_.Kind == kModePicture)
            got = picture_.Produce(bits_, buffer_.data(), Want(), next_);
        if (got < 0 || (got == 0 && !next_)) return false;
        lz77_.Append(buffer_.data(), static_cast<size_t>(got));
        return Emit(buffer_.data(), static_cast<size_t>(got));
    }

    TAceLz77& lz77_;
    TAceSound& sound_;
    TAcePicture& picture_;
    const uint64_t size_;
    TAceBitReader bits_;
    const TByteSink& out_;
    const TByteSink emit_ = [this](const uint8_t* data, size_t n) { return Emit(data, n); };
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kChunk);
    TAceMode mode_; // plain LZ77 first
    std::optional<TAceMode> next_;
    TAceExeFilter exe_;
    uint8_t deltaSum_ = 0; // DELTA sums run on from one block to the next
    uint64_t written_ = 0;
    bool stopped_ = false;
};

} // namespace

TDecodeResult TAceDecoder::Blocked(uint64_t size, const TByteSource& in, const TByteSink& out) {
    return TBlockedRun(lz77_, sound_, picture_, size, in, out).Run();
}

} // namespace ace
