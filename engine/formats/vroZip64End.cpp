#include "engine/formats/vroZip64End.h"

#include <algorithm>
#include <vector>

#include "engine/base/vroBytes.h"
#include "engine/formats/vroZipHeaders.h"
#include "platform/Stream.h"

namespace vro {

namespace {

// How far before the locator a record with an extension is looked for.
constexpr int64_t kLongestExtension = 65536;

TZip64EndRecord ParseZip64End(const uint8_t* p, int64_t position, int64_t size) {
    TZip64EndRecord r;
    r.Position = position, r.Size = size;
    r.ThisDisk = GetLE32(p + 16), r.CentralDisk = GetLE32(p + 20);
    r.EntriesHere = GetLE64(p + 24), r.TotalEntries = GetLE64(p + 32);
    r.CentralSize = GetLE64(p + 40), r.CentralOffset = GetLE64(p + 48);
    return r;
}

} // namespace

std::optional<TZip64EndRecord> FindZip64EndRecord(platform::TStream& f, int64_t endRecordPos) {
    const int64_t locatorPos = endRecordPos - kZip64LocatorSize;
    uint8_t locator[kZip64LocatorSize];
    if (locatorPos < kZip64EndSize || !f.ReadAt(locatorPos, locator, sizeof locator) ||
        GetLE32(locator) != kZip64LocatorSig)
        return std::nullopt;
    // The record without extension ends at the locator in nearly every archive;
    // one with an extension is found by the size field that ends it there.
    const int64_t window = std::min(locatorPos, kZip64EndSize + kLongestExtension);
    std::vector<uint8_t> bytes(static_cast<size_t>(window));
    if (!f.ReadAt(locatorPos - window, bytes.data(), window)) return std::nullopt;
    for (int64_t at = window - kZip64EndSize; at >= 0; --at) {
        const uint8_t* p = &bytes[static_cast<size_t>(at)];
        if (GetLE32(p) != kZip64EndSig) continue;
        const int64_t size = window - at;
        if (GetLE64(p + 4) != static_cast<uint64_t>(size - 12)) continue;
        return ParseZip64End(p, locatorPos - size, size);
    }
    return std::nullopt;
}

} // namespace vro
