/*
 * Decodes UU and XX text back into the file it carries. DecodeUuText reads header lines until a
 * "begin" line, picking up any custom alphabet given by a "table" line on the way. If no alphabet
 * was given, it takes one from the first data line. Each data line then goes through DecodeLine,
 * and the bytes gather in a TPieces buffer that hands them to the sink in window-sized pieces.
 * When a volume runs out, the next volume's header lines are skipped until a "begin" line or a
 * line starting with the full-line marker. TUuLineReader is separate: it splits a byte input into
 * lines of bounded length and counts the bytes it consumes.
 */
#include "engine/codecs/vroUuCodec.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vro {

namespace {

// The byte count of a full line; in a 64-character alphabet, the character at this index is also
// the full-line marker.
constexpr int32_t kFullLineCount = 45;
// Characters taken from each of the two lines after a "table" header: 32 from each gives the 64 of
// an alphabet.
constexpr size_t kTableHalf = 32;
constexpr const char* kXxCharacters =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Builds the UU alphabet in value order: "`" for 0, then "!" through "_" for 1 to 63, 64
// characters in all.
std::string UuCharacters() {
    std::string chars(1, '`');
    for (char c = '!'; c <= '_'; ++c)
        chars.push_back(c);
    return chars;
}

// Encoded characters a line of n bytes needs after its count character.
size_t CharactersFor(int32_t n) {
    // Rounds the byte count up to whole 3-byte groups of four characters each: n = 45 gives 15
    // groups, 60 characters; n = 10 gives 4 groups, 16 characters.
    return static_cast<size_t>((n + 2) / 3 * 4);
}

// Trailing spaces and tabs are ignored, but anything before "end" or other trailing text makes the
// line not an end line.
bool IsEndLine(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line == "end";
}

// Which encoding a first data line is in: a full line says it by its marker;
// a shorter one (a small file) by a count that fits the line's length.
std::optional<TUuAlphabet> DetectEncoding(std::string_view line) {
    const TUuAlphabet uu = TUuAlphabet::Uu(), xx = TUuAlphabet::Xx();
    if (line.empty()) return std::nullopt;
    if (line[0] == uu.FullLineMarker()) return uu;
    if (line[0] == xx.FullLineMarker()) return xx;
    // A short line qualifies if its count is positive, it has at least the characters that count
    // needs and at most two more, and every character lies inside the alphabet. UU is tried first,
    // so a line valid in both encodings is taken as UU.
    for (const TUuAlphabet& a : {uu, xx}) {
        const int32_t n = a.Value(line[0]);
        const size_t need = CharactersFor(n);
        // Some encoders add a check character or two after the data.
        if (n > 0 && line.size() - 1 >= need && line.size() - 1 <= need + 2 &&
            std::all_of(line.begin() + 1, line.end(), [&](char c) { return a.Value(c) >= 0; }))
            return a;
    }
    return std::nullopt;
}

// Gathers decoded bytes and hands them to the sink once kCodecWindowSize bytes or more are held,
// so the sink sees few, large calls. Size counts every byte appended, whether or not the sink has
// received it yet. The sink is held by reference and must outlive the object.
class TPieces {
public:
    explicit TPieces(const TCodecOutput& sink) : sink_(sink) { piece_.reserve(kCodecWindowSize); }
    bool Append(const uint8_t* data, size_t n) {
        piece_.insert(piece_.end(), data, data + n);
        size_ += n;
        // Below the window no flush happens. At or above it, the whole buffer goes to the sink and
        // the result is the sink's answer, so a piece can exceed the window by at most one
        // appended line.
        return piece_.size() < kCodecWindowSize || Flush();
    }
    bool Flush() {
        // An empty buffer counts as success without calling the sink. The buffer is cleared even
        // when the sink refuses, so a refused piece is never offered again.
        const bool ok = piece_.empty() || sink_(piece_.data(), piece_.size());
        piece_.clear();
        return ok;
    }
    uint64_t Size() const { return size_; }

private:
    const TCodecOutput& sink_;
    std::vector<uint8_t> piece_;
    uint64_t size_ = 0;
};

// Decodes one data line into bytes; false when it is damaged. A line whose count
// character is outside the encoding carries nothing.
bool DecodeLine(const TUuAlphabet& a, std::string_view line, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (line.empty()) return true;
    const int32_t n = a.Value(line[0]);
    // A count of 0, or a count character outside the alphabet (value -1), gives no bytes and true,
    // so such lines inside the data are passed over.
    if (n <= 0) return true;
    // Characters beyond those the count needs are ignored, matching the check characters
    // DetectEncoding allows.
    if (line.size() - 1 < CharactersFor(n)) return false;
    // Each pass turns four 6-bit values into up to three bytes, and the last group may yield
    // fewer: n = 4 takes 3 bytes, then 1.
    for (size_t at = 1; bytes.size() < static_cast<size_t>(n); at += 4) {
        int32_t v[4];
        for (int k = 0; k < 4; ++k)
            if ((v[k] = a.Value(line[at + k])) < 0) return false;
        // The casts keep the low 8 bits of each shifted value: values 19, 22, 5, 46 give bytes 77,
        // 97, 110.
        const uint8_t group[3] = {static_cast<uint8_t>(v[0] << 2 | v[1] >> 4),
                                  static_cast<uint8_t>(v[1] << 4 | v[2] >> 2),
                                  static_cast<uint8_t>(v[2] << 6 | v[3])};
        const size_t take = std::min<size_t>(3, static_cast<size_t>(n) - bytes.size());
        bytes.insert(bytes.end(), group, group + take);
    }
    return true;
}

} // namespace

