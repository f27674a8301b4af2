// Stored names of the DOS-era formats (ARC/PAK, ARJ, BH, ZOO, HA, ACE, LHA, RAR):
// turning a header's name bytes into the engine's names, and zero-terminated texts
// inside a header buffer. Shared by the walks, the extractors and the header readers
// so that listing and extracting read a name the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/vroHelpers.h"

namespace vro::walk {

// True when the bytes hold at least one multi-byte UTF-8 sequence and nothing that
// is not well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool IsMultiByteUtf8(std::string_view s) {
    bool multi = false;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false; // the sequence runs past the end
        for (size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<uint8_t>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        multi = true;
        i += n + 1;
    }
    return multi;
}

// A stored name as the engine keeps it: UTF-8 with "\" separators. Names are OEM
// bytes in these formats, except that archivers running on Unix (ARJ, HA, ZOO
// there) store the bytes they were given, which today is UTF-8; a name that is
// well-formed multi-byte UTF-8 is therefore kept as it is. A DOS name made of OEM
// box-drawing and accented letters that happens to form valid UTF-8 is the price.
inline std::string NameFromArchive(std::string_view bytes) {
    if (IsMultiByteUtf8(bytes)) return ToBackslashes(std::string(bytes));
    return FromArchiveName(bytes);
}

// The text of buf[from, end) up to its first zero byte (all of it without one).
inline std::string_view ZeroTerminated(const uint8_t* buf, size_t from, size_t end) {
    if (from >= end) return {};
    const auto* p = reinterpret_cast<const char*>(buf + from);
    const std::string_view all(p, end - from);
    return all.substr(0, all.find('\0'));
}

} // namespace vro::walk
