#include "engine/formats/vroZipExtra.h"

#include "engine/base/vroBytes.h"
#include "engine/base/vroHelpers.h"
#include "engine/codecs/vroCrc.h"
#include "platform/Utf8.h"

namespace vro {

namespace {

constexpr uint32_t kOverflow32 = 0xFFFFFFFF;
constexpr uint16_t kUtf8NameFlag = 0x0800;

// Each field: 0 ID (2), 2 body length (2), 4 body. A length past the end stops
// the walk. Calls visit(id, at, length) for each field until it returns false.
template <typename Visit> void WalkExtraFields(std::span<const uint8_t> extra, Visit visit) {
    size_t at = 0;
    // Only a complete 4-byte field head is read; shorter trailing bytes end the walk.
    while (at + 4 <= extra.size()) {
        const uint16_t fieldId = GetLE16(&extra[at]);
        const size_t length = GetLE16(&extra[at + 2]);
        if (at + 4 + length > extra.size()) return;
        if (!visit(fieldId, at, length)) return;
        at += 4 + length;
    }
}

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

bool HasZipExtraField(std::span<const uint8_t> extra, uint16_t id) {
    bool found = false;
    WalkExtraFields(extra, [&](uint16_t fieldId, size_t, size_t) {
        // The walk stops at the first match, so only the first field with this ID counts.
        found = fieldId == id;
        return !found;
    });
    return found;
}

std::span<const uint8_t> FindZipExtraField(std::span<const uint8_t> extra, uint16_t id) {
    std::span<const uint8_t> body;
    WalkExtraFields(extra, [&](uint16_t fieldId, size_t at, size_t length) {
        // The body points into the caller's extra bytes and is valid only as long as they are.
        if (fieldId == id) body = extra.subspan(at + 4, length);
        return fieldId != id;
    });
    return body;
}

std::string WithZipExtraField(std::string_view extra, uint16_t id, std::string_view body) {
    std::string field;
    // An empty body means removal: field stays empty, and the matching field contributes nothing
    // to out.
    if (!body.empty()) {
        const auto length = static_cast<uint16_t>(body.size());
        const char head[4] = {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8),
                              static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
        field.append(head, 4).append(body);
    }
    std::string out;
    bool placed = false;
    size_t walked = 0;
    WalkExtraFields(AsBytes(extra), [&](uint16_t fieldId, size_t at, size_t length) {
        // walked marks the end of the last complete field, so trailing bytes the walk could not
        // read are kept as they are.
        walked = at + 4 + length;
        if (fieldId != id) {
            out.append(extra.substr(at, 4 + length));
        } else if (!placed) {
            out += field;
            placed = true;
        }
        return true;
    });
    out.append(extra.substr(walked));
    // Without an existing field, the new one goes in front of the others.
    return placed ? out : field + out;
}

void ApplyZip64Extra(std::span<const uint8_t> extra, bool localHeader, TZipSizes& sizes) {
    std::span<const uint8_t> body = FindZipExtraField(extra, kZip64ExtraId);
    // A local header holds both sizes in the ZIP64 field when either one overflowed; a central
    // header holds only the overflowing values, in the order unpacked, packed, offset.
    const bool anySize = sizes.Unpacked == kOverflow32 || sizes.Packed == kOverflow32;
    size_t at = 0;
    auto take = [&](uint64_t& value, bool present) {
        // A body too short for the next value leaves the classic value in place.
        if (!present || at + 8 > body.size()) return;
        value = GetLE64(&body[at]);
        at += 8;
    };
    // Example: a central header with unpacked 100 and packed 0xFFFFFFFF reads packed from the
    // body's first 8 bytes.
    take(sizes.Unpacked, localHeader ? anySize : sizes.Unpacked == kOverflow32);
    take(sizes.Packed, localHeader ? anySize : sizes.Packed == kOverflow32);
    if (!localHeader) take(sizes.LocalOffset, sizes.LocalOffset == kOverflow32);
}

// 0 version (1, must be 1), 1 CRC-32 of the stored name (4), 5 UTF-8 name.
std::string UnicodePathExtra(std::span<const uint8_t> extra, std::string_view storedName) {
    std::span<const uint8_t> body = FindZipExtraField(extra, kUnicodePathExtraId);
    if (body.size() < 5 || body[0] != 1) return {};
    // Standard CRC-32 of the stored name; a mismatch means the field does not match these name
    // bytes, and it is ignored.
    const uint32_t nameCrc = ~Crc32Update(0xFFFFFFFF, storedName.data(), storedName.size());
    if (GetLE32(&body[1]) != nameCrc) return {};
    return std::string(reinterpret_cast<const char*>(body.data() + 5), body.size() - 5);
}

// Hosts whose file systems keep names in the OEM code page: MS-DOS/FAT (0),
// OS/2 HPFS (6), Windows NTFS (10) and VFAT (14).
static bool StoresOemNames(uint8_t host) {
    // kZipHostUnknown is treated as OEM too, which is the case for a local header read without a
    // directory.
    return host == 0 || host == 6 || host == 10 || host == 14 || host == kZipHostUnknown;
}

std::string ZipEntryName(std::string_view stored, uint16_t flags, std::span<const uint8_t> extra,
                         uint8_t hostSystem) {
    // The order is the UTF-8 flag, then the Unicode path field, then the raw bytes when a non-OEM
    // host wrote valid UTF-8, and otherwise conversion from the OEM code page.
    if (flags & kUtf8NameFlag) return ToBackslashes(std::string(stored));
    std::string unicode = UnicodePathExtra(extra, stored);
    if (!unicode.empty()) return ToBackslashes(std::move(unicode));
    if (!StoresOemNames(hostSystem) && platform::IsValidUtf8(stored))
        return ToBackslashes(std::string(stored));
    return FromArchiveName(stored);
}

std::optional<TZipAesExtra> FindZipAesExtra(std::span<const uint8_t> extra) {
    const std::span<const uint8_t> body = FindZipExtraField(extra, kZipAesExtraId);
    // The body is version (2), the vendor bytes "AE", a strength byte and a method (2); anything
    // shorter or from another vendor is refused.
    if (body.size() < kZipAesExtraSize || body[2] != 'A' || body[3] != 'E') return std::nullopt;
    const uint16_t version = GetLE16(&body[0]);
    const std::optional<TZipAesStrength> strength = ZipAesStrengthOf(body[4]);
    // Only versions 1 and 2 are accepted, together with a strength byte that ZipAesStrengthOf
    // knows.
    if ((version != 1 && version != 2) || !strength) return std::nullopt;
    return TZipAesExtra{version, *strength, GetLE16(&body[5])};
}

std::string ZipAesExtraBody(const TZipAesExtra& aes) {
    // Writes the same layout that FindZipAesExtra reads back.
    uint8_t body[kZipAesExtraSize];
    PutLE16(&body[0], aes.Version);
    body[2] = 'A';
    body[3] = 'E';
    body[4] = static_cast<uint8_t>(aes.Strength);
    PutLE16(&body[5], aes.Method);
    return {reinterpret_cast<const char*>(body), sizeof body};
}

} // namespace vro
