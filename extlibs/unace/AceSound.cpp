/*
 * Decodes the sound modes byte by byte. Produce assigns each output byte to a channel by its place
 * in a group of four. NextValue turns that channel's coded symbol into a signed error byte, the
 * channel adds its prediction, and Adjust then updates the channel's history and, every 32 bytes,
 * its coefficients. Symbols come from three Huffman tables per channel, which ReadSymbol reads
 * afresh each block; a channel's run-length state and adaptCount pick its table. Start resets the
 * channels for a new kind, and sample_ keeps the byte position across Produce calls.
 */
#include "extlibs/unace/AceSound.h"

#include <bit>
#include <cstdlib>

namespace ace {

namespace {

constexpr int kRunLengthCodes = 32;
// Symbols 0-31 start runs of zeros, 32-287 are values, and 288 is a mode switch.
constexpr int kTypeCode = 256 + kRunLengthCodes;
constexpr int kSymbolCount = 256 + kRunLengthCodes + 1;
constexpr int kMaxCodeWidth = 10;
constexpr int kModelsPerChannel = 3;
constexpr int kAdaptThreshold = 40;
constexpr uint32_t kCoefficientPeriod = 0x1F; // every 32 bytes
constexpr uint32_t kErrorPeriod = 0xFF;       // every 256 bytes
constexpr int32_t kCoefficientLimit = 16;

// Which channel each byte of a group of four goes to, by kind.
constexpr int kChannelCount[4] = {1, 2, 3, 3};
// Example: in layout 1 (16-bit) the bytes alternate between channels 0 and 1; in layout 3 the even
// bytes go to channel 0.
constexpr int kChannelOf[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 2}, {1, 0, 2, 0}};

// The bit width of a byte difference taken as signed (0 for 0, 8 for -128).
int32_t Quantize(uint8_t difference) {
    // Example: 0xFD is -3, width 2; 0x80 is taken as 128, width 8.
    const int magnitude = difference <= 128 ? difference : 256 - difference;
    return std::bit_width(static_cast<unsigned>(magnitude));
}

} // namespace

void TAceSound::Start(uint8_t kind) {
    channels_ = {};
    // Kinds 3 to 6 become layouts 0 to 3; kind must be a sound kind for the tables above to be
    // indexed in range.
    layout_ = static_cast<uint8_t>(kind - kModeSound8);
    modelCount_ = kChannelCount[layout_] * kModelsPerChannel;
    // With blockLeft_ at 0, the next symbol reads a new set of tables.
    blockLeft_ = 0;
    sample_ = 0;
}

int32_t TAceSound::ReadSymbol(TAceBitReader& in, int model) {
    if (blockLeft_ == 0) {
        // A block carries the three tables of each channel in channel order, then a 15-bit symbol
        // count.
        for (int i = 0; i < modelCount_; ++i)
            if (!tables_[i].ReadTable(in, kMaxCodeWidth, kSymbolCount)) return -1;
        blockLeft_ = in.Read(15);
    }
    --blockLeft_;
    return tables_[model].Decode(in);
}

int32_t TAceSound::NextValue(TAceBitReader& in, int channel, std::optional<TAceMode>& next) {
    TChannel& c = channels_[channel];
    if (c.state != 2) {
        // State 0 reads table 0 or 1 as adaptModel picks, and state 1 reads table 2. State 2 is
        // inside a run and reads nothing.
        int model = c.state << 1;
        if (model == 0) model += c.adaptModel;
        c.code = ReadSymbol(in, model + kModelsPerChannel * channel);
        if (c.code < 0 || in.Overrun()) return -1;
        if (c.code == kTypeCode) {
            next = ReadMode(in);
            return -1;
        }
    }
    int32_t value = 0;
    if (c.state == 0) {
        // Codes from 32 up are values; below 32 they start a run of zeros.
        if (c.code >= kRunLengthCodes) {
            value = c.code - kRunLengthCodes;
            // adaptCount decays by 7/8 per value and settles near 8v for steady values v. Values
            // of 6 or more therefore pass kAdaptThreshold and switch to table 1.
            c.adaptCount = (c.adaptCount * 7 >> 3) + value;
            c.adaptModel = c.adaptCount > kAdaptThreshold ? 1 : 0;
        } else {
            c.state = 2;
        }
    } else if (c.state == 1) {
        value = c.code;
        c.state = 0;
    }
    // Run example: code 2 yields three zeros (2 to 1, 1 to 0, then 0 moves to state 1). The next
    // value is read from table 2, after which state 0 resumes.
    if (c.state == 2) {
        if (c.code == 0)
            c.state = 1;
        else
            --c.code;
        value = 0;
    }
    // Zigzag unfold into a byte: 4 gives 2, and 5 gives 253 (-3).
    return (value & 1) ? 255 - (value >> 1) : value >> 1;
}

