// ACE 2.0's picture model: lines of interleaved colour planes, each pixel
// predicted from its neighbours by one of four predictors that a context
// (quantized neighbour gradients) learns to choose, the error sent as a signed
// Golomb-Rice code. Later planes may first subtract the plane before them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "extlibs/unace/AceMode.h"

namespace ace {

class TAcePicture {
public:
    // A switch into picture mode: reads the line width and plane count.
    bool Start(TAceBitReader& in);
    // Decodes up to want bytes, stopping early at a mode switch (into next).
    // Returns the bytes decoded, or -1 on damaged data.
    int64_t Produce(TAceBitReader& in, uint8_t* out, size_t want, std::optional<TAceMode>& next);

private:
    static constexpr int kContextCount = 365;

    struct TContext {
        int32_t used = 0, predictor = 0, errorSum = 4;
        std::array<int32_t, 4> predictorErrors{};
    };
    using TModel = std::array<TContext, kContextCount>;

    bool DecodeLine(TAceBitReader& in);
    void SetPixels(int predictor, int32_t above, int32_t abovePrevious);
    int32_t PredictWith(int predictor) const;
    int32_t Context(int predictor, int32_t above, int32_t abovePrevious);
    bool NextPixel(TAceBitReader& in, TContext& context);

    size_t width_ = 0, planes_ = 0;
    std::vector<uint8_t> line_, last_;
    size_t lineGiven_ = 0; // bytes of line_ already handed out
    std::vector<TModel> models_;
    int32_t a_ = 0, b_ = 0, c_ = 0, d_ = 0, x_ = 0; // left, above, above-left, above-right, this
};

} // namespace ace
