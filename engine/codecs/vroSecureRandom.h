// Random bytes for cipher headers and salts, from the system's secure source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vro {

// Fills data with bytes from getrandom, falling back on std::random_device
// where the system call fails.
void FillSecureRandom(uint8_t* data, size_t n);

} // namespace vro
