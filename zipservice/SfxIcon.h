// The icon of a Windows self-extractor stub: the images of an .ico file written
// into the icon resources the stub already has, in place. The stub's resource
// section is not rebuilt, so each image must fit into one of the stub's icon
// images (its slot); the stub ships with slots large enough for 16, 32 and 48
// pixel images of 32 bits. An .ico is untrusted input: every count, size and
// offset is checked before a byte of the stub changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zipservice {

struct TIconRefusal {
    bool StubHasNoIcon = false; // else the .ico is what was refused
    std::string Reason;
};

// Puts the images of `ico` (the bytes of an .ico file) into the first icon group
// of the PE program `stub`. On a refusal the stub is left as it was.
std::optional<TIconRefusal> ReplaceStubIcon(std::vector<uint8_t>& stub,
                                            const std::vector<uint8_t>& ico);

// The first icon group of the PE program `stub` as the bytes of an .ico file;
// empty when it has none.
std::vector<uint8_t> ReadStubIcon(const std::vector<uint8_t>& stub);

} // namespace zipservice
