/*
 * Builds a private, readable copy of a RAR 5 archive. WriteCopy writes the marker, walks the
 * source's headers with WalkRar5Headers and hands each block to CopyBlock. CopyBlock copies
 * unenciphered blocks byte for byte. For a file the password opens, it gets keys from Unlock,
 * works out how much of the deciphered data is real, and writes a header rewritten without the
 * cipher record followed by the deciphered bytes. A file the password does not open keeps only a
 * rewritten header with no data. Derived keys are cached per salt and iteration count for one
 * password at a time. If no read or write fails, the new copy, its password, its completeness and
 * its file list replace the previous ones together.
 */
#include "extlibs/unrar/Rar5Decipher.h"

#include <fcntl.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/base/vroBytes.h"
#include "engine/libapi/vroUnRarApi.h"

namespace unrar {

using namespace rar5;

namespace {

using TSpan = TRar5Header::TSpan;

// A multiple of the 16-byte AES block, so each chunk CopyData deciphers ends on a block boundary
// and the IV that cbc_decrypt leaves behind carries the chain into the next chunk.
constexpr size_t kChunkSize = 64 * 1024; // whole cipher blocks

// Owns a descriptor and closes it unless negative. Get returns a reference so WriteCopy can swap
// the descriptor with copy_, leaving the old copy here to be closed.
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

// Loops until every byte is written, retrying on EINTR. A write of zero bytes counts as failure,
// so the loop cannot spin.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put, size -= static_cast<size_t>(put);
    }
    return true;
}

// RAR 5 variable-length integer: seven bits per byte, lowest group first, with the top bit set on
// every byte but the last. For example, 300 is written as 0xAC, 0x02.
void PutVint(std::vector<uint8_t>& out, uint64_t value) {
    for (; value >= 0x80; value >>= 7)
        out.push_back(static_cast<uint8_t>(value | 0x80));
    out.push_back(static_cast<uint8_t>(value));
}

void Append(std::vector<uint8_t>& out, const uint8_t* from, const uint8_t* to) {
    out.insert(out.end(), from, to);
}

// The header as the copy holds it: without the encryption record and, where the
// stored checksums are MACs the reader would take for plain ones, without those.
std::vector<uint8_t> Rewritten(const TRar5Header& h, uint64_t dataSize) {
    const uint8_t* b = h.Bytes.data();
    const bool dropChecksums = h.Cipher->Mac;
    // Sorted by position, so the extra area is rebuilt in one pass from the bytes between dropped
    // spans. Both spans lie inside the extra area, which is why copying starts at ExtraAt.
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
    // With every record dropped, the has-extra flag is cleared and no extra-size field is written.
    const uint64_t flags = extra.empty() ? h.Flags & ~kHasExtra : h.Flags | kHasExtra;
    PutVint(fields, flags);
    if (flags & kHasExtra) PutVint(fields, extra.size());
    // The size stated is the deciphered size with padding dropped, or 0 for a file whose data is
    // left out.
    if (flags & kHasData) PutVint(fields, dataSize);
    // The original file-flags vint, starting at FieldsAt, is replaced by one without the CRC flag.
    // The four CRC bytes are cut out of the fields that follow it.
    if (dropChecksums && h.CrcAt) {
        PutVint(fields, h.FileFlags & ~kFileHasCrc);
        Append(fields, b + h.FileFlagsEnd, b + h.CrcAt);
        Append(fields, b + h.CrcAt + 4, b + h.ExtraAt);
    } else {
        Append(fields, b + h.FieldsAt, b + h.ExtraAt);
    }
    Append(fields, extra.data(), extra.data() + extra.size());

    // Four placeholder bytes for the CRC, then the size vint, then the fields. The CRC covers
    // everything after the first four bytes, as ReadHeaderAt checks.
    std::vector<uint8_t> out(4);
    PutVint(out, fields.size());
    Append(out, fields.data(), fields.data() + fields.size());
    vro::PutLE32(out.data(), Crc32(out.data() + 4, out.size() - 4));
    return out;
}

// One CBC stream: the AES key schedule and the running IV. Copying it, as ReadDeciphered does by
// taking it by value, starts an independent stream.
struct TCbc {
    aes256_ctx Aes;
    std::array<uint8_t, kAesBlock> Iv;
};

// Size must be whole blocks. nettle leaves the last ciphertext block in Iv, so successive calls
// continue one chain.
void DecipherInPlace(TCbc& cbc, uint8_t* data, size_t size) {
    cbc_decrypt(&cbc.Aes, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kAesBlock,
                cbc.Iv.data(), size, data, data);
}

