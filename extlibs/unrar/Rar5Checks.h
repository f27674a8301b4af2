// What each file of a RAR 5 archive must come to when it is read: the size,
// CRC-32 and BLAKE2sp digest its headers state. libarchive checks neither for
// stored files, so this library checks every file's delivered data itself: a
// wrong or short file fails however the reader came to deliver it.
//
// A file split over volumes has a header in each; the parts before the last
// carry checksums of their packed bytes, and only the last part's header
// holds those of the whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/codecs/vroBlake2sp.h"

namespace unrar {

struct TRar5Check {
    std::string Name;
    std::optional<uint64_t> Size; // none: the archiver did not know it
    std::optional<uint32_t> Crc;
    std::optional<vro::TBlake2Digest> Blake2;
    bool Blake2Stored = false; // the first part shows a BLAKE2sp digest is to come
    bool Complete = false;     // the file's last part has been read
};

// The files of an archive or volume set in order, added volume by volume.
class TRar5Checks {
public:
    // Adds the files of the volume open as `fd`, whose marker starts at
    // `markerAt`; false when its headers are damaged or cannot be read.
    bool AddVolume(int fd, uint64_t markerAt);
    // The index-th file; null when the headers read so far do not reach it.
    const TRar5Check* File(size_t index) const;

private:
    std::vector<TRar5Check> files_;
};

// A file's delivered data, summed as it passes.
class TRar5DataSum {
public:
    // BLAKE2sp is worked out only for a file that stores that digest.
    explicit TRar5DataSum(bool blake2);
    void Add(const uint8_t* data, size_t size);
    uint32_t Crc() const { return crc_; }
    // The digest of everything added (none when not asked for); nothing may
    // be added after it.
    std::optional<vro::TBlake2Digest> Blake2();
    // Whether the data came to everything `check` states.
    bool Matches(const TRar5Check& check);

private:
    uint64_t size_ = 0;
    uint32_t crc_ = 0;
    std::optional<vro::TBlake2sp> blake2_;
    std::optional<vro::TBlake2Digest> digest_;
};

} // namespace unrar
