#include "extlibs/unrar/Rar5Decipher.h"

#include <fcntl.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/base/vroBytes.h"
#include "engine/libapi/vroUnRarApi.h"
#include "extlibs/unrar/RarVolumes.h"

namespace unrar {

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
};

namespace {

using TSpan = TRar5Header::TSpan;

constexpr uint8_t kMarker[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
// A header's size field has at most three bytes.
constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
constexpr uint64_t kFileType = 2, kServiceType = 3, kCryptType = 4, kEndType = 5;
constexpr uint64_t kHasExtra = 0x01, kHasData = 0x02;
constexpr uint64_t kFileHasTime = 0x02, kFileHasCrc = 0x04, kFileUnknownSize = 0x08;
constexpr uint64_t kCipherRecord = 0x01, kHashRecord = 0x02;
constexpr uint64_t kCipherHasCheck = 0x01, kCipherMac = 0x02;
constexpr unsigned kMaxLg2Count = 24;
constexpr size_t kAesBlock = 16, kCheckSize = 8, kCheckSumSize = 4;
constexpr size_t kChunkSize = 64 * 1024; // whole cipher blocks

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int& Get() { return fd_; }

private:
    int fd_;
};

bool ReadAt(int fd, uint8_t* data, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got, size -= static_cast<size_t>(got), at += static_cast<uint64_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put, size -= static_cast<size_t>(put);
    }
    return true;
}

bool Skip(const uint8_t*& p, const uint8_t* end, uint64_t count) {
    if (static_cast<uint64_t>(end - p) < count) return false;
    p += count;
    return true;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

void PutVint(std::vector<uint8_t>& out, uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        out.push_back(static_cast<uint8_t>(value | 0x80));
    out.push_back(static_cast<uint8_t>(value));
}

void Append(std::vector<uint8_t>& out, const uint8_t* from, const uint8_t* to) {
    out.insert(out.end(), from, to);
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
    h.FileFlagsEnd = static_cast<size_t>(p - begin);
    if (!ReadVint(p, end, h.UnpackedSize) || !ReadVint(p, end, attributes)) return false;
    if ((h.FileFlags & kFileHasTime) && !Skip(p, end, 4)) return false;
    if (h.FileFlags & kFileHasCrc) {
        h.CrcAt = static_cast<size_t>(p - begin);
        if (!Skip(p, end, 4)) return false;
    }
    if (!ReadVint(p, end, compression) || !ReadVint(p, end, host) || !ReadVint(p, end, nameSize) ||
        nameSize > static_cast<uint64_t>(end - p))
        return false;
    h.Stored = ((compression >> 7) & 7) == 0;
    h.Name.assign(reinterpret_cast<const char*>(p), nameSize);
    return true;
}

bool ParseExtra(TRar5Header& h) {
    const uint8_t* begin = h.Bytes.data();
    const uint8_t* p = begin + h.ExtraAt;
    const uint8_t* end = begin + h.Bytes.size();
    while (p < end) {
        const uint8_t* record = p;
        uint64_t size, type;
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
        }
        p = recordEnd;
    }
    // Enciphered data is whole cipher blocks.
    return !h.Cipher || h.DataSize % kAesBlock == 0;
}

// CRC-32, size, type, flags, extra area size, data size, type-specific fields, extra area.
bool Parse(TRar5Header& h) {
    const uint8_t* begin = h.Bytes.data();
    const uint8_t* end = begin + h.Bytes.size();
    const uint8_t* p = begin + 4;
    uint64_t size, extraSize = 0;
    if (!ReadVint(p, end, size) || !ReadVint(p, end, h.Type) || !ReadVint(p, end, h.Flags))
        return false;
    if ((h.Flags & kHasExtra) && !ReadVint(p, end, extraSize)) return false;
    if ((h.Flags & kHasData) && !ReadVint(p, end, h.DataSize)) return false;
    if (extraSize > static_cast<uint64_t>(end - p)) return false;
    h.FieldsAt = static_cast<size_t>(p - begin);
    h.ExtraAt = h.Bytes.size() - static_cast<size_t>(extraSize);
    if (h.Type != kFileType && h.Type != kServiceType) return true;
    return ParseFileFields(h) && ParseExtra(h);
}

enum class TRead { Read, Damaged, Failed };

