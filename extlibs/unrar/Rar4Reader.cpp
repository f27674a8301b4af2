/*
 * Reads RAR 4 archives sequentially from a chain of volumes. Bytes come from TVolumeChain one
 * block at a time into buffer_ and buffered_, which Fill, ReadSome, Skip and ReadPacked all
 * consume in stream order. ReadHeader walks block headers to the next entry through NextFile and
 * sets pending_; Process then consumes that entry's data once, and ReadHeader passes over a
 * still-pending entry itself. Stored data goes straight to Deliver. Other entries are gathered
 * whole across split parts and unpacked through a sink that calls Deliver, and the CRC of all
 * delivered bytes is checked against the last part's.
 */
#include "extlibs/unrar/Rar4Reader.h"

#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Utf8.h"

namespace unrar {

namespace {

// Block types sit in byte 2 of a block header; the flag words below are read from bytes 3-4 of a
// block header.
constexpr uint8_t kMainBlock = 0x73, kFileBlock = 0x74, kServiceBlock = 0x7A, kEndBlock = 0x7B;
// With kLongBlock, a 32-bit data size follows the 7-byte base header of any block type.
constexpr uint16_t kLongBlock = 0x8000;
constexpr uint16_t kMainSolid = 0x0008, kMainEncryptedHeaders = 0x0080;
constexpr uint16_t kEndMoreVolumes = 0x0001;
constexpr uint16_t kSplitBefore = 0x0001, kSplitAfter = 0x0002, kEncrypted = 0x0004;
constexpr uint16_t kFileComment = 0x0008;
// An entry counts as a directory only when all three kDirectoryBits are set.
constexpr uint16_t kSolid = 0x0010, kDirectoryBits = 0x00E0, kLarge = 0x0100;
constexpr uint16_t kUnicodeName = 0x0200;
constexpr uint8_t kStored = 0x30;
constexpr size_t kBaseSize = 7, kFileFixedSize = 32;
constexpr uint8_t kHostUnix = 3, kHostBeOS = 5;
constexpr uint32_t kDosDirectory = 0x10, kDosReadOnly = 0x01;
constexpr uint32_t kModeTypeMask = 0170000, kModeDirectory = 0040000, kModeFile = 0100000;
constexpr uint32_t kModeLink = 0120000;

uint32_t Le16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    // zlib's CRC-32, continued from crc; 0 starts a fresh one. Header checks keep only its low 16
    // bits.
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

bool IsDirectory(const TRar4File& f) {
    return (f.Flags & kDirectoryBits) == kDirectoryBits;
}

// Names of Unix archivers are their bytes, UTF-8 as a rule; DOS-era hosts
// stored OEM bytes.
std::string PlainName(std::string_view bytes, uint8_t hostOS) {
    if ((hostOS == kHostUnix || hostOS == kHostBeOS) && platform::IsValidUtf8(bytes))
        return std::string(bytes);
    return platform::OemToAnsi(bytes);
}

// The Unicode name is coded in 2-bit commands against the OEM name: a byte
// with the high byte of the field's first byte, a byte with high byte 0, a
// whole 16-bit unit, or a run copied from the OEM name (optionally shifted).
std::u16string UnicodeName(const uint8_t* oem, size_t oemSize, const uint8_t* code,
                           size_t codeSize) {
    std::u16string name;
    size_t at = 0;
    if (codeSize == 0) return name;
    // The field's first byte is the high byte for command 1 and for OEM runs with a correction.
    const char16_t high = static_cast<char16_t>(code[at++] << 8);
    uint32_t flags = 0;
    int flagBits = 0;
    while (at < codeSize) {
        // Each flags byte holds four 2-bit commands, read from the top pair down; a flags byte
        // with nothing after it ends the name.
        if (flagBits == 0) {
            flags = code[at++];
            flagBits = 8;
            if (at >= codeSize) break;
        }
        switch ((flags >> 6) & 3) {
        case 0: name.push_back(code[at++]); break;
        case 1: name.push_back(static_cast<char16_t>(high | code[at++])); break;
        case 2:
            // A whole 16-bit unit needs two bytes, low byte first; a truncated one ends the name.
            if (at + 1 >= codeSize) return name;
            name.push_back(static_cast<char16_t>(code[at] | code[at + 1] << 8));
            at += 2;
            break;
        default: {
            const uint8_t length = code[at++];
            if (length & 0x80) {
                if (at >= codeSize) return name;
                const uint8_t correction = code[at++];
                // Example: length 0x83, correction 0x10 and high 0x04 copy 5 units, each 0x04 over
                // the OEM byte at the same position plus 0x10. A copy never runs past the OEM
                // name.
                for (int n = (length & 0x7F) + 2; n > 0 && name.size() < oemSize; --n)
                    name.push_back(static_cast<char16_t>(
                        high | static_cast<uint8_t>(oem[name.size()] + correction)));
            } else {
                // A plain run copies length + 2 OEM bytes from the name's current position.
                for (int n = length + 2; n > 0 && name.size() < oemSize; --n)
                    name.push_back(oem[name.size()]);
            }
        }
        }
        flags <<= 2;
        flagBits -= 2;
    }
    return name;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A valid surrogate pair joins into one code point (D83D DE00 gives 1F600); a lone
        // surrogate becomes U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        platform::AppendUtf8(out, c);
    }
    return out;
}

// SinkFailed takes the code the sink recorded in deliverResult_, such as an abort or a write
// error; BadData gives kRarBadData.
int ResultCode(TDecodeResult result, int sinkResult) {
    switch (result) {
    case TDecodeResult::Ok: return kRarSuccess;
    case TDecodeResult::Unsupported: return kRarUnknownFormat;
    case TDecodeResult::SinkFailed: return sinkResult;
    case TDecodeResult::BadData: break;
    }
    return kRarBadData;
}

} // namespace

