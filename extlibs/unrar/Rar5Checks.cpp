#include "extlibs/unrar/Rar5Checks.h"

#include <zlib.h>

#include <algorithm>

#include "engine/base/vroBytes.h"
#include "extlibs/unrar/Rar5Headers.h"

namespace unrar {

using namespace rar5;

namespace {

// Takes a file header's statements; a part before the last states only that
// more of the file follows.
void TakeHeader(const TRar5Header& h, TRar5Check& check) {
    check.Blake2Stored = check.Blake2Stored || h.Blake2;
    check.Complete = !(h.Flags & kSplitAfter);
    if (!check.Complete) return;
    if (!(h.FileFlags & kFileUnknownSize)) check.Size = h.UnpackedSize;
    if (h.CrcAt) check.Crc = vro::GetLE32(h.Bytes.data() + h.CrcAt);
    check.Blake2 = h.Blake2;
}

} // namespace

bool TRar5Checks::AddVolume(int fd, uint64_t markerAt) {
    uint8_t marker[sizeof kMarker];
    if (!ReadAt(fd, marker, sizeof marker, markerAt) ||
        !std::equal(marker, marker + sizeof marker, kMarker))
        return false;
    const TRar5WalkEnd end =
        WalkRar5Headers(fd, markerAt + sizeof kMarker, [&](const TRar5Header& h) {
            if (h.Type != kFileType) return true;
            // A continued part belongs to the file the volume before ended with.
            const bool continues = (h.Flags & kSplitBefore) && !files_.empty() &&
                                   !files_.back().Complete && files_.back().Name == h.Name;
            if (!continues) files_.push_back({h.Name, {}, {}, {}, false, false});
            TakeHeader(h, files_.back());
            return true;
        });
    return end == TRar5WalkEnd::EndOfArchive;
}

const TRar5Check* TRar5Checks::File(size_t index) const {
    return index < files_.size() ? &files_[index] : nullptr;
}

TRar5DataSum::TRar5DataSum(bool blake2) {
    if (blake2) blake2_.emplace();
}

void TRar5DataSum::Add(const uint8_t* data, size_t size) {
    // The reader hands out empty blocks, possibly without an address; zlib
    // takes a null address for a request to start again.
    if (size == 0) return;
    size_ += size;
    crc_ = static_cast<uint32_t>(crc32_z(crc_, data, size));
    if (blake2_) blake2_->Update(data, size);
}

std::optional<vro::TBlake2Digest> TRar5DataSum::Blake2() {
    if (blake2_ && !digest_) digest_ = blake2_->Final();
    return digest_;
}

bool TRar5DataSum::Matches(const TRar5Check& check) {
    if (!check.Complete) return false;
    if (check.Size && *check.Size != size_) return false;
    if (check.Crc && *check.Crc != crc_) return false;
    return !check.Blake2 || Blake2() == check.Blake2;
}

} // namespace unrar
