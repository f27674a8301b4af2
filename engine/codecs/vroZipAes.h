// AES encryption of ZIP entries, the AE-1/AE-2 scheme that current archivers
// write when asked for a password (compression method 99 with extra field
// 0x9901). An entry's data is
//
//   salt (8, 12 or 16 bytes: half the key size)
//   password verifier (2 bytes)
//   the compressed data, enciphered with AES in counter mode
//   authentication code (10 bytes): HMAC-SHA1 of the enciphered data, truncated
//
// Keys: PBKDF2-HMAC-SHA1 over the password and the salt, 1000 iterations, gives
// the AES key, then the HMAC key (both of the key size), then the verifier. The
// counter is a 16-byte little-endian number starting at 1, one per block.
//
// The verifier only rejects most wrong passwords early (one in 65536 passes);
// the authentication code is what proves both password and data. AES, SHA-1
// and PBKDF2 come from nettle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/codecs/vroBlockCipher.h"

namespace vro {

// The strength byte of the extra field.
enum class TZipAesStrength : uint8_t { Aes128 = 1, Aes192 = 2, Aes256 = 3 };

inline constexpr size_t kZipAesVerifierSize = 2;
inline constexpr size_t kZipAesMacSize = 10;
inline constexpr size_t kZipAesMaxSaltSize = 16;
using TZipAesVerifier = std::array<uint8_t, kZipAesVerifierSize>;
using TZipAesMac = std::array<uint8_t, kZipAesMacSize>;

// The strength a byte names; nothing for bytes outside 1..3.
std::optional<TZipAesStrength> ZipAesStrengthOf(uint8_t value);
size_t ZipAesKeySize(TZipAesStrength strength);  // 16, 24 or 32
size_t ZipAesSaltSize(TZipAesStrength strength); // 8, 12 or 16
// The bytes an entry's data holds beyond its compressed data: salt, verifier and
// authentication code.
size_t ZipAesOverhead(TZipAesStrength strength);

class TZipAesCipher final : public TBlockCipher {
public:
    TZipAesCipher();
    ~TZipAesCipher() override;
    TZipAesCipher(const TZipAesCipher&) = delete;
    TZipAesCipher& operator=(const TZipAesCipher&) = delete;

    // Derives the keys from the password and the salt (ZipAesSaltSize bytes, the
    // caller checks) and restarts the counter and the authentication code.
    // Returns the password verifier these keys give.
    TZipAesVerifier Init(std::string_view password, TZipAesStrength strength,
                         std::span<const uint8_t> salt);
    // The authentication code covers the enciphered bytes, so Decrypt adds them
    // before deciphering and Encrypt after enciphering.
    void Decrypt(uint8_t* data, size_t n) override;
    void Encrypt(uint8_t* data, size_t n) override;
    // The code of every enciphered byte since Init.
    TZipAesMac AuthenticationCode();

private:
    void ApplyKeyStream(uint8_t* data, size_t n);

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vro