std::string DecodeRar4Name(const uint8_t* field, size_t size, bool unicode, uint8_t hostOS) {
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(field, 0, size));
    // The field is the OEM name up to the first zero, and the Unicode encoding, if any, follows
    // that zero.
    const size_t oemSize = zero ? static_cast<size_t>(zero - field) : size;
    std::string name;
    // With the Unicode flag but nothing after a zero, the bytes are taken as they are, without OEM
    // conversion.
    if (unicode && zero && oemSize + 1 < size) {
        name = Utf16ToUtf8(UnicodeName(field, oemSize, zero + 1, size - oemSize - 1));
    } else {
        const std::string_view bytes(reinterpret_cast<const char*>(field), oemSize);
        name = unicode ? std::string(bytes) : PlainName(bytes, hostOS);
    }
    // Backslashes become '/' whichever way the name was decoded.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

uint32_t UnixMode(const TRar4File& file) {
    // Unix hosts store a mode in Attributes. A directory gets the directory type with its
    // permission bits kept, and a mode without a type becomes a regular file.
    if (file.HostOS == kHostUnix || file.HostOS == kHostBeOS) {
        uint32_t mode = file.Attributes;
        if (IsDirectory(file)) return (mode & ~kModeTypeMask) | kModeDirectory;
        if ((mode & kModeTypeMask) == 0) mode |= kModeFile;
        return mode;
    }
    // Other hosts store DOS attributes: a directory gives 040755, read-only 0100444, and anything
    // else 0100644.
    if (IsDirectory(file) || (file.Attributes & kDosDirectory)) return kModeDirectory | 0755;
    return kModeFile | ((file.Attributes & kDosReadOnly) ? 0444 : 0644);
}

bool TRar4Reader::Fill() {
    // A new block is asked for only once the previous one is spent. A result of 0 or less means
    // the chain ended or failed, which EndResult tells apart.
    if (buffered_ > 0) return true;
    const void* block = nullptr;
    const la_ssize_t got = TVolumeChain::Read(nullptr, &volumes_, &block);
    if (got <= 0) return false;
    buffer_ = static_cast<const uint8_t*>(block);
    buffered_ = static_cast<size_t>(got);
    return true;
}

