// RAR 5 headers read one by one from an archive file: each is checked against
// the file's size before anything is allocated for it and against its own
// CRC before it is trusted, and the parts the readers need are located in its
// bytes (the file fields, the encryption and hash records).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace unrar {

namespace rar5 {

constexpr uint8_t kMarker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
constexpr uint64_t kFileType = 2, kServiceType = 3, kCryptType = 4, kEndType = 5;
constexpr uint64_t kHasExtra = 0x01, kHasData = 0x02, kSplitBefore = 0x08, kSplitAfter = 0x10;
constexpr uint64_t kFileDirectory = 0x01, kFileHasTime = 0x02, kFileHasCrc = 0x04,
                   kFileUnknownSize = 0x08;
constexpr size_t kAesBlock = 16, kCheckSize = 8;

} // namespace rar5

// The file-encryption record of one file or service header.
struct TRar5Cipher {
    bool Supported = false; // a known version, an iteration count within the format's limit
    unsigned Lg2Count = 0;  // log2 of the PBKDF2 iterations
    std::array<uint8_t, 16> Salt{}, Iv{};
    std::optional<std::array<uint8_t, 8>> Check; // the password check, when stored intact
    bool Mac = false;                            // stored checksums are keyed by the password
};

// One header as read: its bytes and where its parts lie within them.
struct TRar5Header {
    struct TSpan {
        size_t Begin = 0, End = 0;
    };
    uint64_t Offset = 0;        // of its CRC within the archive file
    std::vector<uint8_t> Bytes; // CRC, size field and header
    uint64_t Type = 0, Flags = 0, DataSize = 0;
    size_t FieldsAt = 0, ExtraAt = 0;
    // File and service headers only.
    uint64_t FileFlags = 0, UnpackedSize = 0;
    size_t FileFlagsEnd = 0, CrcAt = 0; // CrcAt 0: no data CRC
    bool Stored = false;
    std::string Name;
    std::optional<TRar5Cipher> Cipher;
    TSpan CipherRecord, HashRecord;
    std::optional<std::array<uint8_t, 32>> Blake2; // the hash record's BLAKE2sp digest
};

enum class TRar5WalkEnd { EndOfArchive, Damaged, ReadFailed, Stopped };

// Visits the headers of the file `fd` from `at` (just past the marker) up to
// the end header; `visit` returns false to stop.
TRar5WalkEnd WalkRar5Headers(int fd, uint64_t at,
                             const std::function<bool(const TRar5Header&)>& visit);

// Reads exactly `size` bytes at `at`, without moving the file's position.
bool ReadAt(int fd, uint8_t* data, size_t size, uint64_t at);

uint32_t Crc32(const uint8_t* data, size_t size);

} // namespace unrar
