// ACE 2.0's sound model: 8-, 16- or 32-bit samples split into byte channels,
// each byte predicted from its channel's recent bytes by an adaptive linear
// predictor, and the prediction error coded with one of three Huffman tables per
// channel (a run-length state picks the table).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "extlibs/unace/AceHuffman.h"
#include "extlibs/unace/AceMode.h"

namespace ace {

class TAceSound {
public:
    // A switch into a sound mode of another kind: fresh channels and tables.
    void Start(uint8_t kind);
    // Every switch into a sound mode starts the channel rotation over.
    void StartSegment() { sample_ = 0; }
    // Decodes up to want bytes, stopping early at a mode switch (into next).
    // Returns the bytes decoded, or -1 on damaged data.
    int64_t Produce(TAceBitReader& in, uint8_t* out, size_t want, std::optional<TAceMode>& next);

private:
    struct TChannel {
        std::array<int32_t, 2> predictionErrors{}, lastPredictionErrors{};
        std::array<int32_t, 4> deltas{}, coefficients{};
        std::array<int32_t, 9> errorSums{};
        uint32_t count = 0;
        int32_t lastSample = 0, lastDelta = 0; // bytes taken as signed
        int32_t adaptCount = 0, adaptModel = 0;
        int32_t state = 0, code = 0; // run-length state and the code in hand

        int32_t Predicted() const;
        int32_t Predict() const;
        void Adjust(int8_t sample);
        void AdjustCoefficients();
    };

    // The next value of a channel: 0-255, a mode switch (next), or -1 damaged.
    int32_t NextValue(TAceBitReader& in, int channel, std::optional<TAceMode>& next);
    int32_t ReadSymbol(TAceBitReader& in, int model);

    uint8_t layout_ = 0; // the kind, counted from 8-bit sound
    int modelCount_ = 3;
    std::array<TAceHuffman, 9> tables_;
    uint32_t blockLeft_ = 0;
    std::array<TChannel, 3> channels_;
    uint64_t sample_ = 0;
};

} // namespace ace
