/*
 * Presents a RAR volume set to libarchive as one continuous byte stream. Open reads up to 1 MiB of
 * the first volume to find the marker past any stub, tell RAR 5 from RAR 1.5-4 and learn whether
 * the main header marks a set. OpenFile then opens a volume and reads its last 64 bytes to learn
 * from an end block whether another volume follows. Read drains the current descriptor and, at its
 * end, MoveToNextVolume derives the next name, lets the host grant it through GrantedName and
 * reopens. Once a volume is refused the refusal sticks and the stream ends there.
 */
#include "extlibs/unrar/RarVolumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace unrar {

namespace {

// Both formats share these six bytes; the seventh is 0x00 for RAR 1.5-4 (a 7-byte marker), while
// RAR 5 has 0x01 then 0x00 (8 bytes), as MarksVolumeSet and Open test.
constexpr uint8_t kMarker[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
constexpr size_t kRar4MarkerSize = 7, kRar5MarkerSize = 8;
// A self-extracting volume carries its stub before the marker.
constexpr size_t kMarkerSearch = 1024 * 1024;
constexpr uint8_t kRar4MainType = 0x73;
constexpr uint16_t kRar4VolumeFlag = 0x0001;
constexpr uint64_t kRar5MainType = 1, kRar5VolumeFlag = 0x0001;
constexpr uint64_t kRar5HasExtra = 0x0001, kRar5HasData = 0x0002;
// The end-of-archive block closes a volume within its last bytes.
constexpr size_t kTailSize = 64;
constexpr uint8_t kRar4EndType = 0x7B;
constexpr uint16_t kRar4MoreVolumes = 0x0001;
constexpr uint64_t kRar5EndType = 5, kRar5MoreVolumes = 0x0001;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Adds one to a decimal number written with a fixed count of digits (more digits
// only when all were nines).
std::string Increment(std::string number) {
    // Trailing nines become zeros, then the digit before them goes up: "0099" ends the loop with i
    // == 2 as "0000", giving "0100"; "99" reaches i == 0 and becomes "100".
    size_t i = number.size();
    while (i > 0 && number[i - 1] == '9')
        number[--i] = '0';
    if (i == 0)
        number.insert(number.begin(), '1');
    else
        ++number[i - 1];
    return number;
}

bool Rar5MainMarksVolume(const uint8_t* p, const uint8_t* end) {
    // What follows is the header size, the type, the header flags, an optional extra-area size and
    // data size, and then the archive flags, whose low bit marks a volume.
    p += 4; // header CRC-32
    uint64_t size, type, flags, skipped, archiveFlags;
    if (!ReadVint(p, end, size) || !ReadVint(p, end, type) || type != kRar5MainType ||
        !ReadVint(p, end, flags))
        return false;
    if ((flags & kRar5HasExtra) && !ReadVint(p, end, skipped)) return false;
    if ((flags & kRar5HasData) && !ReadVint(p, end, skipped)) return false;
    return ReadVint(p, end, archiveFlags) && (archiveFlags & kRar5VolumeFlag);
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    // zlib's crc32 with a starting value of 0 gives the standard CRC-32; the callers here pass
    // slices of the 64-byte tail only.
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

uint32_t Le16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// A RAR 1.5-4 end block (CRC-16, type, flags, size) filling the tail from `at`.
bool Rar4EndBlockAt(const uint8_t* tail, size_t size, size_t at, bool& more) {
    const uint8_t* p = tail + at;
    // The block's stated size must run from `at` exactly to the tail's end. Its 16-bit check is
    // the low half of CRC-32 over everything after the check field.
    if (size - at < 7 || p[2] != kRar4EndType || at + Le16(p + 5) != size) return false;
    if ((Crc32(p + 2, size - at - 2) & 0xFFFF) != Le16(p)) return false;
    more = (Le16(p + 3) & kRar4MoreVolumes) != 0;
    return true;
}

// A RAR 5 end header (CRC-32, size, type, flags, end flags) filling the tail.
bool Rar5EndHeaderAt(const uint8_t* tail, size_t size, size_t at, bool& more) {
    const uint8_t* p = tail + at + 4;
    const uint8_t* end = tail + size;
    if (size - at < 7) return false;
    uint64_t headerSize, type, flags, skipped, endFlags;
    // The header size counts the bytes after its own vint, so it must equal what is left. For size
    // 64 and at 50, a one-byte vint leaves p at 55, so headerSize must be 9.
    if (!ReadVint(p, end, headerSize) || headerSize != static_cast<uint64_t>(end - p)) return false;
    // The CRC covers the header from its size field to the end of the tail.
    if (Crc32(tail + at + 4, size - at - 4) != Le32(tail + at)) return false;
    if (!ReadVint(p, end, type) || type != kRar5EndType || !ReadVint(p, end, flags)) return false;
    if ((flags & kRar5HasExtra) && !ReadVint(p, end, skipped)) return false;
    if ((flags & kRar5HasData) && !ReadVint(p, end, skipped)) return false;
    if (!ReadVint(p, end, endFlags)) return false;
    more = (endFlags & kRar5MoreVolumes) != 0;
    return true;
}

} // namespace

bool ReadVint(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
    value = 0;
    // At most ten bytes are read (shift 0 to 63). Bytes 0x85 0x01 give 5 | 1 << 7 = 133. A run
    // that stays unterminated or hits end returns false, leaving a partial value.
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const uint8_t byte = *p++;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool EndBlockSaysMore(const uint8_t* tail, size_t size, bool& more) {
    // Each offset is tried in turn from the front, so the earliest block that fills the tail to
    // its end and passes its CRC wins; a tail shorter than 7 bytes finds nothing.
    for (size_t at = 0; at + 7 <= size; ++at)
        if (Rar4EndBlockAt(tail, size, at, more) || Rar5EndHeaderAt(tail, size, at, more))
            return true;
    return false;
}

std::string NextVolumeName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // Dots in directory names are ignored, so "dir.v/x" becomes "dir.v/x.r00".
    if (dot == std::string::npos || dot < nameStart) return path + ".r00";
    const std::string extension = Lower(std::string_view(path).substr(dot + 1));

    // "x.partN.rar": the number before ".rar" follows ".part".
    size_t digits = dot;
    // This walks back over the digits just before the dot, so for "x.part09.rar" the index stops
    // at "09".
    while (digits > nameStart && IsDigit(path[digits - 1]))
        --digits;
    constexpr std::string_view kPart = ".part";
    // "x.part09.rar" becomes "x.part" + "10" + ".rar", keeping the digit count. "x.part99.rar"
    // becomes "x.part100.rar".
    if (extension == "rar" && digits < dot && digits >= nameStart + kPart.size() &&
        Lower(std::string_view(path).substr(digits - kPart.size(), kPart.size())) == kPart)
        return path.substr(0, digits) + Increment(path.substr(digits, dot - digits)) + ".rar";

    // "x.rar" (or a self-extractor) is followed by "x.r00", "x.rNN" by the next number.
    const std::string stem = path.substr(0, dot + 1);
    // Only an 'r' followed by at least two digits counts as numbered, matched case-blind: "x.r99"
    // gives "x.r100", and "x.R05" gives "x.R06", keeping the letter's case.
    const bool numbered = extension.size() >= 3 && extension[0] == 'r' &&
                          std::all_of(extension.begin() + 1, extension.end(), IsDigit);
    // An unnumbered extension starts the series: "x.RAR" gives "x.R00" and "x.exe" gives "x.r00".
    // A trailing dot reads the string's terminating NUL here and gives "x.r00".
    if (!numbered) return stem + (path[dot + 1] == 'R' ? "R00" : "r00");
    return stem + path[dot + 1] + Increment(path.substr(dot + 2));
}

size_t MarkerOffset(const uint8_t* data, size_t size) {
    // This returns size when no marker is present, which callers treat as "not found".
    return std::search(data, data + size, std::begin(kMarker), std::end(kMarker)) - data;
}

bool MarksVolumeSet(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* marker = data + MarkerOffset(data, size);
    // A missing marker puts marker at end, which fails this size test.
    if (end - marker < static_cast<ptrdiff_t>(kRar5MarkerSize)) return false;
    if (marker[6] == 0x01 && marker[7] == 0x00)
        return Rar5MainMarksVolume(marker + kRar5MarkerSize, end);
    if (marker[6] != 0x00) return false;
    const uint8_t* main = marker + kRar4MarkerSize;
    // The main header starts with a 2-byte CRC, then its type byte, then 2 bytes of little-endian
    // flags.
    if (end - main < 5 || main[2] != kRar4MainType) return false;
    return (main[3] | main[4] << 8) & kRar4VolumeFlag;
}

TVolumeChain::~TVolumeChain() {
    if (fd_ >= 0) ::close(fd_);
}

bool TVolumeChain::OpenFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    // Only regular files are taken, so a directory or device under a volume's name counts as a
    // failed open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // The old descriptor is closed only after the new one is verified, so a failed open leaves the
    // current volume readable.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    current_ = path;
    opened_.push_back(path);
    // A volume that does not end in an end block keeps the set's answer.
    uint8_t tail[kTailSize];
    // A file shorter than the tail is read whole from offset 0.
    const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(kTailSize));
    const ssize_t got = ::pread(fd_, tail, sizeof tail, from);
    bool more = false;
    endBlock_ = got > 0 && EndBlockSaysMore(tail, static_cast<size_t>(got), more);
    moreVolumes_ = endBlock_ ? more : volumeSet_;
    return true;
}

// The stream starts at the marker: a self-extracting archive's stub is passed over.
bool TVolumeChain::Open(const std::string& path) {
    std::vector<uint8_t> head(kMarkerSearch);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    // For an empty file got is 0: no set is marked, no marker is found and rar5_ stays false.
    if (got < 0) return false;
    volumeSet_ = MarksVolumeSet(head.data(), static_cast<size_t>(got));
    if (!OpenFile(path)) return false;
    const size_t marker = MarkerOffset(head.data(), static_cast<size_t>(got));
    if (marker < static_cast<size_t>(got)) {
        markerAt_ = marker;
        ::lseek(fd_, static_cast<off_t>(marker), SEEK_SET);
    }
    rar5_ = marker + kRar5MarkerSize <= static_cast<size_t>(got) && head[marker + 6] == 0x01 &&
            head[marker + 7] == 0x00;
    return true;
}

// Asks the host for the next volume under its conventional name; the host may
// change the name. Without a callback an existing file is taken.
bool TVolumeChain::GrantedName(std::string& name) {
    struct stat info;
    const bool exists = ::stat(name.c_str(), &info) == 0;
    if (!volumeProc_) return exists;
    // The host gets a writable buffer of kRarVolumeNameSize bytes, always NUL-terminated; a longer
    // name is cut.
    std::vector<char> buffer(kRarVolumeNameSize, '\0');
    std::memcpy(buffer.data(), name.data(), std::min<size_t>(name.size(), buffer.size() - 1));
    // The host is notified when the file exists and asked when it does not; a zero return refuses
    // the volume.
    if (volumeProc_(buffer.data(), exists ? kRarVolumeNotify : kRarVolumeAsk) == 0) return false;
    // This restores the terminator in case the host filled the whole buffer.
    buffer.back() = '\0';
    name = buffer.data();
    return true;
}

bool TVolumeChain::MoveToNextVolume() {
    if (!moreVolumes_ || refused_) return false;
    std::string name = NextVolumeName(current_);
    if (!GrantedName(name) || !OpenFile(name)) {
        refused_ = true;
        return false;
    }
    return true;
}

la_ssize_t TVolumeChain::Read(struct archive*, void* self, const void** buffer) {
    auto& chain = *static_cast<TVolumeChain*>(self);
    *buffer = chain.buffer_.data();
    for (;;) {
        const ssize_t got = ::read(chain.fd_, chain.buffer_.data(), chain.buffer_.size());
        if (got < 0) {
            chain.readFailed_ = true;
            return ARCHIVE_FATAL;
        }
        // At a volume's end (got == 0) the loop reads again from the next volume; 0 reaches
        // libarchive only when no volume follows or it is refused.
        if (got > 0 || !chain.MoveToNextVolume()) return got;
    }
}

// Skips within the current volume only; the reader reads on into the next one.
la_int64_t TVolumeChain::Skip(struct archive*, void* self, la_int64_t request) {
    auto& chain = *static_cast<TVolumeChain*>(self);
    const off_t at = ::lseek(chain.fd_, 0, SEEK_CUR);
    struct stat info;
    if (at < 0 || ::fstat(chain.fd_, &info) != 0) return 0;
    // With request 100, size 1000 and position 950, the step is 50; the rest is left for later
    // reads.
    const la_int64_t step = std::min<la_int64_t>(request, info.st_size - at);
    // At a volume's end the step is 0, and returning 0 leaves the skipping to reads through Read.
    if (step <= 0 || ::lseek(chain.fd_, step, SEEK_CUR) < 0) return 0;
    return step;
}

} // namespace unrar
