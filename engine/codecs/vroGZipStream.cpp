#include "engine/codecs/vroGZipStream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroLzw.h"

namespace vro {

namespace {

constexpr uint8_t kMagic0 = 0x1F;
constexpr uint8_t kGzipMagic1 = 0x8B, kGzipOldMagic1 = 0x9E, kCompressMagic1 = 0x9D;
constexpr uint8_t kDeflate = 8;
constexpr uint8_t kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08, kFlagComment = 0x10,
                  kFlagEncrypted = 0x20;
constexpr size_t kFixedHeaderSize = 10;
constexpr size_t kTrailerSize = 8;
constexpr size_t kMaxNameLength = 255;

// The inflater is fed in small pieces so that, when a member's DEFLATE data ends,
// the bytes it took beyond that end (its look-ahead plus one piece) are still in
// the source's history and the trailer can be found among them.
constexpr size_t kFeedPiece = 256;
constexpr size_t kInflaterLookAhead = 64;
constexpr size_t kTrailerSearch = kFeedPiece + kInflaterLookAhead + kTrailerSize;
constexpr size_t kHistory = 1024;
constexpr size_t kSourceBuffer = 64 * 1024 + kHistory;

// Input pulled in blocks, read byte by byte or handed on in pieces, keeping the
// last kHistory bytes passed so that the position can move back among them.
class TByteSource {
public:
    explicit TByteSource(const TCodecInput& input) : input_(input), buffer_(kSourceBuffer) {}

    // True when at least n bytes are unread (false only at the end of the input).
    bool Ensure(size_t n) {
        while (end_ - next_ < n && !ended_) {
            if (end_ == buffer_.size()) Compact();
            const size_t got = input_(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) ended_ = true;
            end_ += std::min(got, buffer_.size() - end_);
        }
        return end_ - next_ >= n;
    }
    const uint8_t* Data() const { return buffer_.data() + next_; }
    size_t Available() const { return end_ - next_; }
    void Skip(size_t n) { Pass(std::min(n, Available())); }
    int32_t Byte() {
        if (!Ensure(1)) return -1;
        const uint8_t b = buffer_[next_];
        Pass(1);
        return b;
    }
    bool SkipBytes(size_t n) {
        while (n > 0) {
            if (!Ensure(1)) return false;
            const size_t step = std::min(n, Available());
            Pass(step);
            n -= step;
        }
        return true;
    }
    // A member header's CRC-16 covers every header byte before it: the bytes
    // passed between StartSum and Sum (the low 16 bits of their CRC-32).
    void StartSum() {
        summing_ = true;
        sum_ = 0xFFFFFFFF;
    }
    uint16_t Sum() {
        summing_ = false;
        return static_cast<uint16_t>(~sum_);
    }
    // The offset of the next unread byte from the start of the input.
    uint64_t Position() const { return base_ + next_; }
    // Moves to just past a copy of pattern that starts at most `back` bytes before
    // the current position (and not after it), nor before notBefore: the earliest
    // one followed by what `fits` accepts (given the bytes after it, at most two),
    // else the earliest one. False when there is none.
    bool MovePast(const uint8_t* pattern, size_t length, size_t back, uint64_t notBefore,
                  const std::function<bool(const uint8_t*, size_t)>& fits) {
        Ensure(back + length + 2); // the candidates and the bytes after them
        size_t from = next_ > back ? next_ - back : 0;
        if (notBefore > base_)
            from = std::max<size_t>(from, static_cast<size_t>(notBefore - base_));
        std::optional<size_t> first;
        for (size_t at = from; at <= next_ && at + length <= end_; ++at) {
            if (std::memcmp(buffer_.data() + at, pattern, length) != 0) continue;
            const size_t after = at + length;
            if (fits(buffer_.data() + after, std::min<size_t>(2, end_ - after))) {
                first = at;
                break;
            }
            if (!first) first = at;
        }
        if (!first) return false;
        next_ = *first + length;
        return true;
    }

private:
    void Pass(size_t n) {
        if (summing_) sum_ = Crc32Update(sum_, buffer_.data() + next_, n);
        next_ += n;
    }
    void Compact() {
        const size_t keepFrom = next_ > kHistory ? next_ - kHistory : 0;
        std::memmove(buffer_.data(), buffer_.data() + keepFrom, end_ - keepFrom);
        base_ += keepFrom;
        next_ -= keepFrom;
        end_ -= keepFrom;
    }

