/*
 * Decodes picture mode one line at a time. Start reads the line width and plane count and resets
 * the two context models. Produce then hands out the current line and, once it is spent, reads one
 * bit that announces either another line (DecodeLine) or a mode switch. DecodeLine walks each
 * plane's columns, stepping by the plane count. For each pixel, Context turns the neighbours a_ to
 * d_ into one of 365 contexts, and NextPixel reads the Golomb-Rice error, adds it to that
 * context's current predictor and re-scores all four predictors.
 */
#include "extlibs/unace/AcePicture.h"

#include <bit>
#include <cstdlib>

namespace ace {

namespace {

constexpr int kWidthBits = 12;
constexpr int kPlaneBits = 2;
constexpr size_t kMaxWidth = size_t{1} << 20; // bytes in a line; far above any image
constexpr size_t kMaxPlanes = 64;
constexpr int32_t kRescaleAt = 128;          // a context halves its counts at this many uses
constexpr int32_t kMaxPredictorError = 0x7F; // beyond it, the error sums are halved
constexpr int kMaxRemainderBits = 24;
constexpr uint32_t kMaxGolombValue = uint32_t{1} << 26;
// Gradient thresholds of the context quantizer.
constexpr int32_t kStep1 = 3, kStep2 = 7, kStep3 = 21;

int32_t Quantize(int32_t gradient) {
    const int32_t m = std::abs(gradient);
    // Buckets |gradient| as 0, 1-2, 3-6, 7-20 and 21 up into 0..4, keeping the sign; e.g. -5 gives
    // -2.
    const int32_t q = m == 0 ? 0 : m < kStep1 ? 1 : m < kStep2 ? 2 : m < kStep3 ? 3 : 4;
    return gradient < 0 ? -q : q;
}

// The bits an error byte costs, taken as signed: 2v for v >= 0, -2v - 1 below.
int32_t ErrorWidth(uint8_t error) {
    const int32_t v = static_cast<int8_t>(error);
    // The byte is zigzag folded before its width is taken: 0xFE is -2, folds to 3 and costs 2
    // bits, while 0x02 folds to 4 and costs 3.
    return std::bit_width(static_cast<uint32_t>(v >= 0 ? 2 * v : -2 * v - 1));
}

// A Golomb-Rice code: `bits` low bits, then a unary count of 1-bits, each adding
// 2^bits. False for a value beyond any real image (damaged data).
bool ReadGolombRice(TAceBitReader& in, int bits, uint32_t& value) {
    // Example with bits = 2: if Read gives 2 and the next bits are 1, 1, 0, the value is 2 + 4 + 4
    // = 10. A run of 1-bits ends in false once the value passes 2^26 or the reader reports
    // overrun.
    value = bits ? in.Read(bits) : 0;
    while (in.Read(1) == 1) {
        value += uint32_t{1} << bits;
        if (value > kMaxGolombValue || in.Overrun()) return false;
    }
    return true;
}

// The plane before may be subtracted first: kept as is (0), whole (1), or by
// 11/16 (2), around 128.
int32_t PlaneBase(int predictor, int32_t previous) {
    // Example with previous 200: predictor 1 gives 72, and predictor 2 gives (2200 >> 4) - 128 =
    // 9.
    return predictor == 1 ? previous - 128 : predictor == 2 ? (previous * 11 >> 4) - 128 : 0;
}

} // namespace

bool TAcePicture::Start(TAceBitReader& in) {
    uint32_t width, planes;
    // A zero plane count is accepted only with zero width, and both limits are checked before any
    // buffer is sized from them.
    if (!ReadGolombRice(in, kWidthBits, width) || !ReadGolombRice(in, kPlaneBits, planes) ||
        width > kMaxWidth || planes > kMaxPlanes || (planes == 0 && width > 0))
        return false;
    width_ = width;
    planes_ = planes;
    // last_ holds planes_ extra bytes past the line that stay 0; they are read as the above-right
    // neighbour past the line's end.
    last_.assign(width_ + planes_, 0);
    line_.clear();
    lineGiven_ = 0;
    // Model 0 serves plane 0 and model 1 every later plane; each Start resets both.
    models_.assign(2, TModel{});
    a_ = b_ = c_ = d_ = x_ = 0;
    return true;
}

void TAcePicture::SetPixels(int predictor, int32_t above, int32_t abovePrevious) {
    // Predictors 1 and 2 code the difference from the plane before, centred on 128, so a plane's
    // edge neighbours start from 128 rather than 0.
    const int32_t start = predictor == 1 || predictor == 2 ? 128 : 0;
    a_ = b_ = c_ = x_ = start;
    d_ = (above - PlaneBase(predictor, abovePrevious)) & 0xFF;
}

int32_t TAcePicture::PredictWith(int predictor) const {
    switch (predictor) {
    case 0: return a_;
    case 1: return b_;
    case 2: return (a_ + b_) >> 1;
    default: return (a_ + b_ - c_) & 0xFF;
    }
}

// |81 q1 + 9 q2 + q3| with each q in -4..4 gives 0..364, matching kContextCount, and negating
// every gradient lands in the same context. Example: d-a = 5, a-c = -1, c-b = 0 gives 162 - 9 + 0
// = 153.
int32_t TAcePicture::Context(int predictor, int32_t above, int32_t abovePrevious) {
    d_ = (above - PlaneBase(predictor, abovePrevious)) & 0xFF;
    return std::abs(81 * Quantize(d_ - a_) + 9 * Quantize(a_ - c_) + Quantize(c_ - b_));
}

bool TAcePicture::NextPixel(TAceBitReader& in, TContext& context) {
    ++context.used;
    // The Rice parameter is the bit width of the context's mean error; a fresh context (errorSum
    // 4, used 1) reads 3 low bits.
    const int bits = std::bit_width(static_cast<uint32_t>(context.errorSum / context.used));
    uint32_t code;
    if (bits > kMaxRemainderBits || !ReadGolombRice(in, bits, code)) return false;
    // Zigzag unfold: code 6 is +3, code 5 is -3.
    const int32_t error =
        (code & 1) ? -static_cast<int32_t>(code >> 1) - 1 : static_cast<int32_t>(code >> 1);
    x_ = (PredictWith(context.predictor) + error) & 0xFF;

    int best = 0;
    bool rescale = false;
    // Every predictor is scored against the decoded byte, not only the one used. Ties keep the
    // lowest index, and the winner predicts this context's next pixel.
    for (int i = 0; i < 4; ++i) {
        context.predictorErrors[i] += ErrorWidth(static_cast<uint8_t>(x_ - PredictWith(i)));
        if (context.predictorErrors[i] < context.predictorErrors[best]) best = i;
        rescale |= context.predictorErrors[i] > kMaxPredictorError;
    }
    if (rescale)
        for (int32_t& e : context.predictorErrors)
            e >>= 1;
    context.predictor = best;
    context.errorSum += std::abs(error);
    // Halving at 128 uses keeps the mean tracking recent pixels; used then counts on from 64.
    if (context.used == kRescaleAt) {
        context.used >>= 1;
        context.errorSum >>= 1;
    }
    return true;
}

bool TAcePicture::DecodeLine(TAceBitReader& in) {
    const size_t size = width_ + planes_;
    std::vector<uint8_t> line(size, 0);
    for (size_t plane = 0; plane < planes_; ++plane) {
        // Plane 0 always uses transform 0. Later planes read a 2-bit choice of which PlaneBase of
        // the previous plane to remove.
        const int predictor = plane == 0 ? 0 : static_cast<int>(in.Read(2));
        if (predictor == 3) return false; // no such plane transform
        TModel& model = models_[plane == 0 ? 0 : 1];
        SetPixels(predictor, last_[plane], last_[(plane + size - 1) % size]);
        // Planes are interleaved: plane p holds columns p, p + planes_, p + 2 planes_, and so on.
        for (size_t col = plane; col < width_; col += planes_) {
            // The neighbours shift along the row: a_ takes the old above-right (now above), c_ the
            // old above (now above-left), and b_ the byte just decoded (now left).
            c_ = a_;
            a_ = d_;
            b_ = x_;
            // last_[planes_ + col] is this plane's above-right byte. The byte before it is the
            // previous plane's byte at that pixel, which PlaneBase needs.
            const int32_t context =
                Context(predictor, last_[planes_ + col], last_[planes_ + col - 1]);
            if (!NextPixel(in, model[context])) return false;
            // This is the previous plane's byte of the same pixel in the current line, already
            // decoded because planes run in order. The stored byte adds its PlaneBase back.
            const int32_t previous = line[(col + size - 1) % size];
            line[col] = static_cast<uint8_t>(x_ + PlaneBase(predictor, previous));
        }
    }
    // last_ keeps the full padded line before line_ is cut to width_ for output.
    last_ = line;
    line.resize(width_);
    line_ = std::move(line);
    lineGiven_ = 0;
    return !in.Overrun();
}

int64_t TAcePicture::Produce(TAceBitReader& in, uint8_t* out, size_t want,
                             std::optional<TAceMode>& next) {
    size_t done = 0;
    while (done < want) {
        // line_ starts empty, so the first call reads an announcing bit at once.
        if (lineGiven_ == line_.size()) {
            // Each line is announced by a 1-bit; a 0-bit announces a mode switch.
            if (in.Read(1) == 0) {
                next = ReadMode(in);
                break;
            }
            if (!DecodeLine(in)) return -1;
            // An empty line has nothing to hand out, so the loop reads the next announcing bit.
            if (width_ == 0) continue;
        }
        const size_t n = std::min(want - done, line_.size() - lineGiven_);
        std::copy_n(line_.begin() + static_cast<ptrdiff_t>(lineGiven_), n, out + done);
        lineGiven_ += n;
        done += n;
    }
    return static_cast<int64_t>(done);
}

} // namespace ace
