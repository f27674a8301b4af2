// The RAR 1.5 decoder (unpack version 15), as the format's public descriptions
// give it. There are no transmitted tables: literals, distances and match kinds
// are coded as places in self-organising lists (a symbol used moves towards the
// front), and the fixed code table used for a place is chosen from running
// averages of recent places and lengths. Flag bytes, themselves coded the same
// way, say whether a literal, a short match or a long match comes next.
//
// State: the lists and their place tables (literals_, distances_, shortPlaces_,
// flags_ with their *Places_), the running averages (avrPlc_, avrLn1_..3_), the
// literal/match weights that switch between byte and match mode, the flag bits
// left, and the four most recent distances. Invariants: a list's weights are
// renumbered (Rebalance) before one overflows, so the order survives; every copy
// goes through the window, which masks its distance.

#include "extlibs/unrar/RarDecoders.h"

namespace unrar {

// A fixed code: `bits` is the shortest code length, `limits` the left-aligned
// upper bounds of the codes of each further length, `bases` the first value of
// each length.
struct TRarV15Decoder::TCodeTable {
    uint32_t Bits;
    uint32_t Limits[11];
    uint32_t Bases[13];
};

namespace {

using TCodeTable = TRarV15Decoder::TCodeTable;

const TCodeTable kLength1 = {
    2,
    {0x8000, 0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF200, 0xFFFF},
    {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
const TCodeTable kLength2 = {
    3,
    {0xA000, 0xC000, 0xD000, 0xE000, 0xEA00, 0xEE00, 0xF000, 0xF200, 0xF240, 0xFFFF},
    {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
const TCodeTable kPlace0 = {
    4,
    {0x8000, 0xC000, 0xE000, 0xF200, 0xF200, 0xF200, 0xF200, 0xF200, 0xFFFF},
    {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
const TCodeTable kPlace1 = {5,
                            {0x2000, 0xC000, 0xE000, 0xF000, 0xF200, 0xF200, 0xF7E0, 0xFFFF},
                            {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
const TCodeTable kPlace2 = {5,
                            {0x1000, 0x2400, 0x8000, 0xC000, 0xFA00, 0xFFFF, 0xFFFF, 0xFFFF},
                            {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
const TCodeTable kPlace3 = {6,
                            {0x0800, 0x2400, 0xEE00, 0xFE80, 0xFFFF, 0xFFFF, 0xFFFF},
                            {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
const TCodeTable kPlace4 = {
    8, {0xFF00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

// Short matches: a prefix code of up to 8 bits, one table for short average
// lengths and one for long; place 1 (resp. 3) takes its length from a toggle.
constexpr uint32_t kShortLength1[] = {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4, 0};
constexpr uint32_t kShortXor1[] = {0,    0xA0, 0xD0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE,
                                   0xFF, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0, 0};
constexpr uint32_t kShortLength2[] = {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4, 0};
constexpr uint32_t kShortXor2[] = {0,    0x40, 0x60, 0xA0, 0xD0, 0xE0, 0xF0, 0xF8,
                                   0xFC, 0xC0, 0x80, 0x90, 0x98, 0x9C, 0xB0, 0};

// Renumbers a list's weights in eight bands of 32 once one overflows, so that
// the order survives and the counts start again.
void Rebalance(std::array<uint16_t, 256>& set, std::array<uint8_t, 256>& places) {
    for (int band = 7, i = 0; band >= 0; --band)
        for (int j = 0; j < 32; ++j, ++i)
            set[i] = static_cast<uint16_t>((set[i] & ~0xFF) | band);
    places.fill(0);
    for (int band = 6; band >= 0; --band)
        places[band] = static_cast<uint8_t>((7 - band) * 32);
}

} // namespace

void TRarV15Decoder::Reset() {
    for (uint32_t i = 0; i < 256; ++i) {
        literals_[i] = distances_[i] = static_cast<uint16_t>(i << 8);
        shortPlaces_[i] = static_cast<uint16_t>(i);
        flags_[i] = static_cast<uint16_t>(((~i + 1) & 0xFF) << 8);
    }
    literalPlaces_.fill(0);
    distancePlaces_.fill(0);
    flagPlaces_.fill(0);
    Rebalance(distances_, distancePlaces_);
    avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = buf60_ = 0;
    literalRun_ = 0;
    avrPlc_ = 0x3500;
    maxDist3_ = 0x2001;
    literalWeight_ = matchWeight_ = 0x80;
    oldDist_.fill(0);
    oldDistAt_ = lastDist_ = lastLength_ = 0;
}

uint32_t TRarV15Decoder::DecodeNumber(TRarBitReader& in, const TCodeTable& table) {
    const uint32_t bits = in.Peek16() & 0xFFF0;
    uint32_t length = table.Bits;
    int i = 0;
    while (table.Limits[i] <= bits) {
        ++i;
        ++length;
    }
    in.Skip(static_cast<int>(length));
    return ((bits - (i ? table.Limits[i - 1] : 0)) >> (16 - length)) + table.Bases[length];
}

// A match that becomes the newest of the four remembered distances.
void TRarV15Decoder::Remember(TRarWindow& window, uint32_t distance, uint32_t length) {
    oldDist_[oldDistAt_++ & 3] = distance;
    lastLength_ = length;
    lastDist_ = distance;
    window.Copy(distance, length);
}

// Eight flags, each choosing literal or match for one step, as a place in the
// flags list.
void TRarV15Decoder::ReadFlags(TRarBitReader& in) {
    const uint32_t place = DecodeNumber(in, kPlace2);
    if (place >= flags_.size()) return;
    uint32_t value;
    for (;;) {
        value = flags_[place];
        flagBuffer_ = value >> 8;
        const uint32_t newPlace = flagPlaces_[value++ & 0xFF]++;
        if ((value & 0xFF) != 0) {
            flags_[place] = flags_[newPlace];
            flags_[newPlace] = static_cast<uint16_t>(value);
            return;
        }
        Rebalance(flags_, flagPlaces_);
    }
}

void TRarV15Decoder::ShortMatch(TRarBitReader& in, TRarWindow& window) {
    literalRun_ = 0;
    uint32_t bits = in.Peek16();
    if (repeats_ == 2) {
        in.Skip(1);
        if (bits >= 0x8000) {
            window.Copy(lastDist_, lastLength_);
            return;
        }
        bits <<= 1;
        repeats_ = 0;
    }
    bits = (bits >> 8) & 0xFF;
    const bool shortAverage = avrLn1_ < 37;
    const uint32_t* lengths = shortAverage ? kShortLength1 : kShortLength2;
    const uint32_t* xors = shortAverage ? kShortXor1 : kShortXor2;
    const uint32_t toggled = shortAverage ? 1 : 3;
    auto codeLength = [&](uint32_t place) {
        return place == toggled ? buf60_ + 3 : lengths[place];
    };
    uint32_t place = 0;
    while (place < 15 && ((bits ^ xors[place]) & ~(0xFFu >> codeLength(place)) & 0xFF) != 0)
        ++place;
    in.Skip(static_cast<int>(codeLength(place)));

    if (place >= 9) {
        if (place == 9) {
            ++repeats_;
            window.Copy(lastDist_, lastLength_);
            return;
        }
        repeats_ = 0;
        if (place == 14) {
            const uint32_t length = DecodeNumber(in, kLength2) + 5;
            const uint32_t distance = (in.Peek16() >> 1) | 0x8000;
            in.Skip(15);
            lastLength_ = length;
            lastDist_ = distance;
            window.Copy(distance, length);
            return;
        }
        const uint32_t distance = oldDist_[(oldDistAt_ - (place - 9)) & 3];
        uint32_t length = DecodeNumber(in, kLength1) + 2;
        if (length == 0x101 && place == 10) {
            buf60_ ^= 1;
            return;
        }
        if (distance > 256) ++length;
        if (distance >= maxDist3_) ++length;
        Remember(window, distance, length);
        return;
    }

    repeats_ = 0;
    avrLn1_ += place;
    avrLn1_ -= avrLn1_ >> 4;
    const uint32_t distancePlace = DecodeNumber(in, kPlace2) & 0xFF;
    uint32_t distance = shortPlaces_[distancePlace];
    if (distancePlace > 0) {
        shortPlaces_[distancePlace] = shortPlaces_[distancePlace - 1];
        shortPlaces_[distancePlace - 1] = static_cast<uint16_t>(distance);
    }
    Remember(window, distance + 1, place + 2);
}

void TRarV15Decoder::LongMatch(TRarBitReader& in, TRarWindow& window) {
    literalRun_ = 0;
    matchWeight_ += 16;
    if (matchWeight_ > 0xFF) {
        matchWeight_ = 0x90;
        literalWeight_ >>= 1;
    }
    const uint32_t oldAvrLn2 = avrLn2_;
    uint32_t length;
    const uint32_t bits = in.Peek16();
    if (avrLn2_ >= 122) {
        length = DecodeNumber(in, kLength2);
    } else if (avrLn2_ >= 64) {
        length = DecodeNumber(in, kLength1);
    } else if (bits < 0x100) {
        length = bits;
        in.Skip(16);
    } else {
        for (length = 0; ((bits << length) & 0x8000) == 0; ++length) {}
        in.Skip(static_cast<int>(length) + 1);
    }
    avrLn2_ += length;
    avrLn2_ -= avrLn2_ >> 5;

    const TCodeTable& table = avrPlcB_ > 0x28FF ? kPlace2 : avrPlcB_ > 0x6FF ? kPlace1 : kPlace0;
    const uint32_t code = DecodeNumber(in, table);
    avrPlcB_ += code;
    avrPlcB_ -= avrPlcB_ >> 8;
    const uint32_t place = code & 0xFF;
    uint32_t value, newPlace;
    for (;;) {
        value = distances_[place];
        newPlace = distancePlaces_[value++ & 0xFF]++;
        if ((value & 0xFF) != 0) break;
        Rebalance(distances_, distancePlaces_);
    }
    distances_[place] = distances_[newPlace];
    distances_[newPlace] = static_cast<uint16_t>(value);

    const uint32_t distance = ((value & 0xFF00) | (in.Peek16() >> 8)) >> 1;
    in.Skip(7);

    const uint32_t oldAvrLn3 = avrLn3_;
    if (length != 1 && length != 4) {
        if (length == 0 && distance <= maxDist3_) {
            ++avrLn3_;
            avrLn3_ -= avrLn3_ >> 8;
        } else if (avrLn3_ > 0) {
            --avrLn3_;
        }
    }
    length += 3;
    if (distance >= maxDist3_) ++length;
    if (distance <= 256) length += 8;
    maxDist3_ = oldAvrLn3 > 0xB0 || (avrPlc_ >= 0x2A00 && oldAvrLn2 < 0x40) ? 0x7F00 : 0x2001;
    Remember(window, distance, length);
}

// A literal as a place in the byte list; after a long run of literals the
// stream switches to literal mode, where place 0 escapes to a short match or
// back.
void TRarV15Decoder::Literal(TRarBitReader& in, TRarWindow& window) {
    const uint32_t bits = in.Peek16();
    const TCodeTable& table = avrPlc_ > 0x75FF   ? kPlace4
                              : avrPlc_ > 0x5DFF ? kPlace3
                              : avrPlc_ > 0x35FF ? kPlace2
                              : avrPlc_ > 0x0DFF ? kPlace1
                                                 : kPlace0;
    uint32_t place = DecodeNumber(in, table) & 0xFF;
    if (literalMode_) {
        if (place == 0 && bits > 0xFFF) place = 0x100;
        if (place == 0) {
            const uint32_t escape = in.Peek16();
            in.Skip(1);
            if (escape & 0x8000) {
                literalRun_ = 0;
                literalMode_ = false;
                return;
            }
            const uint32_t length = (escape & 0x4000) ? 4 : 3;
            in.Skip(1);
            uint32_t distance = DecodeNumber(in, kPlace2);
            distance = (distance << 5) | (in.Peek16() >> 11);
            in.Skip(5);
            window.Copy(distance, length);
            return;
        }
        --place;
    } else if (literalRun_++ >= 16 && flagsLeft_ == 0) {
        literalMode_ = true;
    }
    avrPlc_ += place;
    avrPlc_ -= avrPlc_ >> 8;
    literalWeight_ += 16;
    if (literalWeight_ > 0xFF) {
        literalWeight_ = 0x90;
        matchWeight_ >>= 1;
    }
    window.Put(static_cast<uint8_t>(literals_[place] >> 8));

    uint32_t value, newPlace;
    for (;;) {
        value = literals_[place];
        newPlace = literalPlaces_[value++ & 0xFF]++;
        if ((value & 0xFF) <= 0xA1) break;
        Rebalance(literals_, literalPlaces_);
    }
    literals_[place] = literals_[newPlace];
    literals_[newPlace] = static_cast<uint16_t>(value);
}

TDecodeResult TRarV15Decoder::Decode(TRarBitReader& in, TRarWindow& window, bool solid) {
    if (!solid) Reset();
    flagsLeft_ = 0;
    flagBuffer_ = 0;
    literalMode_ = false;
    repeats_ = 0;
    if (!window.Full()) {
        ReadFlags(in);
        flagsLeft_ = 8;
    }
    // Each flag (a bit taken from the top) picks literal or match, the two kinds
    // of match trading places as their weights change.
    auto nextFlag = [&] {
        if (--flagsLeft_ < 0) {
            ReadFlags(in);
            flagsLeft_ = 7;
        }
        const bool set = (flagBuffer_ & 0x80) != 0;
        flagBuffer_ <<= 1;
        return set;
    };
    while (!window.Full()) {
        if (in.Overrun()) return TDecodeResult::BadData;
        if (window.WriteDue()) window.WriteTo(window.Position());
        if (window.Failed()) return TDecodeResult::SinkFailed;
        if (literalMode_) {
            Literal(in, window);
        } else if (nextFlag()) {
            if (matchWeight_ > literalWeight_)
                LongMatch(in, window);
            else
                Literal(in, window);
        } else if (nextFlag()) {
            if (matchWeight_ > literalWeight_)
                Literal(in, window);
            else
                LongMatch(in, window);
        } else {
            ShortMatch(in, window);
        }
    }
    window.WriteTo(window.Position());
    return TDecodeResult::Ok;
}

} // namespace unrar
