// How the header readers reach an archive: count bytes at an absolute position,
// false when they are not all there. The catalogue walk passes its read-ahead, an
// extractor or writer its archive file, so that all of them read a header through
// the same code.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>

namespace vro {

using TReadAt = std::function<bool(int64_t pos, void* buffer, int64_t count)>;

// Reads through anything with a ReadAt of the same shape: a stream (moving its
// position), a read-ahead buffer, the catalogue. The source must outlive the reader.
template <class TSource> TReadAt ReadAtOf(TSource& source) {
    return [&source](int64_t pos, void* buffer, int64_t count) {
        return source.ReadAt(pos, buffer, count);
    };
}

// Reads from bytes already in memory (a header kept by a writer); the bytes must
// outlive the reader.
inline TReadAt ReadAtBytes(std::span<const uint8_t> bytes) {
    return [bytes](int64_t pos, void* buffer, int64_t count) {
        if (pos < 0 || count < 0 || static_cast<uint64_t>(pos + count) > bytes.size()) return false;
        if (count > 0) std::memcpy(buffer, bytes.data() + pos, static_cast<size_t>(count));
        return true;
    };
}

} // namespace vro