// Deciphered bytes from `at` within a data area at `dataAt`, read on their own:
// a CBC block needs only itself and the cipher block before it.
bool ReadDeciphered(int source, uint64_t dataAt, TCbc cbc, uint64_t at, uint8_t* out, size_t size) {
    // Widens the request to whole blocks. For example, at 20 with size 5 gives first 16 and last
    // 32: one block, whose IV is the cipher block at 0. At 14 with size 5 needs the blocks 0 to
    // 32.
    const uint64_t first = at / kAesBlock * kAesBlock;
    const uint64_t last = (at + size + kAesBlock - 1) / kAesBlock * kAesBlock;
    uint8_t blocks[2 * kAesBlock];
    // Only up to two blocks are read. PackedSize asks for at most five bytes, which can straddle
    // two blocks but no more.
    if (last - first > sizeof blocks) return false;
    // Past the first block, the IV is the preceding ciphertext block. At the start of the data,
    // the file's own IV already held in cbc is used.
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
        // Near the end fewer than five bytes may remain. At least flags, a check byte and one size
        // byte are needed.
        const size_t got = static_cast<size_t>(std::min<uint64_t>(sizeof head, h.DataSize - at));
        // If the header cannot be read or is too short, the whole data area is kept, padding
        // included, for the decoder to deal with.
        if (got < 3 || !ReadDeciphered(source, dataAt, cbc, at, head, got)) return h.DataSize;
        // Bits 3 to 5 of the flags hold the number of size bytes minus one. The check below
        // rejects more than fit in what was read.
        const size_t sizeBytes = ((head[0] >> 3) & 7) + 1u;
        if (2 + sizeBytes > got) return h.DataSize;
        uint64_t blockSize = 0;
        for (size_t i = 0; i < sizeBytes; ++i)
            blockSize |= static_cast<uint64_t>(head[2 + i]) << (8 * i);
        // The block size counts the bytes after the block header. For example, flags 0x48 give two
        // size bytes and mark the last block, so the data ends at at + 4 + blockSize.
        at += 2 + sizeBytes + blockSize;
        // A block past the data is the decoder's to report.
        if (at > h.DataSize) return h.DataSize;
        // Whatever follows the last block is cipher padding and is not copied.
        if (head[0] & kLastBlock) return at;
    }
}

// The size of a file's data once deciphered, the padding to whole cipher
// blocks dropped.
uint64_t DecipheredSize(int source, const TRar5Header& h, const TCbc& cbc) {
    // A compressed file's real length comes from walking its blocks.
    if (!h.Stored) return PackedSize(source, h, cbc);
    // A stored file's data is the file itself, so its unpacked size, when known and within the
    // data area, marks where the padding begins.
    const bool exact = !(h.FileFlags & kFileUnknownSize) && h.UnpackedSize <= h.DataSize;
    return exact ? h.UnpackedSize : h.DataSize;
}