int32_t TAceSound::TChannel::Predicted() const {
    // Coefficients are in eighths: the prediction is lastSample plus the sum of coefficient times
    // delta over 8, wrapped to a byte.
    int32_t sum = 8 * lastSample;
    for (int i = 0; i < 4; ++i)
        sum += coefficients[i] * deltas[i];
    return (sum >> 3) & 0xFF;
}

// The linear prediction, or the last byte while that has been the better guess.
int32_t TAceSound::TChannel::Predict() const {
    return predictionErrors[0] > predictionErrors[1] ? lastSample : Predicted();
}

// Differences wrap as signed bytes: the model works on byte channels, not on
// the wider samples they came from.
void TAceSound::TChannel::Adjust(int8_t sample) {
    ++count;
    // errorSums[2i] and [2i+1] add up what the 8-scaled error would have been with coefficient i
    // one lower or one higher, and errorSums[8] what it was with no change. AdjustCoefficients
    // picks the smallest.
    const int32_t error = static_cast<int8_t>(Predicted() - sample) * 8;
    for (int i = 0; i < 4; ++i) {
        errorSums[2 * i] += std::abs(error - deltas[i]);
        errorSums[2 * i + 1] += std::abs(error + deltas[i]);
    }
    errorSums[8] += std::abs(error);
    // Scores linear prediction against repeating the last byte; Predict compares these two sums.
    predictionErrors[0] += Quantize(static_cast<uint8_t>(error >> 3));
    predictionErrors[1] += Quantize(static_cast<uint8_t>(lastSample - sample));
    lastDelta = static_cast<int8_t>(sample - lastSample);
    lastSample = sample;
    // Coefficients are tuned before the deltas shift, on the history that made this byte's
    // prediction.
    if ((count & kCoefficientPeriod) == 0) AdjustCoefficients();
    // deltas[0] is the last difference, deltas[1] the change of difference, and deltas[2] and [3]
    // the two changes before that.
    deltas[3] = deltas[2];
    deltas[2] = deltas[1];
    deltas[1] = lastDelta - deltas[0];
    deltas[0] = lastDelta;
}

// Every 32 bytes the coefficient whose nudge would have erred least is nudged.
void TAceSound::TChannel::AdjustCoefficients() {
    int32_t least = 0xFFFF;
    int best = 8; // no nudge
    // Counting down with <= makes ties go to the lowest index. An even index lowers its
    // coefficient and an odd one raises it, and the move is made only while the coefficient has
    // not passed -kCoefficientLimit or +kCoefficientLimit.
    for (int i = 8; i >= 0; --i) {
        if (errorSums[i] <= least) {
            least = errorSums[i];
            best = i;
        }
        errorSums[i] = 0;
    }
    if (best != 8) {
        int32_t& k = coefficients[best >> 1];
        if ((best & 1) == 0) {
            if (k >= -kCoefficientLimit) --k;
        } else if (k <= kCoefficientLimit) {
            ++k;
        }
    }
    // Each 256 bytes the sums keep only the last period: A becomes A, then A+B becomes B, then B+C
    // becomes C. The scores thus cover the previous period and the current one.
    if ((count & kErrorPeriod) == 0)
        for (int i = 0; i < 2; ++i) {
            predictionErrors[i] -= lastPredictionErrors[i];
            lastPredictionErrors[i] = predictionErrors[i];
        }
}

int64_t TAceSound::Produce(TAceBitReader& in, uint8_t* out, size_t want,
                           std::optional<TAceMode>& next) {
    size_t done = 0;
    for (; done < want; ++done, ++sample_) {
        // sample_ % 4 picks the channel; sample_ persists across calls, so a group of four may
        // span Produce calls.
        const int channel = kChannelOf[layout_][sample_ % 4];
        const int32_t value = NextValue(in, channel, next);
        // A mode switch also returns -1, so next is tested first; that byte is not produced and
        // sample_ is not advanced.
        if (next) break;
        if (value < 0) return -1;
        TChannel& c = channels_[channel];
        const auto sample = static_cast<uint8_t>(value + c.Predict());
        out[done] = sample;
        c.Adjust(static_cast<int8_t>(sample));
    }
    return static_cast<int64_t>(done);
}

} // namespace ace