// The header at `at`, checked against the file's size before anything is
// allocated for it, and against its own CRC.
TRead ReadHeaderAt(int fd, uint64_t at, uint64_t fileSize, TRar5Header& h) {
    uint8_t head[7];
    const uint64_t left = fileSize - at;
    const size_t got = static_cast<size_t>(std::min<uint64_t>(sizeof head, left));
    if (got < 6) return TRead::Damaged;
    if (!ReadAt(fd, head, got, at)) return TRead::Failed;
    const uint8_t* p = head + 4;
    uint64_t size;
    if (!ReadVint(p, head + got, size) || size == 0 || size > kMaxHeaderSize) return TRead::Damaged;
    const uint64_t total = static_cast<uint64_t>(p - head) + size;
    if (total > left) return TRead::Damaged;
    h.Offset = at;
    h.Bytes.resize(static_cast<size_t>(total));
    if (!ReadAt(fd, h.Bytes.data(), h.Bytes.size(), at)) return TRead::Failed;
    if (Crc32(h.Bytes.data() + 4, h.Bytes.size() - 4) != vro::GetLE32(h.Bytes.data()))
        return TRead::Damaged;
    if (!Parse(h) || h.DataSize > left - total) return TRead::Damaged;
    return TRead::Read;
}

enum class TWalkEnd { EndOfArchive, Damaged, ReadFailed, Stopped };

// Visits the headers from `at` up to the end header; `visit` returns false to stop.
template <class TVisit> TWalkEnd Walk(int fd, uint64_t at, const TVisit& visit) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return TWalkEnd::ReadFailed;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    while (at < fileSize) {
        TRar5Header h;
        const TRead read = ReadHeaderAt(fd, at, fileSize, h);
        if (read == TRead::Failed) return TWalkEnd::ReadFailed;
        if (read == TRead::Damaged) return TWalkEnd::Damaged;
        if (!visit(h)) return TWalkEnd::Stopped;
        if (h.Type == kEndType) return TWalkEnd::EndOfArchive;
        at += h.Bytes.size() + h.DataSize;
    }
    return TWalkEnd::Damaged;
}

// The header as the copy holds it: without the encryption record and, where the
// stored checksums are MACs the reader would take for plain ones, without those.
std::vector<uint8_t> Rewritten(const TRar5Header& h, uint64_t dataSize) {
    const uint8_t* b = h.Bytes.data();
    const bool dropChecksums = h.Cipher->Mac;
    std::vector<TSpan> dropped{h.CipherRecord};
    if (dropChecksums && h.HashRecord.End) dropped.push_back(h.HashRecord);
    std::sort(dropped.begin(), dropped.end(),
              [](const TSpan& a, const TSpan& z) { return a.Begin < z.Begin; });
    std::vector<uint8_t> extra;
    size_t at = h.ExtraAt;
    for (const TSpan& span : dropped) {
        Append(extra, b + at, b + span.Begin);
        at = span.End;
    }
    Append(extra, b + at, b + h.Bytes.size());

    std::vector<uint8_t> fields;
    PutVint(fields, h.Type);
    const uint64_t flags = extra.empty() ? h.Flags & ~kHasExtra : h.Flags | kHasExtra;
    PutVint(fields, flags);
    if (flags & kHasExtra) PutVint(fields, extra.size());
    if (flags & kHasData) PutVint(fields, dataSize);
    if (dropChecksums && h.CrcAt) {
        PutVint(fields, h.FileFlags & ~kFileHasCrc);
        Append(fields, b + h.FileFlagsEnd, b + h.CrcAt);
        Append(fields, b + h.CrcAt + 4, b + h.ExtraAt);
    } else {
        Append(fields, b + h.FieldsAt, b + h.ExtraAt);
    }
    Append(fields, extra.data(), extra.data() + extra.size());

    std::vector<uint8_t> out(4);
    PutVint(out, fields.size());
    Append(out, fields.data(), fields.data() + fields.size());
    vro::PutLE32(out.data(), Crc32(out.data() + 4, out.size() - 4));
    return out;
}

struct TCbc {
    aes256_ctx Aes;
    std::array<uint8_t, kAesBlock> Iv;
};

void DecipherInPlace(TCbc& cbc, uint8_t* data, size_t size) {
    cbc_decrypt(&cbc.Aes, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kAesBlock,
                cbc.Iv.data(), size, data, data);
}

