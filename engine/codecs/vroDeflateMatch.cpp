// Window upkeep of the deflate match finder: reading ahead and sliding.
#include "engine/codecs/vroDeflateMatch.h"

namespace vro {

namespace {

// Input is pulled in pieces of this size, the block size of the engine's readers.
constexpr size_t kReadPiece = 32768;

} // namespace

TMatchFinder::TMatchFinder()
    : window_(2 * kWindowSize + kSlack), head_(size_t{1} << kHashBits), prev_(kWindowSize) {}

// Strings entered for positions whose bytes reach into dropped input may point
// at bytes that change; every candidate is compared in full, so such an entry
// only costs a failed comparison.
void TMatchFinder::Continue(const TCodecInput& input) {
    input_ = &input;
    inputEnded_ = false;
    lookahead = 0;
}

void TMatchFinder::Fill() {
    while (lookahead < kMinLookahead && !inputEnded_) {
        if (pos >= kWindowSize + kMaxDistance) Slide();
        const size_t room = 2 * kWindowSize - pos - lookahead;
        const size_t got = (*input_)(window_.data() + pos + lookahead, std::min(room, kReadPiece));
        inputEnded_ = got == 0;
        lookahead += static_cast<unsigned>(got);
    }
}

// Moves the upper half of the buffer down; chain entries that pointed into the
// lower half become "none".
void TMatchFinder::Slide() {
    std::memcpy(window_.data(), window_.data() + kWindowSize, pos + lookahead - kWindowSize);
    pos -= kWindowSize;
    matchStart_ -= kWindowSize; // may wrap: only distances are taken from it
    windowBase_ += kWindowSize;
    const auto down = [](uint16_t& entry) {
        entry = static_cast<uint16_t>(entry >= kWindowSize ? entry - kWindowSize : 0);
    };
    std::for_each(head_.begin(), head_.end(), down);
    std::for_each(prev_.begin(), prev_.end(), down);
}

} // namespace vro
