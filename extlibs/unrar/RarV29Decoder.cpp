// The RAR 2.9-4 decoder (unpack version 29), as the format's public descriptions
// give it. An entry's data is a run of blocks; each block is either LZ77 coded
// with four canonical Huffman tables (299 literal/length symbols, 60 distance
// slots, 17 symbols for the low four bits of long distances, 28 lengths of
// repeated matches) or a PPM block (the text model in RarPpm). Table lengths are
// sent as changes (mod 16) of the previous block's, so they outlive a block and,
// in a solid archive, an entry. Filter records arrive inside the data and are run
// over the window as it is written out (RarV29Filters).
//
// State: lengths_ (the last tables' code lengths), oldDist_ (the four most recent
// distances, newest first), lastLength_ (for "repeat the last match"), the
// low-distance repeat counter, and whether the current block is PPM. Invariants:
// tablesRead_ is false only when the next bits start with tables (a new
// non-solid entry, or an entry whose end mark asked for new tables); the window
// masks every copy, so no distance can reach outside it; reading past the packed
// data yields zeros and ends the entry through Overrun, never a wild read.

#include "extlibs/unrar/RarDecoders.h"

namespace unrar {

namespace {

const TDistanceSlots& Slots() {
    static const TDistanceSlots slots(60);
    return slots;
}

constexpr int kLevelSymbols = 20;
constexpr int kEndOfBlock = 256, kFilter = 257, kRepeatLast = 258, kFirstRep = 259;
constexpr int kFirstShort = 263, kFirstMatch = 271;
// A low-distance symbol that repeats the previous one for this many matches.
constexpr int kLowDistRepeat = 16, kLowDistRepeatCount = 16;

uint32_t Extra(TRarBitReader& in, int bits) {
    return bits > 0 ? in.Read(bits) : 0;
}

} // namespace

void TRarV29Decoder::Reset() {
    lengths_.fill(0);
    tablesRead_ = false;
    oldDist_.fill(0);
    lastLength_ = prevLowDist_ = lowDistRepeats_ = 0;
    filters_.Reset();
    ppmBlock_ = false;
    ppmEscape_ = 2;
}

// A block starts at a byte boundary; its first bit picks the PPM model, else
// the LZ tables follow as changes of the previous ones.
TDecodeResult TRarV29Decoder::ReadTables(TRarBitReader& in) {
    in.AlignToByte();
    const uint32_t head = in.Peek16();
    ppmBlock_ = (head & 0x8000) != 0;
    if (ppmBlock_)
        return ppm_.StartBlock(in, ppmEscape_) ? TDecodeResult::Ok : TDecodeResult::BadData;
    prevLowDist_ = lowDistRepeats_ = 0;
    if (!(head & 0x4000)) lengths_.fill(0);
    in.Skip(2);

    uint8_t levelLengths[kLevelSymbols] = {};
    for (int i = 0; i < kLevelSymbols; ++i) {
        const uint8_t length = static_cast<uint8_t>(in.Read(4));
        if (length != 15) {
            levelLengths[i] = length;
            continue;
        }
        const uint32_t zeros = in.Read(4);
        if (zeros == 0) {
            levelLengths[i] = 15;
            continue;
        }
        for (uint32_t n = zeros + 2; n > 0 && i < kLevelSymbols; --n)
            levelLengths[i++] = 0;
        --i;
    }
    TRarHuffman levels;
    levels.Build(levelLengths, kLevelSymbols);

    std::array<uint8_t, kTableSize> table{};
    for (int i = 0; i < kTableSize;) {
        const int symbol = levels.Decode(in);
        if (symbol < 0 || in.Overrun()) return TDecodeResult::BadData;
        if (symbol < 16) {
            table[i] = static_cast<uint8_t>((symbol + lengths_[i]) & 0xF);
            ++i;
        } else if (symbol < 18) {
            if (i == 0) return TDecodeResult::BadData;
            const uint32_t run = symbol == 16 ? in.Read(3) + 3 : in.Read(7) + 11;
            for (uint32_t n = run; n > 0 && i < kTableSize; --n, ++i)
                table[i] = table[i - 1];
        } else {
            const uint32_t run = symbol == 18 ? in.Read(3) + 3 : in.Read(7) + 11;
            for (uint32_t n = run; n > 0 && i < kTableSize; --n)
                table[i++] = 0;
        }
    }
    main_.Build(&table[0], kMainSymbols);
    dist_.Build(&table[kMainSymbols], kDistSymbols);
    lowDist_.Build(&table[kMainSymbols + kDistSymbols], kLowDistSymbols);
    rep_.Build(&table[kMainSymbols + kDistSymbols + kLowDistSymbols], kRepSymbols);
    lengths_ = table;
    tablesRead_ = true;
    return TDecodeResult::Ok;
}

// Long distances keep their low four bits in a table of their own, which may
// say "the same low bits again" for the next sixteen.
uint32_t TRarV29Decoder::ReadDistance(TRarBitReader& in, int slot, bool& bad) {
    const TDistanceSlots& slots = Slots();
    uint32_t distance = slots.Base[slot] + 1;
    const int bits = slots.Bits[slot];
    if (slot <= 9) return distance + Extra(in, bits);
    if (bits > 4) distance += in.Read(bits - 4) << 4;
    if (lowDistRepeats_ > 0) {
        --lowDistRepeats_;
        return distance + prevLowDist_;
    }
    const int low = lowDist_.Decode(in);
    if (low < 0) {
        bad = true;
        return 0;
    }
    if (low == kLowDistRepeat) {
        lowDistRepeats_ = kLowDistRepeatCount - 1;
        return distance + prevLowDist_;
    }
    prevLowDist_ = static_cast<uint32_t>(low);
    return distance + prevLowDist_;
}

void TRarV29Decoder::Remember(uint32_t distance) {
    for (size_t i = oldDist_.size() - 1; i > 0; --i)
        oldDist_[i] = oldDist_[i - 1];
    oldDist_[0] = distance;
}

// A filter record, from the LZ bits or the PPM model's bytes: its first byte,
// its length (1 to 6, or in one or two more bytes) and its bytes.
TDecodeResult TRarV29Decoder::ReadFilter(const std::function<int()>& nextByte,
                                         const TRarWindow& window) {
    const int first = nextByte();
    if (first < 0) return TDecodeResult::BadData;
    int length = (first & 7) + 1;
    if (length >= 7) {
        const int b1 = nextByte();
        const int b2 = length == 8 ? nextByte() : 0;
        if (b1 < 0 || b2 < 0) return TDecodeResult::BadData;
        length = length == 7 ? b1 + 7 : b1 * 256 + b2;
    }
    if (length == 0) return TDecodeResult::BadData;
    std::vector<uint8_t> record(static_cast<size_t>(length));
    for (uint8_t& byte : record) {
        const int b = nextByte();
        if (b < 0) return TDecodeResult::BadData;
        byte = static_cast<uint8_t>(b);
    }
    return filters_.Add(static_cast<uint8_t>(first), record, window.Position());
}

// One step of a PPM block: a byte, or after the escape byte a command: new
// tables (0), the entry's end (2), a filter (3), a match (4: three bytes of
// distance and one of length; 5: a run of the last byte), or the escape byte
// itself.
TDecodeResult TRarV29Decoder::DecodePpm(TRarBitReader& in, TRarWindow& window, bool& fileEnded) {
    const auto nextByte = [&] { return ppm_.DecodeByte(in); };
    const int byte = nextByte();
    if (byte < 0) return TDecodeResult::BadData;
    if (byte != ppmEscape_) {
        window.Put(static_cast<uint8_t>(byte));
        return TDecodeResult::Ok;
    }
    const int command = nextByte();
    switch (command) {
    case -1: return TDecodeResult::BadData;
    case 0: return ReadTables(in);
    case 2: fileEnded = true; return TDecodeResult::Ok;
    case 3: return ReadFilter(nextByte, window);
    case 4: {
        uint32_t distance = 0;
        for (int i = 0; i < 3; ++i) {
            const int b = nextByte();
            if (b < 0) return TDecodeResult::BadData;
            distance = distance << 8 | static_cast<uint32_t>(b);
        }
        const int length = nextByte();
        if (length < 0) return TDecodeResult::BadData;
        window.Copy(distance + 2, static_cast<uint32_t>(length) + 32);
        return TDecodeResult::Ok;
    }
    case 5: {
        const int length = nextByte();
        if (length < 0) return TDecodeResult::BadData;
        window.Copy(1, static_cast<uint32_t>(length) + 4);
        return TDecodeResult::Ok;
    }
    default: window.Put(static_cast<uint8_t>(byte)); return TDecodeResult::Ok;
    }
}

// Runs to the entry's end-of-file mark (or the end of its data); what goes past
// the entry's size is not handed on.
TDecodeResult TRarV29Decoder::Decode(TRarBitReader& in, TRarWindow& window, bool solid) {
    if (!solid) Reset();
    if (!tablesRead_) {
        const TDecodeResult tables = ReadTables(in);
        if (tables != TDecodeResult::Ok) return tables;
    }
    for (;;) {
        if (ppmBlock_ ? in.OverrunBy(TRarPpmModel::kLookahead) : in.Overrun())
            return filters_.WriteOut(window);
        if (window.WriteDue()) {
            const TDecodeResult written = filters_.WriteOut(window);
            if (written != TDecodeResult::Ok) return written;
        }
        if (window.Failed()) return TDecodeResult::SinkFailed;
        if (ppmBlock_) {
            bool fileEnded = false;
            const TDecodeResult step = DecodePpm(in, window, fileEnded);
            if (step != TDecodeResult::Ok) return step;
            if (fileEnded) return filters_.WriteOut(window);
            continue;
        }
        const int symbol = main_.Decode(in);
        if (symbol < 0) return TDecodeResult::BadData;
        if (symbol < 256) {
            window.Put(static_cast<uint8_t>(symbol));
            continue;
        }
        if (symbol >= kFirstMatch) {
            const int slot = symbol - kFirstMatch;
            uint32_t length = kLengthBase[slot] + 3 + Extra(in, kLengthBits[slot]);
            const int distSlot = dist_.Decode(in);
            bool bad = distSlot < 0;
            const uint32_t distance = bad ? 0 : ReadDistance(in, distSlot, bad);
            if (bad) return TDecodeResult::BadData;
            if (distance >= 0x2000) ++length;
            if (distance >= 0x40000) ++length;
            Remember(distance);
            lastLength_ = length;
            window.Copy(distance, length);
        } else if (symbol == kEndOfBlock) {
            // 1: new tables follow; 0x: this entry ends, and x says whether the
            // next entry of a solid archive starts with new tables.
            const uint32_t head = in.Peek16();
            const bool newFile = !(head & 0x8000);
            const bool newTables = newFile ? (head & 0x4000) != 0 : true;
            in.Skip(newFile ? 2 : 1);
            if (newFile) {
                tablesRead_ = !newTables;
                return filters_.WriteOut(window);
            }
            const TDecodeResult tables = ReadTables(in);
            if (tables != TDecodeResult::Ok) return tables;
        } else if (symbol == kFilter) {
            const TDecodeResult added =
                ReadFilter([&] { return static_cast<int>(in.Read(8)); }, window);
            if (added != TDecodeResult::Ok) return added;
        } else if (symbol == kRepeatLast) {
            if (lastLength_ != 0) window.Copy(oldDist_[0], lastLength_);
        } else if (symbol < kFirstShort) {
            const size_t index = static_cast<size_t>(symbol - kFirstRep);
            const uint32_t distance = oldDist_[index];
            for (size_t i = index; i > 0; --i)
                oldDist_[i] = oldDist_[i - 1];
            oldDist_[0] = distance;
            const int slot = rep_.Decode(in);
            if (slot < 0) return TDecodeResult::BadData;
            lastLength_ = kLengthBase[slot] + 2 + Extra(in, kLengthBits[slot]);
            window.Copy(distance, lastLength_);
        } else {
            const int slot = symbol - kFirstShort;
            const uint32_t distance = kShortBase[slot] + 1 + Extra(in, kShortBits[slot]);
            Remember(distance);
            lastLength_ = 2;
            window.Copy(distance, 2);
        }
    }
}

} // namespace unrar
