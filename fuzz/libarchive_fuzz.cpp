// The entry reader of the libarchive kinds (the core of their walk and their
// extractor) over arbitrary bytes. The first byte picks the kind, so every
// format set of the reader is reached even where detection would pick another;
// the rest is the archive. Every header is read and every entry's data decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/formats/vroLibArchive.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr int kKinds = vro::atRpm - vro::at7z + 1;
    const auto kind = static_cast<vro::TArcType>(vro::at7z + data[0] % kKinds);
    platform::TMemoryStream archive(data + 1, size - 1);
    vro::TLibArchiveReader reader(archive, kind, "fuzz.bin");
    vro::TLibArchiveEntry entry;
    std::vector<uint8_t> chunk(16384);
    for (int entries = 0; entries < 10000 && reader.Next(entry) == vro::TLibStep::Entry;
         ++entries) {
        while (reader.ReadData(chunk.data(), chunk.size()) > 0) {}
    }
    return 0;
}
