// The RAR 2.0 decoder (unpack versions 20 and 26), as the format's public
// descriptions give it. A block is either LZ77 coded with three canonical Huffman
// tables (298 literal/length symbols, 48 distance slots, 28 short-match lengths)
// or, in multimedia mode, one table of 257 delta symbols per channel (up to four
// interleaved channels) decoded by an adaptive linear predictor per channel.
// Code lengths are sent as changes (mod 16) of the previous block's.
//
// State: lengths_ (the last tables' code lengths), the four most recent distances
// in a ring (oldDist_, oldDistAt_), the last distance and length, whether the
// block is audio and each channel's predictor (weights K, deltas D, error sums
// Dif). Invariants: in a solid archive all of it carries into the next entry;
// copies go through the window, which masks every distance; a predictor's
// weights stay within the range its adaptation step allows.

#include <cstdlib>

#include "extlibs/unrar/RarDecoders.h"

namespace unrar {

namespace {

const TDistanceSlots& Slots() {
    static const TDistanceSlots slots(48);
    return slots;
}

constexpr int kLevelSymbols = 19;
constexpr int kEndOfBlockAudio = 256;
constexpr int kRepeatLast = 256, kNewTables = 269, kFirstMatch = 270, kFirstShort = 261;

// Extra bits of a length or distance slot.
uint32_t Extra(TRarBitReader& in, int bits) {
    return bits > 0 ? in.Read(bits) : 0;
}

} // namespace

void TRarV20Decoder::Reset() {
    lengths_.fill(0);
    channels_ = {};
    audio_ = false;
    tablesRead_ = false;
    channelCount_ = 1;
    channel_ = 0;
    channelDelta_ = 0;
    oldDist_.fill(0);
    oldDistAt_ = lastDist_ = lastLength_ = 0;
}

// The code lengths of the next block, each a change of the previous block's
// length (mod 16) or a run, themselves coded with a table of 19 lengths.
bool TRarV20Decoder::ReadTables(TRarBitReader& in) {
    const uint32_t head = in.Peek16();
    audio_ = (head & 0x8000) != 0;
    if (!(head & 0x4000)) lengths_.fill(0);
    in.Skip(2);
    int tableSize = kMaxTables;
    if (audio_) {
        channelCount_ = static_cast<int>(in.Read(2)) + 1;
        if (channel_ >= channelCount_) channel_ = 0;
        tableSize = kAudioSymbols * channelCount_;
    }
    uint8_t levelLengths[kLevelSymbols];
    for (uint8_t& length : levelLengths)
        length = static_cast<uint8_t>(in.Read(4));
    TRarHuffman levels;
    levels.Build(levelLengths, kLevelSymbols);

    std::array<uint8_t, kAudioSymbols * 4> table{};
    for (int i = 0; i < tableSize;) {
        const int symbol = levels.Decode(in);
        if (symbol < 0 || in.Overrun()) return false;
        if (symbol < 16) {
            table[i] = static_cast<uint8_t>((symbol + lengths_[i]) & 0xF);
            ++i;
        } else if (symbol == 16) {
            if (i == 0) return false;
            for (uint32_t n = in.Read(2) + 3; n > 0 && i < tableSize; --n, ++i)
                table[i] = table[i - 1];
        } else {
            const uint32_t run = symbol == 17 ? in.Read(3) + 3 : in.Read(7) + 11;
            for (uint32_t n = run; n > 0 && i < tableSize; --n)
                table[i++] = 0;
        }
    }
    if (audio_) {
        for (int c = 0; c < channelCount_; ++c)
            audioTables_[c].Build(&table[c * kAudioSymbols], kAudioSymbols);
    } else {
        main_.Build(&table[0], kMainSymbols);
        dist_.Build(&table[kMainSymbols], kDistSymbols);
        rep_.Build(&table[kMainSymbols + kDistSymbols], kRepSymbols);
    }
    lengths_ = table;
    tablesRead_ = true;
    return true;
}

// Predicts the next sample of the current channel from its last four deltas and
// the other channel's, and every 32 samples moves towards the coefficients that
// would have erred least.
uint8_t TRarV20Decoder::DecodeAudio(int delta) {
    TAudioChannel& v = channels_[channel_];
    ++v.ByteCount;
    v.D[3] = v.D[2];
    v.D[2] = v.D[1];
    v.D[1] = v.LastDelta - v.D[0];
    v.D[0] = v.LastDelta;
    const int predicted = ((8 * v.LastChar + v.K[0] * v.D[0] + v.K[1] * v.D[1] + v.K[2] * v.D[2] +
                            v.K[3] * v.D[3] + v.K[4] * channelDelta_) >>
                           3) &
                          0xFF;
    const uint32_t ch = static_cast<uint32_t>(predicted - delta);
    const int d = static_cast<int8_t>(delta) * 8;
    const int terms[5] = {v.D[0], v.D[1], v.D[2], v.D[3], channelDelta_};
    v.Dif[0] += static_cast<uint32_t>(std::abs(d));
    for (int i = 0; i < 5; ++i) {
        v.Dif[1 + 2 * i] += static_cast<uint32_t>(std::abs(d - terms[i]));
        v.Dif[2 + 2 * i] += static_cast<uint32_t>(std::abs(d + terms[i]));
    }
    channelDelta_ = v.LastDelta = static_cast<int8_t>(ch - static_cast<uint32_t>(v.LastChar));
    v.LastChar = static_cast<int>(ch);
    if ((v.ByteCount & 0x1F) == 0) {
        uint32_t least = v.Dif[0];
        int best = 0;
        v.Dif[0] = 0;
        for (int i = 1; i < 11; ++i) {
            if (v.Dif[i] < least) {
                least = v.Dif[i];
                best = i;
            }
            v.Dif[i] = 0;
        }
        if (best > 0) {
            int& k = v.K[(best - 1) / 2];
            if (best % 2 == 1 && k >= -16) --k;
            if (best % 2 == 0 && k < 16) ++k;
        }
    }
    return static_cast<uint8_t>(ch);
}

void TRarV20Decoder::Copy(TRarWindow& window, uint32_t length, uint32_t distance) {
    lastDist_ = oldDist_[oldDistAt_++ & 3] = distance;
    lastLength_ = length;
    window.Copy(distance, length);
}

TDecodeResult TRarV20Decoder::Decode(TRarBitReader& in, TRarWindow& window, bool solid) {
    if (!solid) Reset();
    if (!tablesRead_ && !ReadTables(in)) return TDecodeResult::BadData;
    const TDistanceSlots& slots = Slots();
    while (!window.Full()) {
        if (in.Overrun()) return TDecodeResult::BadData;
        if (window.WriteDue()) window.WriteTo(window.Position());
        if (window.Failed()) return TDecodeResult::SinkFailed;
        if (audio_) {
            const int symbol = audioTables_[channel_].Decode(in);
            if (symbol < 0) return TDecodeResult::BadData;
            if (symbol == kEndOfBlockAudio) {
                if (!ReadTables(in)) return TDecodeResult::BadData;
                continue;
            }
            window.Put(DecodeAudio(symbol));
            if (++channel_ == channelCount_) channel_ = 0;
            continue;
        }
        const int symbol = main_.Decode(in);
        if (symbol < 0) return TDecodeResult::BadData;
        if (symbol < 256) {
            window.Put(static_cast<uint8_t>(symbol));
        } else if (symbol >= kFirstMatch) {
            const int slot = symbol - kFirstMatch;
            uint32_t length = kLengthBase[slot] + 3 + Extra(in, kLengthBits[slot]);
            const int distSlot = dist_.Decode(in);
            if (distSlot < 0) return TDecodeResult::BadData;
            const uint32_t distance = slots.Base[distSlot] + 1 + Extra(in, slots.Bits[distSlot]);
            if (distance >= 0x2000) ++length;
            if (distance >= 0x40000) ++length;
            Copy(window, length, distance);
        } else if (symbol == kNewTables) {
            if (!ReadTables(in)) return TDecodeResult::BadData;
        } else if (symbol == kRepeatLast) {
            Copy(window, lastLength_, lastDist_);
        } else if (symbol < kFirstShort) {
            const uint32_t distance =
                oldDist_[(oldDistAt_ - static_cast<uint32_t>(symbol - 256)) & 3];
            const int slot = rep_.Decode(in);
            if (slot < 0) return TDecodeResult::BadData;
            uint32_t length = kLengthBase[slot] + 2 + Extra(in, kLengthBits[slot]);
            if (distance >= 0x101) ++length;
            if (distance >= 0x2000) ++length;
            if (distance >= 0x40000) ++length;
            Copy(window, length, distance);
        } else {
            const int slot = symbol - kFirstShort;
            Copy(window, 2, kShortBase[slot] + 1 + Extra(in, kShortBits[slot]));
        }
    }
    window.WriteTo(window.Position());
    // A solid archive's next entry may start with new tables written at the end
    // of this one.
    if (in.BytesLeft() >= 5) {
        TRarBitReader peek = in;
        const int symbol = audio_ ? audioTables_[channel_].Decode(peek) : main_.Decode(peek);
        if (symbol == (audio_ ? kEndOfBlockAudio : kNewTables)) {
            in = peek;
            if (!ReadTables(in)) return TDecodeResult::BadData;
        }
    }
    return TDecodeResult::Ok;
}

} // namespace unrar