// Fills from the last character back, so for a repeated character the earliest position is the
// value that remains. A list of 45 or fewer characters leaves the marker 0.
TUuAlphabet::TUuAlphabet(std::string_view characters) {
    values_.fill(-1);
    for (size_t i = characters.size(); i-- > 0;)
        values_[static_cast<uint8_t>(characters[i])] = static_cast<int8_t>(i);
    if (characters.size() > kFullLineCount) fullLine_ = characters[kFullLineCount];
}

TUuAlphabet TUuAlphabet::Uu() {
    TUuAlphabet a(UuCharacters());
    // A space also reads as 0, yet it is not in the character list and so never becomes the
    // marker.
    a.values_[' '] = 0;
    return a;
}

TUuAlphabet TUuAlphabet::Xx() {
    return TUuAlphabet(kXxCharacters);
}

// The mode is whatever lies between "begin " and the next space, and it must not be empty. The
// name is everything after that space, minus trailing blanks, with inner spaces kept: "begin 644 a
// b.txt " gives "a b.txt".
std::optional<std::string> UuBeginName(std::string_view line) {
    if (!line.starts_with("begin ")) return std::nullopt;
    line.remove_prefix(6);
    const size_t mode = line.find(' ');
    if (mode == std::string_view::npos || mode == 0) return std::nullopt;
    std::string_view name = line.substr(mode + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return std::string(name);
}

// Worked examples: "set.001" with number 2 has three trailing digits, 1 + 2 = 3 padded to "003",
// giving "set.003". "file.uue" with number 2 has no trailing digits, so the last extension
// character is replaced, giving "file.uu2"; number 10 gives "file.u10". A name without a dot gets
// the number appended.
std::string UuVolumeName(const std::string& first, int32_t number) {
    const std::filesystem::path path(first);
    std::string name = path.filename().string();
    // For an all-digit name, find_last_not_of returns npos, which wraps to 0 when one is added, so
    // the whole name counts as digits.
    const size_t digits = name.size() - (name.find_last_not_of("0123456789") + 1);
    std::string count = std::to_string(number);
    if (digits > 0) {
        count = std::to_string(std::stoll(name.substr(name.size() - digits)) + number);
        if (count.size() < digits) count.insert(0, digits - count.size(), '0');
        name = name.substr(0, name.size() - digits) + count;
    } else if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
        const size_t extension = name.size() - dot - 1;
        // An extension shorter than the number is replaced whole: "a.z" with number 10 gives
        // "a.10".
        name = extension >= count.size() ? name.substr(0, name.size() - count.size()) + count
                                         : name.substr(0, dot + 1) + count;
    } else {
        name += count;
    }
    return (path.parent_path() / name).string();
}

