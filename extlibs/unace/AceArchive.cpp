/*
 * Reads an ACE archive volume by volume. Open finds the first volume's main header; ReadHeader
 * then walks headers from position_ and keeps a file entry in entry_ until ProcessFile extracts,
 * tests or skips it. An entry split across volumes is followed through a TEntryRun, which NextPart
 * refills from the first header of each next volume. ReadPacked feeds the decoder from that run,
 * decrypting if the entry is encrypted, and the sink checks the CRC and hands the bytes on.
 * ReadHeader must come before ProcessFile, and a ReadHeader with an entry still pending skips that
 * entry first.
 */
#include "extlibs/unace/AceArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "extlibs/unace/AceBlowfish.h"
#include "extlibs/unace/AceCrc.h"

namespace ace {

using namespace aceapi;

namespace {

constexpr uint32_t kAttrDirectory = 0x10;

bool FileExists(const std::string& name) {
    struct stat st {};
    // Only a regular file counts; a directory of that name gives false.
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void CopyName(char (&to)[kAceNameSize], const std::string& from) {
    // A name longer than the array is cut short, so the terminator always fits.
    const size_t n = std::min(from.size(), size_t{kAceNameSize - 1});
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

} // namespace

// The parts of the entry being read: where the packed bytes of the current part
// are, and how the reading ended.
struct TAceArchive::TEntryRun {
    // at is the offset of the next packed byte in the current volume; left is how many bytes of
    // this part are still unread.
    uint64_t at = 0, left = 0;
    // These are the current part's flags; kFileFlagContinuedInNext decides whether reading goes on
    // in the next volume.
    uint16_t flags = 0;
    uint32_t crc = 0; // the last part's: the whole entry's
    // Holds the first failure met; once it is set, ReadPacked and SkipParts stop.
    int32_t failure = kAceOk;
};

bool TAceArchive::OpenVolume(const std::string& name) {
    file_ = std::fopen(name.c_str(), "rb");
    // If fseeko fails, file_ stays open, and CloseVolume or the destructor closes it.
    if (!file_) return false;
    volumeName_ = name;
    if (fseeko(file_, 0, SEEK_END) != 0) return false;
    // A negative ftello result counts as an empty volume.
    volumeSize_ = static_cast<uint64_t>(std::max<off_t>(ftello(file_), 0));
    return true;
}

void TAceArchive::CloseVolume() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int32_t TAceArchive::Open(const std::string& name) {
    // Checking first reports a missing or non-regular file as not found rather than as an open
    // error.
    if (!FileExists(name)) return kAceFileNotFound;
    if (!OpenVolume(name)) return kAceOpenError;
    TAceHeader main;
    if (!FindMainHeader(file_, volumeSize_, main)) return kAceBadArchive;
    mainFlags_ = main.Flags;
    position_ = main.Next;
    return kAceOk;
}

// x.ace is followed by x.c00, x.c01, ... (the letter's case kept).
std::string TAceArchive::NextVolumeName() const {
    const size_t slash = volumeName_.rfind('/');
    const size_t dot = volumeName_.rfind('.');
    // A dot in a directory name is not treated as an extension.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasExtension ? volumeName_.substr(0, dot) : volumeName_;
    const std::string extension = hasExtension ? volumeName_.substr(dot + 1) : std::string();
    int number = 0;
    // The letter follows the case of the extension's first letter, so "set.ACE" leads to "set.C00"
    // and no extension leads to lowercase.
    bool upper = !extension.empty() && std::isupper(static_cast<unsigned char>(extension[0]));
    // Only "c" followed by two or three digits continues the count: "set.c03" gives 3 + 1, so
    // "set.c04"; any other extension starts at 00.
    if (extension.size() >= 3 && std::tolower(static_cast<unsigned char>(extension[0])) == 'c' &&
        std::all_of(extension.begin() + 1, extension.end(), ::isdigit) && extension.size() <= 4)
        number = std::stoi(extension.substr(1)) + 1;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    const std::string name = base + "." + (upper ? "C" : "c") + digits;
    const std::string other = base + "." + (upper ? "c" : "C") + digits;
    // The other case is used only when it exists and the same-case name does not; otherwise the
    // same-case name is returned even if it is absent.
    return !FileExists(name) && FileExists(other) ? other : name;
}

int32_t TAceArchive::NextVolume(bool mustExist) {
    std::string name = NextVolumeName();
    const bool exists = FileExists(name);
    if (!exists && !mustExist) return kAceEndOfArchive;
    if (volumeProc_) {
        char offered[kAceNameSize];
        CopyName(offered, name);
        // The callback is told when the file exists and asked when it does not. It may write
        // another name into offered, which is terminated again below; a false return aborts.
        if (!volumeProc_(offered, exists ? kAceVolumeNotify : kAceVolumeAsk)) return kAceAborted;
        offered[kAceNameSize - 1] = '\0';
        name = offered;
    }
    // Checked again because the callback may have changed the name.
    if (!FileExists(name)) return kAceFileNotFound;
    CloseVolume();
    TAceHeader main;
    if (!OpenVolume(name)) return kAceOpenError;
    if (!FindMainHeader(file_, volumeSize_, main)) return kAceBadArchive;
    // mainFlags_ stays as read from the first volume.
    position_ = main.Next;
    return kAceOk;
}

int32_t TAceArchive::ReadHeader(TAceHeaderData& out) {
    if (!file_) return kAceBadArchive;
    // Skipping the pending entry moves position_ past all its parts; in a solid archive this also
    // decodes the entry.
    if (entry_) ProcessFile(kAceSkip, nullptr);
    for (;;) {
        TAceHeader h;
        switch (ReadAceHeader(file_, volumeSize_, position_, h)) {
        case THeaderRead::End: {
            // A single volume ends here. In a set, a missing next volume makes NextVolume return
            // kAceEndOfArchive.
            if (!(mainFlags_ & kMainFlagMultiVolume)) return kAceEndOfArchive;
            const int32_t moved = NextVolume(false);
            if (moved != kAceOk) return moved;
            continue;
        }
        case THeaderRead::Truncated: return kAceReadError;
        case THeaderRead::Damaged: return kAceBadArchive;
        case THeaderRead::Ok: break;
        }
        // position_ moves on before the filter, so headers that are passed over are not read
        // again.
        position_ = h.Next;
        // Parts of an entry that began in a volume not read here are passed over.
        if ((h.Type != kHeaderFile32 && h.Type != kHeaderFile64) ||
            (h.Flags & kFileFlagContinuedFromPrevious))
            continue;
        out = TAceHeaderData{};
        CopyName(out.ArcName, volumeName_);
        CopyName(out.FileName, h.Name);
        out.Flags = h.Flags;
        // Sizes are cut to 32 bits, so an entry of 4 GiB or more wraps.
        out.PackSize = static_cast<uint32_t>(h.Packed);
        out.UnpSize = static_cast<uint32_t>(h.Unpacked);
        out.FileCRC = h.Crc;
        out.FileTime = h.DosTime;
        out.FileAttr = h.Attributes;
        out.Method = h.Method;
        out.Quality = h.Quality;
        entry_ = std::move(h);
        return kAceOk;
    }
}

// The next part of the entry is the first header of the next volume.
void TAceArchive::NextPart(TEntryRun& run) {
    // The entry goes on, so a missing volume is asked for rather than ending the set.
    const int32_t moved = NextVolume(true);
    TAceHeader h;
    if (moved != kAceOk) {
        run.failure = moved;
    } else if (ReadAceHeader(file_, volumeSize_, position_, h) != THeaderRead::Ok ||
               !(h.Flags & kFileFlagContinuedFromPrevious)) {
        run.failure = kAceBadArchive;
    } else {
        // The run takes the new part. Its CRC replaces the old one, so the last part's CRC is the
        // one Decode compares.
        run = TEntryRun{h.DataStart, h.Packed, h.Flags, h.Crc, kAceOk};
        position_ = h.Next;
    }
}

size_t TAceArchive::ReadPacked(TEntryRun& run, uint8_t* buffer, size_t capacity) {
    size_t done = 0;
    while (done < capacity && run.failure == kAceOk) {
        if (run.left == 0) {
            // With no part left, the entry has ended; the count falls short, and is 0 at the very
            // end.
            if (!(run.flags & kFileFlagContinuedInNext)) break;
            NextPart(run);
            continue;
        }
        // For example, 65536 bytes of room with 1000 left reads 1000, and the next pass moves to
        // the next part.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity - done, run.left));
        // The position is set on every read because reading headers on file_ moves it.
        if (fseeko(file_, static_cast<off_t>(run.at), SEEK_SET) != 0 ||
            std::fread(buffer + done, 1, n, file_) != n) {
            run.failure = kAceReadError;
            break;
        }
        run.at += n;
        run.left -= n;
        done += n;
    }
    return done;
}

void TAceArchive::SkipParts(TEntryRun& run) {
    while (run.failure == kAceOk && (run.flags & kFileFlagContinuedInNext))
        NextPart(run);
}

int32_t TAceArchive::Decode(const TAceHeader& h, TEntryRun& run, int32_t operation,
                            std::FILE* output) {
    std::optional<TAceBlowfish> cipher;
    if (run.flags & kFileFlagEncrypted) cipher.emplace(password_);
    const TByteSource source = [&](uint8_t* buffer, size_t capacity) {
        if (!cipher) return ReadPacked(run, buffer, capacity);
        // With 8-byte blocks, room for 100 bytes asks for 96, and a trailing partial block read is
        // dropped, so only whole blocks are decrypted.
        capacity -= capacity % TAceBlowfish::kBlockSize;
        size_t got = ReadPacked(run, buffer, capacity);
        got -= got % TAceBlowfish::kBlockSize;
        cipher->Decrypt(buffer, got);
        return got;
    };
    // The CRC covers every decoded byte, skips included.
    uint32_t crc = kAceCrcStart;
    int32_t stopReason = kAceOk;
    const TByteSink sink = [&](const uint8_t* data, size_t size) {
        crc = AceCrc32(crc, data, size);
        // A skip decodes only to keep a solid archive's window; its bytes reach neither the host
        // nor a file.
        if (operation == kAceSkip) return true;
        if (dataProc_ && !dataProc_(const_cast<uint8_t*>(data), static_cast<int32_t>(size)))
            stopReason = kAceAborted;
        else if (output && std::fwrite(data, 1, size, output) != size)
            stopReason = errno == ENOSPC ? kAceDiskFull : kAceWriteError;
        return stopReason == kAceOk;
    };
    const TDecodeResult result = decoder_->Decode(h.Method, h.Unpacked, source, sink);
    // Stopped means the sink refused, so the reason it recorded is returned.
    if (result == TDecodeResult::Stopped) return stopReason;
    // A failure to read or reach a part takes precedence over the CRC result.
    if (run.failure != kAceOk) return run.failure;
    const bool good = result == TDecodeResult::Done && crc == run.crc;
    if (good) return kAceOk;
    // A mismatch on an encrypted entry is reported as a wrong password.
    return cipher ? kAceBadPassword : kAceCrcError;
}

int32_t TAceArchive::ProcessEntry(const TAceHeader& h, TEntryRun& run, int32_t operation,
                                  const char* destName) {
    // A solid archive's window needs every entry decoded, even one passed over.
    const bool solid = mainFlags_ & kMainFlagSolid;
    // Directories have no data to decode. A skip outside a solid archive decodes nothing, and
    // ProcessFile still moves past the entry's parts.
    if ((h.Attributes & kAttrDirectory) || (operation == kAceSkip && !solid)) return kAceOk;
    if (!TAceDecoder::Supports(h.Method)) return kAceUnsupported;
    // Test and extract of an encrypted entry need a password; a solid skip goes on, since it only
    // keeps the window.
    if ((h.Flags & kFileFlagEncrypted) && password_.empty() && operation != kAceSkip)
        return kAceBadPassword;
    if (operation != kAceExtract) return Decode(h, run, operation, nullptr);
    // The destination is created or truncated before decoding starts.
    std::FILE* output = std::fopen(destName, "wb");
    if (!output) return kAceOpenError;
    int32_t result = Decode(h, run, operation, output);
    // A close failure counts only when decoding succeeded.
    if (std::fclose(output) != 0 && result == kAceOk) result = kAceWriteError;
    // A file that did not decode is not left behind as if extracted.
    if (result != kAceOk) std::remove(destName);
    return result;
}

int32_t TAceArchive::ProcessFile(int32_t operation, const char* destName) {
    if (!entry_) return kAceBadArchive;
    // entry_ is cleared first, so a second ProcessFile returns kAceBadArchive and ReadHeader does
    // not skip the entry again.
    const TAceHeader h = std::move(*entry_);
    entry_.reset();
    TEntryRun run{h.DataStart, h.Packed, h.Flags, h.Crc, kAceOk};
    const int32_t result = ProcessEntry(h, run, operation, destName);
    // Past the parts not read, so the walk goes on after the entry.
    if (run.failure == kAceOk) {
        // position_ is already past this part's header, so zeroing left leaves SkipParts to follow
        // only the further parts marked kFileFlagContinuedInNext.
        run.left = 0;
        SkipParts(run);
    }
    // The decode result takes precedence; otherwise a failure met while passing the remaining
    // parts is returned.
    return result != kAceOk ? result : run.failure;
}

} // namespace ace