// Copies `size` bytes of the source from `from` (deciphered when `cbc` is
// given), of which the first `keep` are written.
int CopyData(int source, uint64_t from, uint64_t size, uint64_t keep, int copy, TCbc* cbc) {
    // The buffer is one chunk at most, and no larger than the data, so a small file does not
    // allocate 64 KiB.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunkSize)));
    for (uint64_t done = 0; done < size;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
        // Every enciphered byte is read and deciphered, padding too, so each piece stays whole
        // cipher blocks; only the write is cut short.
        if (!ReadAt(source, buffer.data(), piece, from + done)) return kRarReadError;
        if (cbc) DecipherInPlace(*cbc, buffer.data(), piece);
        // The part of this piece still below keep; min(keep, done) stops the subtraction from
        // underflowing. For example, keep 70000 after 65536 bytes done allows 4464 of a 4480-byte
        // piece, and nothing of any later piece.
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
    // Falls back to /tmp when no temporary folder can be determined.
    if (failed) folder = "/tmp";
    std::string name = (folder / "brindle-rar5-XXXXXX").string();
    // mkostemp fills in the X's and creates the file exclusively. Unlinking at once leaves the
    // file reachable only through the descriptor, and it disappears when that is closed.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

} // namespace

// The keys derived for one salt and iteration exponent: the AES key, the MAC key and the password
// check value.
struct TRar5Decipher::TKeys {
    std::array<uint8_t, 16> Salt;
    unsigned Lg2Count;
    TRar5Key Key, HashKey;
    std::array<uint8_t, kCheckSize> Check;
};

namespace {

std::array<uint8_t, SHA256_DIGEST_SIZE> HmacSha256(const TRar5Key& key, const uint8_t* data,
                                                   size_t size) {
    hmac_sha256_ctx mac;
    hmac_sha256_set_key(&mac, key.size(), key.data());
    hmac_sha256_update(&mac, size, data);
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest;
    hmac_sha256_digest(&mac, digest.size(), digest.data());
    return digest;
}

} // namespace

std::array<uint8_t, 32> Rar5Blake2Mac(const TRar5Key& hashKey,
                                      const std::array<uint8_t, 32>& digest) {
    return HmacSha256(hashKey, digest.data(), digest.size());
}

// The CRC's four little-endian bytes are HMAC-ed, and the 32-byte digest is folded by XOR: bytes
// 0, 4, 8 and so on into the lowest byte of the result, bytes 1, 5 and so on into the next.
uint32_t Rar5CrcMac(const TRar5Key& hashKey, uint32_t crc) {
    uint8_t raw[4];
    vro::PutLE32(raw, crc);
    const auto digest = HmacSha256(hashKey, raw, sizeof raw);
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
    // An archive that cannot be opened counts as plain.
    if (source.Get() < 0) return content;
    // The walk goes on past enciphered files, so a later encryption header still makes the answer
    // HeadersEnciphered. It stops there, since nothing after that header is readable. A damaged
    // walk reports what was seen up to the damage.
    WalkRar5Headers(source.Get(), markerAt_ + sizeof kMarker, [&](const TRar5Header& h) {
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
    // An unsupported cipher or an empty password yields no keys.
    if (!cipher.Supported || password.empty()) return nullptr;
    // The cache belongs to a single password; a different one clears it.
    if (password != keysPassword_) {
        keys_.clear();
        keysPassword_ = password;
    }
    // Files sharing a salt and count reuse one derivation.
    auto known = std::find_if(keys_.begin(), keys_.end(), [&](const TKeys& k) {
        return k.Salt == cipher.Salt && k.Lg2Count == cipher.Lg2Count;
    });
    if (known == keys_.end()) {
        TKeys& made = keys_.emplace_back(TKeys{cipher.Salt, cipher.Lg2Count, {}, {}, {}});
        // Lg2Count is at most 24 for a supported cipher. For example, 15 gives 32768 rounds for
        // the key, 32784 for the hash key and 32800 for the check value.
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
        // The 32-byte derivation is folded by XOR into kCheckSize bytes, byte i going to position
        // i mod kCheckSize of the zeroed Check.
        for (size_t i = 0; i < value.size(); ++i)
            made.Check[i % kCheckSize] ^= value[i];
        known = keys_.end() - 1;
    }
    // Without a stored check value, including one ParseCipher found damaged, the keys are returned
    // unverified.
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
    // The copy starts with the marker, so it reads as a RAR 5 archive from offset 0.
    if (!WriteAll(copy.Get(), kMarker, sizeof kMarker)) return kRarWriteError;
    std::vector<TRar5File> files;
    int result = kRarSuccess;
    // The walk starts after the source's marker, copies blocks in order and stops at the first
    // block that fails.
    const TRar5WalkEnd end =
        WalkRar5Headers(source.Get(), markerAt_ + sizeof kMarker, [&](const TRar5Header& h) {
            result = CopyBlock(source.Get(), copy.Get(), h, password, files);
            return result == kRarSuccess;
        });
    if (end == TRar5WalkEnd::ReadFailed) result = kRarReadError;
    // On failure the previous copy, password and file list stay as they were.
    if (result != kRarSuccess) return result;
    // Rewound so the reader starts at the marker.
    if (::lseek(copy.Get(), 0, SEEK_SET) != 0) return kRarReadError;
    std::swap(copy_, copy.Get());
    copyPassword_ = password;
    // A walk stopped by damage still yields a copy of everything before it, but it is marked
    // incomplete.
    complete_ = end == TRar5WalkEnd::EndOfArchive;
    files_ = std::move(files);
    return kRarSuccess;
}

int TRar5Decipher::CopyBlock(int source, int copy, const TRar5Header& h,
                             const std::string& password, std::vector<TRar5File>& files) {
    // A block's data follows its header directly.
    const uint64_t dataAt = h.Offset + h.Bytes.size();
    TRar5File file{h.Name, h.Cipher};
    int result = kRarSuccess;
    // Every block without a cipher record, whether a plain file or any other block, is copied byte
    // for byte.
    if (!h.Cipher) {
        result = WriteAll(copy, h.Bytes.data(), h.Bytes.size())
                     ? CopyData(source, dataAt, h.DataSize, h.DataSize, copy, nullptr)
                     : kRarWriteError;
    } else if (const TKeys* keys = Unlock(*h.Cipher, password)) {
        TCbc cbc;
        aes256_set_decrypt_key(&cbc.Aes, keys->Key.data());
        cbc.Iv = h.Cipher->Iv;
        // The size is worked out before the header is written, because the rewritten header states
        // it.
        const uint64_t size = DecipheredSize(source, h, cbc);
        const std::vector<uint8_t> header = Rewritten(h, size);
        result = WriteAll(copy, header.data(), header.size())
                     ? CopyData(source, dataAt, h.DataSize, size, copy, &cbc)
                     : kRarWriteError;
        file.Deciphered = true;
        // With MACs, the source header's CRC and BLAKE2sp values are MACs. Rewritten removed them,
        // so they are kept here with the hash key.
        if (h.Cipher->Mac) {
            if (h.CrcAt) file.Mac = vro::GetLE32(h.Bytes.data() + h.CrcAt);
            file.Blake2Mac = h.Blake2;
            file.HashKey = keys->HashKey;
        }
    } else {
        // Left out: the reader passes over a file without data, never decoding noise.
        const std::vector<uint8_t> header = Rewritten(h, 0);
        // The header is kept with a data size of 0, so the entry is still listed.
        if (!WriteAll(copy, header.data(), header.size())) result = kRarWriteError;
    }
    // Only file headers become entries; service headers are copied but not listed.
    if (h.Type == kFileType) files.push_back(std::move(file));
    return result;
}

} // namespace unrar
