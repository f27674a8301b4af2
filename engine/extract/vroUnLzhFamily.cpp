#include "engine/extract/vroUnLzhFamily.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/codecs/vroLzh.h"

namespace vro {

bool TUnLzhFamily::ReadArchiveAt(int64_t pos, void* buffer, int64_t count) {
    if (pos < 0 || count < 0 || pos + count > ArchiveSize) return false;
    if (ArcFile.Seek(pos, platform::SeekOrigin::Begin) != pos) return false;
    return count == 0 || ArcFile.Read(buffer, count) == count;
}

void TUnLzhFamily::DecodeLzhEntry(TLzhMethod method, bool decrypt, TCrcKind crc,
                                  int64_t unpackedSize, platform::TStream* target) {
    platform::TStream* out = target ? target : &Output();
    const TCodecInput input = EntryInput(decrypt, EntryRemaining);
    // A short write raises inside the sink; it is kept and raised again once the
    // decoder has unwound, so the decoders never see an exception.
    std::optional<EVroError> writeError;
    const TCodecOutput output = [&](const uint8_t* data, size_t size) {
        try {
            WriteBlock(out, nullptr, true, static_cast<int64_t>(size), crc, false,
                       const_cast<uint8_t*>(data));
            return true;
        } catch (const EVroError& e) {
            writeError = e;
            return false;
        }
    };
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(0, unpackedSize));
    const TLzhResult r = DecodeLzhMethod(method, input, output, size);
    if (writeError) throw *writeError;
    RaiseIfLzhFailed(r);
}

} // namespace vro