size_t TRar4Reader::ReadSome(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size && Fill()) {
        // Copies out of the current block; a short total means the chain ended.
        const size_t piece = std::min(size - done, buffered_);
        std::memcpy(out + done, buffer_, piece);
        buffer_ += piece;
        buffered_ -= piece;
        done += piece;
    }
    return done;
}

// Within a volume the file is skipped by seeking; at its end the stream reads
// on into the next volume.
bool TRar4Reader::Skip(uint64_t size) {
    while (size > 0) {
        // Buffered bytes are consumed first, since the chain's position is already past them.
        if (buffered_ > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(size, buffered_));
            buffer_ += piece;
            buffered_ -= piece;
            size -= piece;
            continue;
        }
        // The step is capped because la_int64_t is signed.
        const la_int64_t step = TVolumeChain::Skip(
            nullptr, &volumes_, static_cast<la_int64_t>(std::min<uint64_t>(size, INT64_MAX)));
        if (step > 0) {
            size -= static_cast<uint64_t>(step);
            continue;
        }
        // When the chain does not skip, a block is read and then dropped on the next pass.
        if (!Fill()) return false;
    }
    return true;
}

// Why the stream ended after `got` bytes of a block header: a clean end between
// blocks is the end of an archive without an end block.
int TRar4Reader::EndResult(size_t got) const {
    if (volumes_.VolumeRefused()) return kRarBrokenChain;
    if (volumes_.ReadFailed()) return kRarReadError;
    // Callers pass 1 after reading part of a header or data, so an end there counts as a read
    // error.
    return got == 0 ? kRarEndOfArchive : kRarReadError;
}

int TRar4Reader::ReadFileHeader(const std::vector<uint8_t>& header, TRar4File& file) const {
    const uint8_t* p = header.data();
    const size_t size = header.size();
    // Layout: check at 0, type 2, flags 3, header size 5, packed size 7, unpacked size 11, host
    // 15, CRC 16, time 20, version 24, method 25, name size 26, attributes 28.
    if (size < kFileFixedSize) return kRarBadData;
    file.Flags = static_cast<uint16_t>(Le16(p + 3));
    file.PackedSize = Le32(p + 7);
    file.UnpackedSize = Le32(p + 11);
    file.HostOS = p[15];
    file.Crc = Le32(p + 16);
    file.DosTime = Le32(p + 20);
    file.Version = p[24];
    file.Method = p[25];
    const size_t nameSize = Le16(p + 26);
    file.Attributes = Le32(p + 28);
    size_t at = kFileFixedSize;
    // kLarge adds the high 32 bits of both sizes right after the fixed part, before the name.
    if (file.Flags & kLarge) {
        if (size < at + 8) return kRarBadData;
        file.PackedSize |= static_cast<uint64_t>(Le32(p + at)) << 32;
        file.UnpackedSize |= static_cast<uint64_t>(Le32(p + at + 4)) << 32;
        at += 8;
    }
    if (size < at + nameSize) return kRarBadData;
    // A RAR 1.5 file comment follows the name as a block of its own, with its
    // own check.
    const size_t checked = (file.Flags & kFileComment) ? at + nameSize : size;
    // Example: a 50-byte header with a 12-byte name and no kLarge is checked over bytes 2-43 when
    // kFileComment is set, else over bytes 2-49.
    if ((Crc32(0, p + 2, checked - 2) & 0xFFFF) != Le16(p)) return kRarBadData;
    file.Name = DecodeRar4Name(p + at, nameSize, (file.Flags & kUnicodeName) != 0, file.HostOS);
    return kRarSuccess;
}