// Deciphered bytes from `at` within a data area at `dataAt`, read on their own:
// a CBC block needs only itself and the cipher block before it.
bool ReadDeciphered(int source, uint64_t dataAt, TCbc cbc, uint64_t at, uint8_t* out, size_t size) {
    const uint64_t first = at / kAesBlock * kAesBlock;
    const uint64_t last = (at + size + kAesBlock - 1) / kAesBlock * kAesBlock;
    uint8_t blocks[2 * kAesBlock];
    if (last - first > sizeof blocks) return false;
    if (first > 0 && !ReadAt(source, cbc.Iv.data(), kAesBlock, dataAt + first - kAesBlock))
        return false;
    if (!ReadAt(source, blocks, static_cast<size_t>(last - first), dataAt + first)) return false;
    DecipherInPlace(cbc, blocks, static_cast<size_t>(last - first));
    std::copy_n(blocks + (at - first), size, out);
    return true;
}

// Packed data ends with the block its header flags as the last one: the
// decoder would take the padding after it for another block. Each block header
// is flags, a check byte and a size of one to three bytes.
uint64_t PackedSize(int source, const TRar5Header& h, const TCbc& cbc) {
    constexpr uint8_t kLastBlock = 0x40;
    const uint64_t dataAt = h.Offset + h.Bytes.size();
    for (uint64_t at = 0;;) {
        uint8_t head[5];
        const size_t got = static_cast<size_t>(std::min<uint64_t>(sizeof head, h.DataSize - at));
        if (got < 3 || !ReadDeciphered(source, dataAt, cbc, at, head, got)) return h.DataSize;
        const size_t sizeBytes = ((head[0] >> 3) & 7) + 1u;
        if (2 + sizeBytes > got) return h.DataSize;
        uint64_t blockSize = 0;
        for (size_t i = 0; i < sizeBytes; ++i)
            blockSize |= static_cast<uint64_t>(head[2 + i]) << (8 * i);
        at += 2 + sizeBytes + blockSize;
        // A block past the data is the decoder's to report.
        if (at > h.DataSize) return h.DataSize;
        if (head[0] & kLastBlock) return at;
    }
}

// The size of a file's data once deciphered, the padding to whole cipher
// blocks dropped.
uint64_t DecipheredSize(int source, const TRar5Header& h, const TCbc& cbc) {
    if (!h.Stored) return PackedSize(source, h, cbc);
    const bool exact = !(h.FileFlags & kFileUnknownSize) && h.UnpackedSize <= h.DataSize;
    return exact ? h.UnpackedSize : h.DataSize;
}

// Copies `size` bytes of the source from `from` (deciphered when `cbc` is
// given), of which the first `keep` are written.
int CopyData(int source, uint64_t from, uint64_t size, uint64_t keep, int copy, TCbc* cbc) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunkSize)));
    for (uint64_t done = 0; done < size;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
        if (!ReadAt(source, buffer.data(), piece, from + done)) return kRarReadError;
        if (cbc) DecipherInPlace(*cbc, buffer.data(), piece);
        const size_t kept =
            static_cast<size_t>(std::min<uint64_t>(piece, keep - std::min(keep, done)));
        if (kept > 0 && !WriteAll(copy, buffer.data(), kept)) return kRarWriteError;
        done += piece;
    }
    return kRarSuccess;
}

