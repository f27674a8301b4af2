// Window upkeep of the deflate match finder: reading ahead and sliding.
#include "engine/vroDeflateMatch.h"

namespace vro {

namespace {

// Input is pulled in pieces of this size, the block size of the engine's readers.
constexpr size_t kReadPiece = 32768;

} // namespace

TMatchFinder::TMatchFinder(const TCodecInput& input)
    : input_(input), window_(2 * kWindowSize + kSlack), head_(size_t{1} << kHashBits),
      prev_(kWindowSize) {}

void TMatchFinder::Fill() {
    while (lookahead < kMinLookahead && !inputEnded_) {
        if (pos >= kWindowSize + kMaxDistance) Slide();
        const size_t room = 2 * kWindowSize - pos - lookahead;
        const size_t got = input_(window_.data() + pos + lookahead, std::min(room, kReadPiece));
        inputEnded_ = got == 0;
        lookahead += static_cast<unsigned>(got);
    }
}

void TMatchFinder::Preset(std::span<const uint8_t> history) {
    if (history.empty()) return;
    if (history.size() > kWindowSize) history = history.last(kWindowSize);
    std::memcpy(window_.data(), history.data(), history.size());
    preset_ = static_cast<unsigned>(history.size());
    // The last two strings reach into input not read yet: their hash would be
    // wrong, so they stay out. Position 0 is never a candidate anyway.
    for (unsigned p = 1; p + kDeflateMinMatch <= preset_; ++p)
        Insert(p);
    pos = preset_;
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