// Walks the blocks up to the next file block, reading on through the volumes.
// The parts of a split entry after its first are passed over, unless the
// entry's data is being read (`continuation`), when the next block must be one.
int TRar4Reader::NextFile(TRar4File& file, bool continuation) {
    for (;;) {
        if (ended_) return kRarEndOfArchive;
        // size in the base header counts the whole header, base included.
        std::vector<uint8_t> header(kBaseSize);
        const size_t got = ReadSome(header.data(), kBaseSize);
        // A short read is a clean end only if no byte of the header arrived.
        if (got < kBaseSize) return EndResult(got);
        const uint8_t type = header[2];
        const uint16_t flags = static_cast<uint16_t>(Le16(&header[3]));
        const size_t size = Le16(&header[5]);
        if (size < kBaseSize) return kRarBadData;
        header.resize(size);
        if (ReadSome(header.data() + kBaseSize, size - kBaseSize) < size - kBaseSize)
            return EndResult(1);
        uint64_t data = 0;
        // File and service blocks always have a 4-byte data size at offset 7, and other blocks
        // only with kLongBlock. kLarge adds the high half at offset 32 when the header is long
        // enough.
        if (type == kFileBlock || type == kServiceBlock || (flags & kLongBlock)) {
            if (size < kBaseSize + 4) return kRarBadData;
            data = Le32(&header[7]);
            if ((type == kFileBlock || type == kServiceBlock) && (flags & kLarge) &&
                size >= kFileFixedSize + 4)
                data |= static_cast<uint64_t>(Le32(&header[kFileFixedSize])) << 32;
        }
        if (type == kMainBlock) {
            solidArchive_ = (flags & kMainSolid) != 0;
            // Headers that are encrypted cannot be read, so the walk stops with kRarBadPassword.
            if (flags & kMainEncryptedHeaders) return kRarBadPassword;
        } else if (type == kEndBlock && !(flags & kEndMoreVolumes)) {
            // An end block announcing more volumes falls through to the skip, and the walk goes on
            // through the chain. Otherwise ended_ stays set, and later calls return end of archive
            // without reading.
            ended_ = true;
            return kRarEndOfArchive;
        } else if (type == kFileBlock) {
            const int result = ReadFileHeader(header, file);
            if (result != kRarSuccess) return result;
            // With continuation set, only a split-before part is accepted. Otherwise such parts
            // are passed over like every other block's data, and the data of a returned file block
            // is left for its reader.
            const bool part = (file.Flags & kSplitBefore) != 0;
            if (continuation) return part ? kRarSuccess : kRarBadData;
            if (!part) return kRarSuccess;
        }
        if (!Skip(data)) return EndResult(1);
    }
}

int TRar4Reader::ReadHeader() {
    // An entry whose data Process never consumed is passed over first, so the stream sits at the
    // next block header.
    if (pending_) {
        const int skipped = Process(kRarSkip, -1, nullptr);
        if (skipped != kRarSuccess) return skipped;
    }
    const int result = NextFile(file_, false);
    pending_ = result == kRarSuccess;
    return result;
}

// The entry's packed data, part after part across the volumes; the CRC that
// counts is the last part's.
int TRar4Reader::ReadPacked(const TConsumer& consume) {
    // The consumer sees each buffered piece in order, and the piece counts as consumed either way.
    // A false return stops with the code the consumer left in deliverResult_.
    uint64_t left = file_.PackedSize;
    for (;;) {
        while (left > 0) {
            if (!Fill()) return EndResult(1);
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffered_));
            const bool taken = consume(buffer_, piece);
            buffer_ += piece;
            buffered_ -= piece;
            left -= piece;
            if (!taken) return deliverResult_;
        }
        // Without kSplitAfter this part was the last; with it, the next file block must continue
        // the entry.
        if (!(file_.Flags & kSplitAfter)) return kRarSuccess;
        TRar4File part;
        const int result = NextFile(part, true);
        // The archive ending in the middle of a split entry means the volume chain is broken.
        if (result != kRarSuccess) return result == kRarEndOfArchive ? kRarBrokenChain : result;
        // The new part's flags decide whether yet another part follows, and its CRC replaces the
        // one to check.
        file_.Flags = part.Flags;
        file_.Crc = part.Crc;
        left = part.PackedSize;
    }
}

