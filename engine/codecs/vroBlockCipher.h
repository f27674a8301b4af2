// What the block input and output of a run call to decipher or encipher an
// entry's bytes. A run installs the cipher its format uses (the traditional ZIP
// cipher, ARJ garbling, AES for ZIP) once, instead of the block calls asking
// which archive type they serve on every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vro {

class TBlockCipher {
public:
    virtual ~TBlockCipher() = default;
    // Both work in place and carry their state on from one call to the next, so
    // a stream may be handed over in pieces of any size.
    virtual void Decrypt(uint8_t* data, size_t n) = 0;
    virtual void Encrypt(uint8_t* data, size_t n) = 0;
};

// ARJ garbling: each byte XORed with the key, one key character per byte, the
// cycle running on across calls. An empty key leaves the bytes as they are.
class TArjGarble final : public TBlockCipher {
public:
    // Sets the key and starts its cycle at its first character.
    void SetKey(std::string key) {
        key_ = std::move(key);
        index_ = 0;
    }
    void Decrypt(uint8_t* data, size_t n) override {
        if (key_.empty()) return;
        for (size_t i = 0; i < n; ++i) {
            data[i] ^= static_cast<uint8_t>(key_[index_]);
            index_ = (index_ + 1) % key_.size();
        }
    }
    void Encrypt(uint8_t* data, size_t n) override { Decrypt(data, n); }

private:
    std::string key_;
    size_t index_ = 0;
};

} // namespace vro
