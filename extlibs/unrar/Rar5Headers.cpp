/*
 * Walks and parses the RAR 5 header chain. WalkRar5Headers steps from header to header by each
 * one's size plus its data size. ReadHeaderAt bounds each header against the file, reads it whole
 * and checks its CRC, then hands it to Parse. Parse records the offsets of the general fields and
 * the extra area and, for file and service headers, parses the file fields and the cipher and hash
 * records. The offsets and spans it stores index into h.Bytes, so a header can later be read
 * further or rewritten. pread-based reads and zlib's CRC-32 are also provided here.
 */
#include "extlibs/unrar/Rar5Headers.h"

#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/base/vroBytes.h"
#include "extlibs/unrar/RarVolumes.h"

namespace unrar {

using namespace rar5;

// Reads at an absolute offset without moving the file position, retrying on EINTR and on partial
// reads. Reaching end of file before size bytes fails.
bool ReadAt(int fd, uint8_t* data, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got, size -= static_cast<size_t>(got), at += static_cast<uint64_t>(got);
    }
    return true;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

namespace {

// A header's size field has at most three bytes.
constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
// Extra record types, then the cipher record's flags.
constexpr uint64_t kCipherRecord = 0x01, kHashRecord = 0x02;
constexpr uint64_t kCipherHasCheck = 0x01, kCipherMac = 0x02;
// A larger exponent leaves the cipher unsupported, bounding key derivation at 2^24 iterations.
constexpr unsigned kMaxLg2Count = 24;
// A stored check value is followed by the first four bytes of its SHA-256.
constexpr size_t kCheckSumSize = 4;

using TSpan = TRar5Header::TSpan;

// Advances p only when count bytes remain, comparing as unsigned.
bool Skip(const uint8_t*& p, const uint8_t* end, uint64_t count) {
    if (static_cast<uint64_t>(end - p) < count) return false;
    p += count;
    return true;
}

// The record's fields: version, flags, iteration count, salt, IV, check value.
bool ParseCipher(const uint8_t* p, const uint8_t* end, TRar5Cipher& cipher) {
    uint64_t version, flags;
    if (!ReadVint(p, end, version) || !ReadVint(p, end, flags) ||
        end - p < static_cast<ptrdiff_t>(1 + cipher.Salt.size() + cipher.Iv.size()))
        return false;
    cipher.Lg2Count = *p++;
    std::copy_n(p, cipher.Salt.size(), cipher.Salt.begin());
    p += cipher.Salt.size();
    std::copy_n(p, cipher.Iv.size(), cipher.Iv.begin());
    p += cipher.Iv.size();
    // A nonzero version or an oversized count still parses, but Supported stays false, so Unlock
    // declines it.
    cipher.Supported = version == 0 && cipher.Lg2Count <= kMaxLg2Count;
    cipher.Mac = (flags & kCipherMac) != 0;
    if (!(flags & kCipherHasCheck)) return true;
    if (end - p < static_cast<ptrdiff_t>(kCheckSize + kCheckSumSize)) return false;
    // A check value that fails its own checksum was damaged: it decides nothing.
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_ctx sha;
    sha256_init(&sha);
    sha256_update(&sha, kCheckSize, p);
    sha256_digest(&sha, sizeof digest, digest);
    // Only a check value whose first four SHA-256 bytes match the stored checksum is kept.
    if (std::memcmp(digest, p + kCheckSize, kCheckSumSize) == 0)
        std::copy_n(p, kCheckSize, cipher.Check.emplace().begin());
    return true;
}

// File flags, unpacked size, attributes, time, data CRC, compression, host, name.
bool ParseFileFields(TRar5Header& h) {
    const uint8_t* begin = h.Bytes.data();
    const uint8_t* p = begin + h.FieldsAt;
    const uint8_t* end = begin + h.ExtraAt;
    uint64_t attributes, compression, host, nameSize;
    if (!ReadVint(p, end, h.FileFlags)) return false;
    // Recorded so Rewritten can replace the flags vint.
    h.FileFlagsEnd = static_cast<size_t>(p - begin);
    if (!ReadVint(p, end, h.UnpackedSize) || !ReadVint(p, end, attributes)) return false;
    if ((h.FileFlags & kFileHasTime) && !Skip(p, end, 4)) return false;
    if (h.FileFlags & kFileHasCrc) {
        // An offset of 0 means no CRC, since offset 0 holds the header's own CRC.
        h.CrcAt = static_cast<size_t>(p - begin);
        if (!Skip(p, end, 4)) return false;
    }
    if (!ReadVint(p, end, compression) || !ReadVint(p, end, host) || !ReadVint(p, end, nameSize) ||
        nameSize > static_cast<uint64_t>(end - p))
        return false;
    // Bits 7 to 9 of the compression info hold the method, and method 0 is stored.
    h.Stored = ((compression >> 7) & 7) == 0;
    h.Name.assign(reinterpret_cast<const char*>(p), nameSize);
    return true;
}

// The hash record: its type (0, BLAKE2sp) and the digest. A type not known
// here vouches for nothing.
bool ParseHash(const uint8_t* p, const uint8_t* end, TRar5Header& h) {
    constexpr uint64_t kBlake2sp = 0;
    uint64_t type;
    if (!ReadVint(p, end, type)) return false;
    if (type != kBlake2sp) return true;
    // The digest is emplaced before the length check, so a short record fails the whole header.
    if (end - p < static_cast<ptrdiff_t>(h.Blake2.emplace().size())) return false;
    std::copy_n(p, h.Blake2->size(), h.Blake2->begin());
    return true;
}

bool ParseExtra(TRar5Header& h) {
    const uint8_t* begin = h.Bytes.data();
    const uint8_t* p = begin + h.ExtraAt;
    const uint8_t* end = begin + h.Bytes.size();
    while (p < end) {
        // The span starts at the size vint and ends at the record's end, so Rewritten can drop the
        // record whole.
        const uint8_t* record = p;
        uint64_t size, type;
        // The size counts the bytes after the size field; zero, or more than remains, is damage.
        if (!ReadVint(p, end, size) || size == 0 || size > static_cast<uint64_t>(end - p))
            return false;
        const uint8_t* recordEnd = p + size;
        if (!ReadVint(p, recordEnd, type)) return false;
        const TSpan span{static_cast<size_t>(record - begin),
                         static_cast<size_t>(recordEnd - begin)};
        if (type == kCipherRecord) {
            h.CipherRecord = span;
            if (!ParseCipher(p, recordEnd, h.Cipher.emplace())) return false;
        } else if (type == kHashRecord) {
            h.HashRecord = span;
            if (!ParseHash(p, recordEnd, h)) return false;
        }
        // Records of other types are passed over.
        p = recordEnd;
    }
    // Enciphered data is whole cipher blocks.
    return !h.Cipher || h.DataSize % kAesBlock == 0;
}

// CRC-32, size, type, flags, extra area size, data size, type-specific fields, extra area.
bool Parse(TRar5Header& h) {
    const uint8_t* begin = h.Bytes.data();
    const uint8_t* end = begin + h.Bytes.size();
    // Skips the 4-byte header CRC.
    const uint8_t* p = begin + 4;
    uint64_t size, extraSize = 0;
    if (!ReadVint(p, end, size) || !ReadVint(p, end, h.Type) || !ReadVint(p, end, h.Flags))
        return false;
    if ((h.Flags & kHasExtra) && !ReadVint(p, end, extraSize)) return false;
    if ((h.Flags & kHasData) && !ReadVint(p, end, h.DataSize)) return false;
    if (extraSize > static_cast<uint64_t>(end - p)) return false;
    h.FieldsAt = static_cast<size_t>(p - begin);
    // The extra area is the header's tail.
    h.ExtraAt = h.Bytes.size() - static_cast<size_t>(extraSize);
    // Other block types need only the general fields.
    if (h.Type != kFileType && h.Type != kServiceType) return true;
    return ParseFileFields(h) && ParseExtra(h);
}

enum class TRead { Read, Damaged, Failed };

// The header at `at`, checked against the file's size before anything is
// allocated for it, and against its own CRC.
TRead ReadHeaderAt(int fd, uint64_t at, uint64_t fileSize, TRar5Header& h) {
    // The CRC plus a size vint of at most three bytes.
    uint8_t head[7];
    const uint64_t left = fileSize - at;
    const size_t got = static_cast<size_t>(std::min<uint64_t>(sizeof head, left));
    // Fewer than six bytes left cannot hold a header.
    if (got < 6) return TRead::Damaged;
    if (!ReadAt(fd, head, got, at)) return TRead::Failed;
    const uint8_t* p = head + 4;
    uint64_t size;
    // A zero size, or one beyond three vint bytes, is damage.
    if (!ReadVint(p, head + got, size) || size == 0 || size > kMaxHeaderSize) return TRead::Damaged;
    const uint64_t total = static_cast<uint64_t>(p - head) + size;
    // Checked against what remains of the file before anything is allocated.
    if (total > left) return TRead::Damaged;
    h.Offset = at;
    h.Bytes.resize(static_cast<size_t>(total));
    if (!ReadAt(fd, h.Bytes.data(), h.Bytes.size(), at)) return TRead::Failed;
    if (Crc32(h.Bytes.data() + 4, h.Bytes.size() - 4) != vro::GetLE32(h.Bytes.data()))
        return TRead::Damaged;
    // The data must also fit in the file after the header.
    if (!Parse(h) || h.DataSize > left - total) return TRead::Damaged;
    return TRead::Read;
}

} // namespace

TRar5WalkEnd WalkRar5Headers(int fd, uint64_t at,
                             const std::function<bool(const TRar5Header&)>& visit) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return TRar5WalkEnd::ReadFailed;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    // at is always below fileSize here, so fileSize - at in ReadHeaderAt cannot underflow.
    while (at < fileSize) {
        TRar5Header h;
        const TRead read = ReadHeaderAt(fd, at, fileSize, h);
        if (read == TRead::Failed) return TRar5WalkEnd::ReadFailed;
        if (read == TRead::Damaged) return TRar5WalkEnd::Damaged;
        if (!visit(h)) return TRar5WalkEnd::Stopped;
        // The end block is still visited before the walk returns.
        if (h.Type == kEndType) return TRar5WalkEnd::EndOfArchive;
        at += h.Bytes.size() + h.DataSize;
    }
    // Running out of file without an end header counts as damage.
    return TRar5WalkEnd::Damaged;
}

} // namespace unrar
