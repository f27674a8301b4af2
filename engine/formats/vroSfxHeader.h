// The settings header of a self-extractor, between the stub program and the
// archive. "MPV" (written and read):
//   0 "MPV"  3 option flags  4 0  5 1  6 header size (16-bit LE)
//   8 caption, default folder, command line, message: each a length byte and
//     its characters; zero bytes up to the header size, which is the text
//     lengths + 12 raised to a multiple of 4.
// "MPU" (an older stub's, read only): 3 flags, 4/5/6 lengths of caption, folder
// and command line, the three texts from 7 on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vro {

// Option flag bits.
enum : uint8_t {
    sfxAskCmdLine = 0x01,
    sfxAskFiles = 0x02,
    sfxHideOverwriteBox = 0x04,
    sfxOverwriteAlways = 0x08,
    sfxOverwriteNever = 0x10,
    sfxNoCheckSize = 0x20,
    sfxAutoRun = 0x40,
    sfxNoSuccessMessage = 0x80,
};

struct TSfxSettings {
    uint8_t Flags = 0;
    std::string Caption, DefaultDir, CommandLine, Message;
    char Variant = 'V'; // 'V' or, read back from an older stub, 'U'
    size_t HeaderSize = 0;
};

inline constexpr size_t kSfxTextLimit = 255;

// The "MPV" header; texts longer than 255 characters are the caller's to refuse.
std::vector<uint8_t> BuildSfxHeader(const TSfxSettings& settings);

// The header that starts at p, or nothing. An "MPV" header must fit in n bytes.
std::optional<TSfxSettings> ParseSfxHeader(const uint8_t* p, size_t n);

} // namespace vro
