// ZIP extra fields that change what a header means: the ZIP64 field (ID 0x0001)
// with the 64-bit sizes and offset whose classic fields are all ones, and the
// Unicode path field (ID 0x7075) with a UTF-8 name for a name stored in OEM bytes,
// and the AES field (ID 0x9901) of an entry enciphered with AES. Layouts from the ZIP application
// note, section 4.5.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/codecs/vroZipAes.h"

namespace vro {

inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kUnicodePathExtraId = 0x7075;
inline constexpr uint16_t kZipAesExtraId = 0x9901;
// The compression method of an AES entry's headers; its real one is in the field.
inline constexpr uint16_t kZipAesMethod = 99;

// Whether an extra field with this ID is present (its body may be empty).
bool HasZipExtraField(std::span<const uint8_t> extra, uint16_t id);
// The body of the first extra field with this ID; empty when there is none.
std::span<const uint8_t> FindZipExtraField(std::span<const uint8_t> extra, uint16_t id);
// The extra fields with the first field of this ID given a new body, in its
// place (in front when there was none), and any further field of the ID left
// out; an empty body removes them all. Bytes after a field whose length runs
// past the end are kept as they are.
std::string WithZipExtraField(std::string_view extra, uint16_t id, std::string_view body);

// Sizes and offset of one entry; the classic 32-bit values on entry, the real
// ones after ApplyZip64Extra.
struct TZipSizes {
    uint64_t Unpacked = 0;
    uint64_t Packed = 0;
    uint64_t LocalOffset = 0;
};

// Replaces each classic value that is 0xFFFFFFFF with its ZIP64 value. A central
// header's field holds only the overflowed values, in the order unpacked,
// packed, offset; a local header's holds both sizes when either overflowed.
void ApplyZip64Extra(std::span<const uint8_t> extra, bool localHeader, TZipSizes& sizes);

// The UTF-8 name of a Unicode path field whose CRC matches the stored name bytes;
// empty when there is none or it belongs to another name.
std::string UnicodePathExtra(std::span<const uint8_t> extra, std::string_view storedName);

// The AES field's body (7 bytes):
//   0  version      2  1 = AE-1 (the CRC is kept), 2 = AE-2 (the CRC is 0, unchecked)
//   2  vendor       2  "AE"
//   4  strength     1  1, 2, 3 = AES-128, -192, -256
//   5  method       2  the compression method under the cipher
struct TZipAesExtra {
    uint16_t Version = 2;
    TZipAesStrength Strength = TZipAesStrength::Aes256;
    uint16_t Method = 0;
    bool ChecksCrc() const { return Version == 1; }
};
inline constexpr size_t kZipAesExtraSize = 7;
// The AES field of these extra fields; nothing when there is none or it is
// malformed (short, another vendor, an unknown version or strength).
std::optional<TZipAesExtra> FindZipAesExtra(std::span<const uint8_t> extra);
// The body of the field that describes aes.
std::string ZipAesExtraBody(const TZipAesExtra& aes);

// The entry name as the engine keeps it: UTF-8 with "\" separators. Names flagged
// UTF-8 (general-purpose bit 11) or carrying a matching Unicode path field are
// UTF-8 already. Otherwise the host that wrote the entry decides: DOS, OS/2 and
// Windows file systems store OEM bytes; other hosts (Unix, macOS) store their own
// bytes, which are taken as UTF-8 when they are valid UTF-8.
std::string ZipEntryName(std::string_view stored, uint16_t flags, std::span<const uint8_t> extra,
                         uint8_t hostSystem);

// The host byte of "version made by" in a local header walk, where none is stored.
inline constexpr uint8_t kZipHostUnknown = 0xFF;

} // namespace vro
