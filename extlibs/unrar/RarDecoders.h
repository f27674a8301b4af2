// The RAR 1.5-4 decoders, one per method family, and the unpacker that keeps
// their state from one entry to the next of a solid archive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "extlibs/unrar/RarBits.h"
#include "extlibs/unrar/RarPpm.h"
#include "extlibs/unrar/RarV29Filters.h"

namespace unrar {

// RAR 2.0 (unpack versions 20 and 26): LZ with three Huffman tables, or the
// multimedia mode's delta prediction for up to four interleaved channels.
class TRarV20Decoder {
public:
    TDecodeResult Decode(TRarBitReader& in, TRarWindow& window, bool solid);

private:
    struct TAudioChannel {
        int K[5] = {};
        int D[4] = {};
        int LastDelta = 0;
        uint32_t Dif[11] = {};
        uint32_t ByteCount = 0;
        int LastChar = 0;
    };
    static constexpr int kMainSymbols = 298, kDistSymbols = 48, kRepSymbols = 28;
    static constexpr int kAudioSymbols = 257,
                         kMaxTables = kMainSymbols + kDistSymbols + kRepSymbols;

    void Reset();
    bool ReadTables(TRarBitReader& in);
    uint8_t DecodeAudio(int delta);
    void Copy(TRarWindow& window, uint32_t length, uint32_t distance);

    TRarHuffman main_, dist_, rep_;
    std::array<TRarHuffman, 4> audioTables_;
    std::array<uint8_t, kAudioSymbols * 4> lengths_{}; // the previous block's, for deltas
    std::array<TAudioChannel, 4> channels_{};
    bool audio_ = false, tablesRead_ = false;
    int channelCount_ = 1, channel_ = 0, channelDelta_ = 0;
    std::array<uint32_t, 4> oldDist_{};
    uint32_t oldDistAt_ = 0, lastDist_ = 0, lastLength_ = 0;
};

// RAR 2.9-4 (unpack version 29): blocks of LZ with four tables or of the PPM
// text model, and the standard filters over both.
class TRarV29Decoder {
public:
    TDecodeResult Decode(TRarBitReader& in, TRarWindow& window, bool solid);

private:
    static constexpr int kMainSymbols = 299, kDistSymbols = 60, kLowDistSymbols = 17;
    static constexpr int kRepSymbols = 28;
    static constexpr int kTableSize = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepSymbols;

    void Reset();
    TDecodeResult ReadTables(TRarBitReader& in);
    uint32_t ReadDistance(TRarBitReader& in, int slot, bool& bad);
    void Remember(uint32_t distance);
    TDecodeResult ReadFilter(const std::function<int()>& nextByte, const TRarWindow& window);
    TDecodeResult DecodePpm(TRarBitReader& in, TRarWindow& window, bool& fileEnded);

    TRarHuffman main_, dist_, lowDist_, rep_;
    std::array<uint8_t, kTableSize> lengths_{};
    bool tablesRead_ = false;
    std::array<uint32_t, 4> oldDist_{};
    uint32_t lastLength_ = 0, prevLowDist_ = 0, lowDistRepeats_ = 0;
    TRarV29Filters filters_;
    TRarPpmModel ppm_;
    bool ppmBlock_ = false;
    int ppmEscape_ = 2; // the byte that introduces the PPM block's commands
};

// RAR 1.5 (unpack version 15): literals and matches coded through fixed code
// tables whose symbols are places in self-organising lists, the choice of
// table following running averages of what came before.
class TRarV15Decoder {
public:
    struct TCodeTable;

    TDecodeResult Decode(TRarBitReader& in, TRarWindow& window, bool solid);

private:
    using TCharSet = std::array<uint16_t, 256>;
    using TPlaces = std::array<uint8_t, 256>;

    void Reset();
    uint32_t DecodeNumber(TRarBitReader& in, const TCodeTable& table);
    void ReadFlags(TRarBitReader& in);
    void ShortMatch(TRarBitReader& in, TRarWindow& window);
    void LongMatch(TRarBitReader& in, TRarWindow& window);
    void Literal(TRarBitReader& in, TRarWindow& window);
    void Remember(TRarWindow& window, uint32_t distance, uint32_t length);

    TCharSet literals_{}, distances_{}, shortPlaces_{}, flags_{};
    TPlaces literalPlaces_{}, distancePlaces_{}, flagPlaces_{};
    uint32_t flagBuffer_ = 0, avrPlc_ = 0, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
    uint32_t literalWeight_ = 0, matchWeight_ = 0, maxDist3_ = 0, buf60_ = 0;
    int flagsLeft_ = 0, literalRun_ = 0, repeats_ = 0;
    bool literalMode_ = false;
    std::array<uint32_t, 4> oldDist_{};
    uint32_t oldDistAt_ = 0, lastDist_ = 0, lastLength_ = 0;
};

// Decodes one entry after another, each method from its own state; the window
// is shared, so a solid entry continues the previous one's history.
class TRarUnpacker {
public:
    // version: the entry's unpack version (15, 20, 26 or 29).
    TDecodeResult Unpack(int version, const std::vector<uint8_t>& packed, uint64_t size, bool solid,
                         const TRarSink* sink);

private:
    TRarWindow window_;
    TRarV15Decoder v15_;
    TRarV20Decoder v20_;
    TRarV29Decoder v29_;
};

} // namespace unrar