// A new file only this process can reach: its name is gone as soon as it is made.
int PrivateFile() {
    std::error_code failed;
    std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
    if (failed) folder = "/tmp";
    std::string name = (folder / "brindle-rar5-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

} // namespace

struct TRar5Decipher::TKeys {
    std::array<uint8_t, 16> Salt;
    unsigned Lg2Count;
    TRar5Key Key, HashKey;
    std::array<uint8_t, kCheckSize> Check;
};

uint32_t Rar5CrcMac(const TRar5Key& hashKey, uint32_t crc) {
    uint8_t raw[4];
    vro::PutLE32(raw, crc);
    hmac_sha256_ctx mac;
    hmac_sha256_set_key(&mac, hashKey.size(), hashKey.data());
    hmac_sha256_update(&mac, sizeof raw, raw);
    uint8_t digest[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&mac, sizeof digest, digest);
    uint32_t folded = 0;
    for (size_t i = 0; i < sizeof digest; ++i)
        folded ^= static_cast<uint32_t>(digest[i]) << ((i & 3) * 8);
    return folded;
}

TRar5Decipher::TRar5Decipher(std::string path, uint64_t markerAt)
    : path_(std::move(path)), markerAt_(markerAt) {}

TRar5Decipher::~TRar5Decipher() {
    if (copy_ >= 0) ::close(copy_);
}

TRar5Content TRar5Decipher::Survey() const {
    TFd source(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    TRar5Content content = TRar5Content::Plain;
    if (source.Get() < 0) return content;
    Walk(source.Get(), markerAt_ + sizeof kMarker, [&](const TRar5Header& h) {
        if (h.Type == kCryptType)
            content = TRar5Content::HeadersEnciphered;
        else if (h.Cipher)
            content = TRar5Content::FilesEnciphered;
        return content != TRar5Content::HeadersEnciphered;
    });
    return content;
}

const TRar5Decipher::TKeys* TRar5Decipher::Unlock(const TRar5Cipher& cipher,
                                                  const std::string& password) {
    if (!cipher.Supported || password.empty()) return nullptr;
    if (password != keysPassword_) {
        keys_.clear();
        keysPassword_ = password;
    }
    auto known = std::find_if(keys_.begin(), keys_.end(), [&](const TKeys& k) {
        return k.Salt == cipher.Salt && k.Lg2Count == cipher.Lg2Count;
    });
    if (known == keys_.end()) {
        TKeys& made = keys_.emplace_back(TKeys{cipher.Salt, cipher.Lg2Count, {}, {}, {}});
        const unsigned rounds = 1u << cipher.Lg2Count;
        const auto derive = [&](unsigned iterations, uint8_t* out) {
            pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()),
                               iterations, cipher.Salt.size(), cipher.Salt.data(),
                               SHA256_DIGEST_SIZE, out);
        };
        derive(rounds, made.Key.data());
        derive(rounds + 16, made.HashKey.data());
        TRar5Key value;
        derive(rounds + 32, value.data());
        for (size_t i = 0; i < value.size(); ++i)
            made.Check[i % kCheckSize] ^= value[i];
        known = keys_.end() - 1;
    }
    return !cipher.Check || *cipher.Check == known->Check ? &*known : nullptr;
}

bool TRar5Decipher::Opens(const TRar5File& file, const std::string& password) {
    return file.Cipher && Unlock(*file.Cipher, password);
}

int TRar5Decipher::WriteCopy(const std::string& password) {
    TFd source(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) return kRarOpenError;
    TFd copy(PrivateFile());
    if (copy.Get() < 0) return kRarCreateError;
    if (!WriteAll(copy.Get(), kMarker, sizeof kMarker)) return kRarWriteError;
    std::vector<TRar5File> files;
    int result = kRarSuccess;
    const TWalkEnd end = Walk(source.Get(), markerAt_ + sizeof kMarker, [&](const TRar5Header& h) {
        result = CopyBlock(source.Get(), copy.Get(), h, password, files);
        return result == kRarSuccess;
    });
    if (end == TWalkEnd::ReadFailed) result = kRarReadError;
    if (result != kRarSuccess) return result;
    if (::lseek(copy.Get(), 0, SEEK_SET) != 0) return kRarReadError;
    std::swap(copy_, copy.Get());
    copyPassword_ = password;
    complete_ = end == TWalkEnd::EndOfArchive;
    files_ = std::move(files);
    return kRarSuccess;
}

int TRar5Decipher::CopyBlock(int source, int copy, const TRar5Header& h,
                             const std::string& password, std::vector<TRar5File>& files) {
    const uint64_t dataAt = h.Offset + h.Bytes.size();
    TRar5File file{h.Name, h.Cipher};
    int result = kRarSuccess;
    if (!h.Cipher) {
        result = WriteAll(copy, h.Bytes.data(), h.Bytes.size())
                     ? CopyData(source, dataAt, h.DataSize, h.DataSize, copy, nullptr)
                     : kRarWriteError;
    } else if (const TKeys* keys = Unlock(*h.Cipher, password)) {
        TCbc cbc;
        aes256_set_decrypt_key(&cbc.Aes, keys->Key.data());
        cbc.Iv = h.Cipher->Iv;
        const uint64_t size = DecipheredSize(source, h, cbc);
        const std::vector<uint8_t> header = Rewritten(h, size);
        result = WriteAll(copy, header.data(), header.size())
                     ? CopyData(source, dataAt, h.DataSize, size, copy, &cbc)
                     : kRarWriteError;
        file.Deciphered = true;
        if (h.Cipher->Mac && h.CrcAt) {
            file.Mac = vro::GetLE32(h.Bytes.data() + h.CrcAt);
            file.HashKey = keys->HashKey;
        }
    } else {
        // Left out: the reader passes over a file without data, never decoding noise.
        const std::vector<uint8_t> header = Rewritten(h, 0);
        if (!WriteAll(copy, header.data(), header.size())) result = kRarWriteError;
    }
    if (h.Type == kFileType) files.push_back(std::move(file));
    return result;
}

} // namespace unrar
