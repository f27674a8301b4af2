// The LZX compressor of the cabinet library: one LZX stream per folder, fed one
// frame (a data block's 32 KiB; only a stream's last frame is shorter) at a time.
//
// It writes verbatim blocks only, one per frame, after the LZX description in
// Microsoft's cabinet documentation as the readers in use decode it (MS-PATCH's
// LZX section says the same): no x86 call translation, a main tree of literals
// and match headers, a length tree, both sent as deltas of the previous block's
// code lengths through a 20-symbol pretree, and matches given as a position
// slot plus footer bits or as one of the three most recent distances. Each
// frame ends on a 16-bit boundary, since a reader realigns there.
//
// Matches come from hash chains over the whole window (32 KiB to 2 MiB), with a
// one-step lazy look, and never cross a frame's end: a reader decodes frame by
// frame, and a match may not wrap its window either.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cabinet {

class TLzxEncoder {
public:
    explicit TLzxEncoder(int windowBits); // 15 to 21

    // Appends the frame's compressed bytes (a whole number of 16-bit words).
    void EncodeFrame(std::span<const uint8_t> frame, std::vector<uint8_t>& out);

    struct TSymbol {
        uint16_t Main;   // literal, or 256 + slot * 8 + length header
        int16_t Length;  // length tree symbol, -1 for none
        uint32_t Footer; // position footer bits
        uint8_t FooterBits;
    };

private:
    // ---- Matching -----------------------------------------------------------
    // history_ holds the stream from byte historyBase_ on: at least one window
    // before the frame being encoded. Chain links are stream offsets + 1
    // (0 = none), indexed by offset modulo the window.
    void Append(std::span<const uint8_t> frame);
    void Insert(uint64_t at);
    unsigned MatchAt(uint64_t at, uint64_t from, unsigned limit) const;
    // The longest match at `at` not reaching past `end`; 0 when none of at
    // least 3 bytes. distance receives its distance.
    unsigned LongestMatch(uint64_t at, uint64_t end, uint32_t& distance) const;
    unsigned RepeatMatch(uint64_t at, uint64_t end, uint32_t& distance) const;
    void Parse(uint64_t start, uint64_t end);

    // ---- Coding -------------------------------------------------------------
    void Literal(uint8_t c);
    void Match(uint32_t distance, unsigned length);
    void WriteBlock(uint32_t size, std::vector<uint8_t>& out);

    const uint32_t windowSize_, maxDistance_;
    const int mainSymbols_;
    std::vector<uint8_t> history_;
    uint64_t historyBase_ = 0, streamSize_ = 0;
    std::vector<uint32_t> head_, prev_;

    bool started_ = false; // the stream header is written
    uint32_t repeats_[3] = {1, 1, 1};
    std::vector<TSymbol> symbols_;
    std::vector<uint32_t> mainFreq_, lengthFreq_;
    std::vector<uint8_t> mainLengths_, lengthLengths_; // of the previous block
};

} // namespace cabinet