    const TCodecInput& input_;
    std::vector<uint8_t> buffer_;
    size_t next_ = 0, end_ = 0;
    uint64_t base_ = 0; // offset of buffer_[0] in the input
    bool ended_ = false;
    bool summing_ = false;
    uint32_t sum_ = 0xFFFFFFFF;
};

// Skips a zero-terminated text, keeping its first kMaxNameLength bytes in text.
bool ReadZeroTerminated(TByteSource& source, std::string* text) {
    for (;;) {
        const int32_t c = source.Byte();
        if (c < 0) return false;
        if (c == 0) return true;
        if (text && text->size() < kMaxNameLength) text->push_back(static_cast<char>(c));
    }
}

// One member header in RFC 1952 order: fixed part, extra field, name, comment,
// header CRC (RFC 1952's FHCRC; older writers used the bit for multi-part files,
// whose headers then fail this check).
TGZipResult ReadMemberHeader(TByteSource& source, TGZipHeader& h) {
    if (!source.Ensure(kFixedHeaderSize))
        return source.Available() < 2 || !IsGZipMagic(source.Data()) ? TGZipResult::BadMagic
                                                                     : TGZipResult::Truncated;
    const uint8_t* b = source.Data();
    if (!IsGZipMagic(b)) return TGZipResult::BadMagic;
    h.Method = b[2];
    h.Flags = b[3];
    h.ModTime = GetLE32(b + 4);
    h.Name.clear();
    source.StartSum();
    source.Skip(kFixedHeaderSize);
    if (h.Flags & kFlagEncrypted) return TGZipResult::Encrypted;
    if (h.Flags & kFlagExtra) {
        const int32_t low = source.Byte(), high = source.Byte();
        if (high < 0 || !source.SkipBytes(static_cast<size_t>(low | high << 8)))
            return TGZipResult::Truncated;
    }
    if ((h.Flags & kFlagName) && !ReadZeroTerminated(source, &h.Name))
        return TGZipResult::Truncated;
    if ((h.Flags & kFlagComment) && !ReadZeroTerminated(source, nullptr))
        return TGZipResult::Truncated;
    const uint16_t headerCrc = source.Sum();
    if (h.Flags & kFlagHeaderCrc) {
        const int32_t low = source.Byte(), high = source.Byte();
        if (high < 0) return TGZipResult::Truncated;
        if (static_cast<uint16_t>(low | high << 8) != headerCrc) return TGZipResult::BadHeaderCrc;
    }
    return h.Method == kDeflate ? TGZipResult::Done : TGZipResult::BadMethod;
}

// After a member's DEFLATE data, which began at dataStart: finds its trailer
// (CRC-32, size mod 2^32) among the bytes the inflater may have taken beyond the
// data's end. It is never looked for before the data, so every member moves on.
TGZipResult MatchTrailer(TByteSource& source, uint64_t dataStart, uint32_t crc, uint64_t size) {
    uint8_t trailer[kTrailerSize];
    PutLE32(trailer, crc);
    PutLE32(trailer + 4, static_cast<uint32_t>(size));
    // A trailer is followed by the end, another member, or zeros (padding).
    const auto fits = [](const uint8_t* after, size_t n) {
        return n == 0 || (n == 2 && IsGZipMagic(after)) ||
               std::all_of(after, after + n, [](uint8_t b) { return b == 0; });
    };
    if (source.MovePast(trailer, kTrailerSize, kTrailerSearch, dataStart, fits))
        return TGZipResult::Done;
    return source.MovePast(trailer, 4, kTrailerSearch, dataStart, fits) ? TGZipResult::SizeMismatch
                                                                        : TGZipResult::CrcMismatch;
}

} // namespace

bool IsGZipMagic(const uint8_t* b) {
    return b[0] == kMagic0 && (b[1] == kGzipMagic1 || b[1] == kGzipOldMagic1);
}

TGZipOutcome DecodeGZip(const TCodecInput& input, const TCodecOutput& output) {
    TByteSource source(input);
    TGZipOutcome outcome;
    uint32_t crc = 0;
    uint64_t memberSize = 0;
    const TCodecOutput counted = [&](const uint8_t* data, size_t size) {
        crc = Crc32Update(crc, data, size);
        memberSize += size;
        outcome.Size += size;
        return output(data, size);
    };
    const TCodecInput feed = [&](uint8_t* buffer, size_t capacity) -> size_t {
        if (!source.Ensure(1)) return 0;
        const size_t n = std::min({capacity, kFeedPiece, source.Available()});
        std::memcpy(buffer, source.Data(), n);
        source.Skip(n);
        return n;
    };
    for (;;) {
        TGZipHeader header;
        outcome.Result = ReadMemberHeader(source, header);
        if (outcome.Result != TGZipResult::Done) return outcome;
        crc = 0xFFFFFFFF;
        memberSize = 0;
        const uint64_t dataStart = source.Position();
        TInflater inflater;
        outcome.Inflate = inflater.Inflate(feed, counted);
        if (outcome.Inflate != TInflateResult::Done) {
            outcome.Result = outcome.Inflate == TInflateResult::OutputFailed
                                 ? TGZipResult::OutputFailed
                                 : TGZipResult::InflateFailed;
            return outcome;
        }
        outcome.Result = MatchTrailer(source, dataStart, ~crc, memberSize);
        if (outcome.Result != TGZipResult::Done) return outcome;
        ++outcome.Members;
        // Another member follows, or the file ends (trailing zeros are ignored).
        if (!source.Ensure(2) || !IsGZipMagic(source.Data())) return outcome;
    }
}

bool ParseGZipHeader(const TCodecInput& input, TGZipHeader& header) {
    TByteSource source(input);
    const TGZipResult r = ReadMemberHeader(source, header);
    return r == TGZipResult::Done || r == TGZipResult::BadMethod || r == TGZipResult::Encrypted;
}

TCompressedStream CompressedStreamOf(const uint8_t* b) {
    if (IsGZipMagic(b)) return TCompressedStream::GZip;
    if (b[0] == kMagic0 && b[1] == kCompressMagic1) return TCompressedStream::Compress;
    return TCompressedStream::None;
}

bool DecodeCompressedStream(TCompressedStream kind, const TCodecInput& input,
                            const TCodecOutput& output) {
    switch (kind) {
    case TCompressedStream::GZip: return DecodeGZip(input, output).Result == TGZipResult::Done;
    case TCompressedStream::Compress: return DecompressLzw(input, output) == TLzwResult::Done;
    case TCompressedStream::None: break;
    }
    return false;
}

} // namespace vro