int TRar4Reader::Deliver(int fd, TRarDataProc proc, const uint8_t* data, size_t size) {
    // The CRC covers every delivered byte and is updated before the callback or write can fail.
    crc_ = Crc32(crc_, data, size);
    for (size_t done = 0; done < size;) {
        // Chunks fit the int length the callback takes; a callback returning 0 aborts.
        const size_t piece = std::min<size_t>(size - done, INT_MAX);
        if (proc && proc(data + done, static_cast<int>(piece)) == 0) return kRarAborted;
        if (fd >= 0 && ::write(fd, data + done, piece) != static_cast<ssize_t>(piece))
            return kRarWriteError;
        done += piece;
    }
    return kRarSuccess;
}

// Unpacks the whole entry; a discarded one only feeds the history.
int TRar4Reader::Decode(bool discard, int fd, TRarDataProc proc) {
    // The whole packed entry, all parts, is held in memory before unpacking.
    std::vector<uint8_t> packed;
    const int read = ReadPacked([&](const uint8_t* data, size_t size) {
        packed.insert(packed.end(), data, data + size);
        return true;
    });
    if (read != kRarSuccess) return read;
    const TRarSink sink = [&](const uint8_t* data, size_t size) {
        // A discarded entry still goes through the unpacker; only delivery is skipped.
        deliverResult_ = discard ? kRarSuccess : Deliver(fd, proc, data, size);
        return deliverResult_ == kRarSuccess;
    };
    // The entry's kSolid flag is passed as the solid argument, with the version and the expected
    // unpacked size.
    const TDecodeResult result = unpacker_.Unpack(file_.Version, packed, file_.UnpackedSize,
                                                  (file_.Flags & kSolid) != 0, &sink);
    return ResultCode(result, deliverResult_);
}

// An entry not wanted: in a solid archive still decoded when extracting, since
// the entries after it continue its history.
int TRar4Reader::PassOver() {
    // Decoding happens only when extracting a solid archive, and only for a compressed,
    // non-directory, unencrypted entry; otherwise the data is skipped.
    const bool feedsHistory = extracting_ && solidArchive_ && file_.Method != kStored &&
                              !IsDirectory(file_) && !(file_.Flags & kEncrypted);
    if (!feedsHistory) return SkipPacked();
    const int result = Decode(true, -1, nullptr);
    // Data that does not decode shows in the entries that continue its history.
    return result == kRarBadData || result == kRarUnknownFormat ? kRarSuccess : result;
}

int TRar4Reader::SkipPacked() {
    return ReadPacked([](const uint8_t*, size_t) { return true; });
}

int TRar4Reader::Process(int operation, int fd, TRarDataProc proc) {
    // pending_ is cleared before any failure can return, so an entry is processed at most once.
    if (!pending_) return kRarBadData;
    pending_ = false;
    const bool wanted = operation == kRarTest || operation == kRarExtract;
    // Only regular files are tested or extracted; skip operations and directories, links and other
    // types are passed over.
    if (!wanted || (UnixMode(file_) & kModeTypeMask) != kModeFile) return PassOver();
    if (file_.Flags & kEncrypted) {
        // Nothing to decipher in an empty entry; anything else this library
        // cannot decipher.
        const int read = SkipPacked();
        if (read != kRarSuccess) return read;
        return file_.UnpackedSize == 0 ? kRarSuccess : kRarBadPassword;
    }
    // crc_ starts fresh for each entry, and Deliver accumulates it for stored and packed data
    // alike.
    crc_ = 0;
    uint64_t delivered = 0;
    int result;
    if (file_.Method == kStored) {
        result = ReadPacked([&](const uint8_t* data, size_t size) {
            delivered += size;
            deliverResult_ = Deliver(fd, proc, data, size);
            return deliverResult_ == kRarSuccess;
        });
        // A stored entry must deliver exactly its unpacked size.
        if (result == kRarSuccess && delivered != file_.UnpackedSize) result = kRarBadData;
    } else {
        result = Decode(false, fd, proc);
    }
    // The CRC checked is the last part's, as ReadPacked left it in file_.
    if (result == kRarSuccess && crc_ != file_.Crc) result = kRarBadData;
    return result;
}

} // namespace unrar