// Pulls a new buffer from the input only when the current one is used up, and clamps a reported
// size larger than the buffer. A final line without a line feed is still returned as true, and
// only a read of zero bytes marks the input ended.
bool TUuLineReader::Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (next_ == end_) {
            if (ended_) return any;
            end_ = std::min(input_(buffer_.data(), buffer_.size()), buffer_.size());
            next_ = 0;
            if (end_ == 0) {
                ended_ = true;
                return any;
            }
        }
        const char c = static_cast<char>(buffer_[next_++]);
        // Counted for every byte taken, including dropped carriage returns and characters past
        // kMaxLength, so Consumed tracks input bytes rather than kept characters.
        ++consumed_;
        any = true;
        if (c == '\n') return true;
        if (c != '\r' && line.size() < kMaxLength) line.push_back(c);
    }
}

TUuOutcome DecodeUuText(const TUuText& text, const TCodecOutput& output) {
    TUuOutcome outcome;
    std::string line;
    std::optional<TUuAlphabet> alphabet;
    std::optional<std::string> name;
    // The search stops at the first "begin" line, after MaxHeaderLines lines, or at the end of the
    // volume. A "table" line together with the two lines it reads counts as one line.
    for (int32_t n = 0; n < text.MaxHeaderLines && !name && text.ReadLine(line); ++n) {
        if (line.starts_with("table")) {
            std::string first, second;
            if (text.ReadLine(first) && text.ReadLine(second))
                alphabet.emplace(first.substr(0, kTableHalf) + second.substr(0, kTableHalf));
        } else {
            name = UuBeginName(line);
        }
    }
    if (!name) return outcome.Result = TUuResult::NoBegin, outcome;
    // When Begin refuses, nothing is read; the outcome has Stopped set, Result left at Done, and
    // Size 0.
    if (text.Begin && !text.Begin(*name)) return outcome.Stopped = true, outcome;

    TPieces pieces(output);
    std::vector<uint8_t> bytes;
    // The count character of a full line; after a volume switch, data resumes at the first line
    // starting with it.
    char fullLine = 0;
    bool seenData = false, continued = false;
    for (;;) {
        if (!text.ReadLine(line)) {
            // Without a NextVolume callback, or when it declines, the loop ends and the result is
            // NoEnd.
            if (!text.NextVolume || !text.NextVolume()) break;
            continued = true;
            continue;
        }
        if (continued) {
            // A later volume starts with header lines of its own: data resumes
            // after its "begin" line or at its first full line.
            if (UuBeginName(line)) {
                continued = false;
                continue;
            }
            // Until data resumes in the new volume, empty lines and lines not starting with the
            // marker are skipped as that volume's header.
            if (line.empty() || line[0] != fullLine) continue;
            continued = false;
        }
        if (IsEndLine(line)) {
            outcome.Result = pieces.Flush() ? TUuResult::Done : TUuResult::OutputFailed;
            outcome.Size = pieces.Size();
            return outcome;
        }
        // Empty lines before the first data line are skipped, and an alphabet supplied by a
        // "table" header takes precedence over detection.
        if (!seenData) {
            if (line.empty()) continue;
            if (!alphabet) alphabet = DetectEncoding(line);
            if (!alphabet) return outcome.Result = TUuResult::UnknownEncoding, outcome;
            // An alphabet of 45 or fewer characters has no marker, so the first data line's count
            // character stands in for it.
            fullLine = alphabet->FullLineMarker() ? alphabet->FullLineMarker() : line[0];
            seenData = true;
        }
        // On a damaged line, the bytes decoded so far still go to the sink before BadLine is
        // returned, and Size reports every byte appended.
        if (!DecodeLine(*alphabet, line, bytes)) {
            pieces.Flush();
            outcome.Size = pieces.Size();
            outcome.Line = line;
            outcome.Result = TUuResult::BadLine;
            return outcome;
        }
        if (!bytes.empty() && !pieces.Append(bytes.data(), bytes.size()))
            return outcome.Result = TUuResult::OutputFailed, outcome;
    }
    // The input ran out before "end": the pending bytes are still offered to the sink, and NoEnd
    // means the sink accepted them.
    outcome.Result = pieces.Flush() ? TUuResult::NoEnd : TUuResult::OutputFailed;
    outcome.Size = pieces.Size();
    return outcome;
}

} // namespace vro
