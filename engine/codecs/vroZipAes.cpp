/*
 * Encrypts and decrypts ZIP entry data in place with AES. Init derives the AES key, the HMAC key
 * and the verifier from the password with PBKDF2, and resets the counter. Data is then XORed with
 * a counter-mode key stream, while HMAC-SHA1 is fed the enciphered form of each byte. State holds
 * the AES context, the HMAC context, the counter and a buffer of 64 blocks of key stream, so Init
 * must precede Encrypt, Decrypt and AuthenticationCode, and the stream carries on across calls of
 * any size.
 */
#include "engine/codecs/vroZipAes.h"

#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vro {

namespace {

constexpr unsigned kIterations = 1000;
constexpr size_t kBlockSize = 16;
// Key stream made per cipher call: 64 counter blocks enciphered at once.
constexpr size_t kStreamBlocks = 64;

// The Aes256 case, and any value outside the enum, falls through to AES-256.
const nettle_cipher& AesOf(TZipAesStrength strength) {
    switch (strength) {
    case TZipAesStrength::Aes128: return nettle_aes128;
    case TZipAesStrength::Aes192: return nettle_aes192;
    case TZipAesStrength::Aes256: break;
    }
    return nettle_aes256;
}

} // namespace

std::optional<TZipAesStrength> ZipAesStrengthOf(uint8_t value) {
    // Values 1 to 3 map directly to the enum members, which carry those numbers.
    if (value < 1 || value > 3) return std::nullopt;
    return static_cast<TZipAesStrength>(value);
}

size_t ZipAesKeySize(TZipAesStrength strength) {
    // 8 + 8 × strength: 1 gives 16, 2 gives 24, 3 gives 32.
    return 8 + 8 * static_cast<size_t>(strength);
}

size_t ZipAesSaltSize(TZipAesStrength strength) {
    return ZipAesKeySize(strength) / 2;
}

size_t ZipAesOverhead(TZipAesStrength strength) {
    // For AES-128: 8 salt + 2 verifier + 10 code = 20 bytes.
    return ZipAesSaltSize(strength) + kZipAesVerifierSize + kZipAesMacSize;
}

// The counter block is the number of the next block to encipher; stream holds
// the key stream of the blocks before it, used up to `used`.
struct TZipAesCipher::State {
    const nettle_cipher* aes = nullptr;
    std::vector<uint8_t> aesContext;
    hmac_sha1_ctx mac{};
    std::array<uint8_t, kBlockSize> counter{};
    std::array<uint8_t, kBlockSize * kStreamBlocks> stream{};
    size_t used = 0, filled = 0;

    // Writes 64 consecutive counter values into one buffer and enciphers them in a single call,
    // leaving the counter at the first unused value. The carry runs from byte 0 upward: FF 00 …
    // becomes 00 01 ….
    void Refill() {
        std::array<uint8_t, kBlockSize * kStreamBlocks> counters;
        for (size_t b = 0; b < kStreamBlocks; ++b) {
            std::copy(counter.begin(), counter.end(), counters.begin() + b * kBlockSize);
            for (uint8_t& byte : counter) // little-endian increment
                if (++byte != 0) break;
        }
        aes->encrypt(aesContext.data(), counters.size(), stream.data(), counters.data());
        used = 0;
        filled = stream.size();
    }

    ~State() {
        // Keys and key stream do not linger in freed memory.
        std::fill(aesContext.begin(), aesContext.end(), uint8_t{0});
        std::memset(&mac, 0, sizeof mac);
        stream.fill(0);
    }
};

TZipAesCipher::TZipAesCipher() : state_(std::make_unique<State>()) {}
TZipAesCipher::~TZipAesCipher() = default;

TZipAesVerifier TZipAesCipher::Init(std::string_view password, TZipAesStrength strength,
                                    std::span<const uint8_t> salt) {
    const size_t keySize = ZipAesKeySize(strength);
    // One PBKDF2 output holds the AES key, the HMAC key and the verifier, in that order: for
    // AES-128, 16 + 16 + 2 = 34 bytes.
    std::vector<uint8_t> keys(2 * keySize + kZipAesVerifierSize);
    pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const uint8_t*>(password.data()),
                     kIterations, salt.size(), salt.data(), keys.size(), keys.data());
    State& s = *state_;
    s.aes = &AesOf(strength);
    // The context is sized for the chosen cipher, so the same object can switch strength between
    // Init calls.
    s.aesContext.assign(s.aes->context_size, 0);
    s.aes->set_encrypt_key(s.aesContext.data(), keys.data());
    hmac_sha1_set_key(&s.mac, keySize, keys.data() + keySize);
    s.counter.fill(0);
    s.counter[0] = 1;
    // Marks the stream buffer empty, so the first Encrypt or Decrypt enciphers fresh blocks
    // starting from counter 1.
    s.used = s.filled = 0;
    TZipAesVerifier verifier;
    std::copy_n(keys.end() - kZipAesVerifierSize, kZipAesVerifierSize, verifier.begin());
    // The derived keys are wiped once the AES and HMAC contexts hold what they need.
    std::fill(keys.begin(), keys.end(), uint8_t{0});
    return verifier;
}

void TZipAesCipher::ApplyKeyStream(uint8_t* data, size_t n) {
    State& s = *state_;
    while (n > 0) {
        if (s.used == s.filled) s.Refill();
        // Takes whatever is left in the stream buffer, so one call may span several refills, and
        // successive calls continue the same stream regardless of their sizes.
        const size_t take = std::min(n, s.filled - s.used);
        for (size_t i = 0; i < take; ++i)
            data[i] ^= s.stream[s.used + i];
        s.used += take;
        data += take;
        n -= take;
    }
}

void TZipAesCipher::Decrypt(uint8_t* data, size_t n) {
    hmac_sha1_update(&state_->mac, n, data);
    ApplyKeyStream(data, n);
}

void TZipAesCipher::Encrypt(uint8_t* data, size_t n) {
    ApplyKeyStream(data, n);
    hmac_sha1_update(&state_->mac, n, data);
}

TZipAesMac TZipAesCipher::AuthenticationCode() {
    TZipAesMac mac;
    // Asking for 10 bytes keeps only the first 10 of SHA-1's 20-byte digest.
    hmac_sha1_digest(&state_->mac, mac.size(), mac.data());
    return mac;
}

} // namespace vro
