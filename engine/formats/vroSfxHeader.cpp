// Building and reading the self-extractor settings header (layout in the header
// file). The builder and the stub share this one definition.
#include "engine/formats/vroSfxHeader.h"

#include "engine/base/vroBytes.h"

namespace vro {

namespace {

constexpr size_t kFixedPart = 12; // signature, flags, 0, 1, size, four length bytes

// Copies length bytes starting at at and advances at; it fails, leaving at unchanged, when the
// text would pass n.
bool ReadText(const uint8_t* p, size_t n, size_t& at, size_t length, std::string& text) {
    if (at + length > n) return false;
    text.assign(reinterpret_cast<const char*>(p + at), length);
    at += length;
    return true;
}

std::optional<TSfxSettings> ParseMpv(const uint8_t* p, size_t n) {
    TSfxSettings s;
    s.Flags = p[3];
    s.HeaderSize = GetLE16(p + 6);
    // The stated size must cover the fixed part and fit in the n bytes given; from here on texts
    // are read only within that size.
    if (s.HeaderSize < kFixedPart || s.HeaderSize > n) return std::nullopt;
    size_t at = 8;
    for (std::string* text : {&s.Caption, &s.DefaultDir, &s.CommandLine, &s.Message}) {
        // The length byte itself must also lie inside the header.
        if (at >= s.HeaderSize) return std::nullopt;
        const size_t length = p[at++];
        if (!ReadText(p, s.HeaderSize, at, length, *text)) return std::nullopt;
    }
    return s;
}

std::optional<TSfxSettings> ParseMpu(const uint8_t* p, size_t n) {
    // The signature, the flags and the three length bytes must be there before any text is read.
    if (n < 7) return std::nullopt;
    TSfxSettings s;
    s.Variant = 'U';
    s.Flags = p[3];
    size_t at = 7;
    if (!ReadText(p, n, at, p[4], s.Caption) || !ReadText(p, n, at, p[5], s.DefaultDir) ||
        !ReadText(p, n, at, p[6], s.CommandLine))
        return std::nullopt;
    // MPU stores no size, so the header ends right after its last text.
    s.HeaderSize = at;
    return s;
}

} // namespace

std::vector<uint8_t> BuildSfxHeader(const TSfxSettings& s) {
    size_t size = kFixedPart + s.Caption.size() + s.DefaultDir.size() + s.CommandLine.size() +
                  s.Message.size();
    // Rounds up to a multiple of 4: texts of 5, 0, 0 and 0 characters give 17, which is raised to
    // 20.
    size = (size + 3) & ~size_t{3};
    std::vector<uint8_t> h(size, 0);
    h[0] = 'M', h[1] = 'P', h[2] = 'V';
    h[3] = s.Flags;
    h[4] = 0, h[5] = 1;
    PutLE16(&h[6], static_cast<uint16_t>(size));
    size_t at = 8;
    for (const std::string* text : {&s.Caption, &s.DefaultDir, &s.CommandLine, &s.Message}) {
        // The length byte keeps only the low 8 bits of the size, hence the 255-character limit.
        h[at++] = static_cast<uint8_t>(text->size());
        for (char c : *text)
            h[at++] = static_cast<uint8_t>(c);
    }
    return h;
}

std::optional<TSfxSettings> ParseSfxHeader(const uint8_t* p, size_t n) {
    if (n < 3 || p[0] != 'M' || p[1] != 'P') return std::nullopt;
    // MPV must have its 12 fixed bytes before ParseMpv reads the size at 6; MPU checks its own
    // minimum.
    if (p[2] == 'V' && n >= kFixedPart) return ParseMpv(p, n);
    if (p[2] == 'U') return ParseMpu(p, n);
    return std::nullopt;
}

} // namespace vro
