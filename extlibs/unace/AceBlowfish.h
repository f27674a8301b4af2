// ACE's entry cipher: Blowfish in CBC mode with a zero start vector, keyed with
// 160 bits made from the password by one compression round of SHA-1 over the
// password (little-endian words, the bit length in the last word, and the
// message schedule without SHA-1's rotation). Each entry starts the chain over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ace {

inline constexpr size_t kPiWordCount = 18 + 4 * 256;
extern const uint32_t kPiWords[kPiWordCount];

class TAceBlowfish {
public:
    // Longer passwords are cut to this many bytes, as ACE itself does.
    static constexpr size_t kMaxPasswordBytes = 50;
    static constexpr size_t kBlockSize = 8;

    explicit TAceBlowfish(const std::string& password);
    // Back to the start of the chain, for the next entry.
    void Restart() { chainLeft_ = chainRight_ = 0; }
    // Deciphers whole blocks in place; size is a multiple of kBlockSize.
    void Decrypt(uint8_t* data, size_t size);

private:
    uint32_t Round(uint32_t x) const;
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    std::array<uint32_t, 18> p_{};
    std::array<std::array<uint32_t, 256>, 4> s_{};
    uint32_t chainLeft_ = 0, chainRight_ = 0;
};

} // namespace ace
