// The ACE library over arbitrary bytes. An even first byte: the rest is an
// archive, opened as the library opens a file and every entry tested (password
// "1234", so enciphered entries decode too). An odd first byte: the second picks
// what the rest feeds, by its value modulo 5: the decoder for stored, ACE 1.0
// LZ77 or ACE 2.0 blocked data (declared to unpack to 256 KiB), or the sound or
// picture model directly, which mutations of a blocked stream reach only rarely.
// Beyond the sanitizers, the target checks that nothing hands out an empty piece
// or more than was asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extlibs/unace/AceArchive.h"
#include "extlibs/unace/AceDecoder.h"
#include "fuzz/ScratchFile.h"

namespace {

constexpr uint64_t kDeclaredSize = 1 << 18;

void FuzzArchive(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::WriteScratchFile("ace_fuzz", data, size);
    if (path.empty()) return;
    ace::TAceArchive archive(nullptr, nullptr);
    if (archive.Open(path) != aceapi::kAceOk) return;
    archive.SetPassword("1234");
    TAceHeaderData header;
    while (archive.ReadHeader(header) == aceapi::kAceOk)
        archive.ProcessFile(aceapi::kAceTest, nullptr);
}

// A model on its own: up to the declared size, in pieces, until it fails or
// switches mode.
template <typename Model> void FuzzModel(Model& model, ace::TAceBitReader& bits) {
    std::vector<uint8_t> buffer(4096);
    for (uint64_t produced = 0; produced < kDeclaredSize;) {
        std::optional<ace::TAceMode> next;
        const int64_t got = model.Produce(bits, buffer.data(), buffer.size(), next);
        if (got > static_cast<int64_t>(buffer.size())) std::abort();
        if (got <= 0 || next) return;
        produced += static_cast<uint64_t>(got);
    }
}

void FuzzDecoder(uint8_t selector, const uint8_t* data, size_t size) {
    size_t next = 0;
    const ace::TByteSource input = [&](uint8_t* buffer, size_t capacity) {
        const size_t n = capacity < size - next ? capacity : size - next;
        std::memcpy(buffer, data + next, n);
        next += n;
        return n;
    };
    uint64_t produced = 0;
    const ace::TByteSink output = [&](const uint8_t*, size_t piece) {
        produced += piece;
        if (piece == 0 || produced > kDeclaredSize) std::abort();
        return true;
    };
    ace::TAceBitReader bits(input);
    switch (selector % 5) {
    case 3: {
        ace::TAceSound sound;
        sound.Start(static_cast<uint8_t>(ace::kModeSound8 + selector / 5 % 4));
        FuzzModel(sound, bits);
        break;
    }
    case 4: {
        ace::TAcePicture picture;
        if (picture.Start(bits)) FuzzModel(picture, bits);
        break;
    }
    default: {
        ace::TAceDecoder decoder;
        decoder.Decode(static_cast<uint8_t>(selector % 5), kDeclaredSize, input, output);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    if ((data[0] & 1) == 0)
        FuzzArchive(data + 1, size - 1);
    else
        FuzzDecoder(data[1], data + 2, size - 2);
    return 0;
}
