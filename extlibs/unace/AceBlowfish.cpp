/*
 * Builds ACE's Blowfish state from a password and deciphers data in CBC mode. The constructor
 * derives a 160-bit key with DeriveKey and XORs it into the P-array taken from kPiWords. It fills
 * the four S-boxes from the words that follow, with three words of the first box replaced, and
 * then runs the key schedule through EncryptBlock. Decrypt uses DecryptBlock and keeps the
 * previous ciphertext block in chainLeft_ and chainRight_, so blocks must arrive in order, with
 * Restart between entries.
 */
#include "extlibs/unace/AceBlowfish.h"

#include <algorithm>
#include <bit>

namespace ace {

namespace {

// Words are read and written little-endian, both for the key block and for the cipher blocks.
uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The key: one SHA-1 compression of the padded password, with ACE's padding
// and its schedule (words are XORed without the rotation SHA-1 adds).
std::array<uint32_t, 5> DeriveKey(const std::string& password) {
    // Passwords longer than kMaxPasswordBytes are cut. For "abc", block[3] gets 0x80, every later
    // byte stays zero and w[15] holds the bit length 24.
    const size_t length = std::min(password.size(), TAceBlowfish::kMaxPasswordBytes);
    static_assert(TAceBlowfish::kMaxPasswordBytes <= 59, "the block holds the password and 0x80");
    uint8_t block[60] = {};
    std::copy_n(password.begin(), length, block);
    block[length] = 0x80;
    std::array<uint32_t, 80> w{};
    for (int i = 0; i < 15; ++i)
        w[i] = LoadLE32(block + 4 * i);
    w[15] = static_cast<uint32_t>(length << 3);
    for (int i = 16; i < 80; ++i)
        w[i] = w[i - 16] ^ w[i - 14] ^ w[i - 8] ^ w[i - 3];

    // These are SHA-1's start values, and they are added back into the result after the rounds.
    const std::array<uint32_t, 5> start = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                           0xC3D2E1F0};
    uint32_t a = start[0], b = start[1], c = start[2], d = start[3], e = start[4];
    // Eighty standard SHA-1 rounds run in four groups of twenty, each group with its own function
    // and constant.
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = std::rotl(a, 5) + f + e + w[i] + k;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    }
    return {a + start[0], b + start[1], c + start[2], d + start[3], e + start[4]};
}

// ACE's first box is not quite pi's: three of its words differ. They are set
// over the generated digits.
struct TBoxChange {
    size_t index;
    uint32_t value;
};
constexpr TBoxChange kFirstBoxChanges[] = {{48, 0x2DA9C55D}, {51, 0x9B87901E}, {139, 0x412C7279}};

} // namespace

TAceBlowfish::TAceBlowfish(const std::string& password) {
    const std::array<uint32_t, 5> key = DeriveKey(password);
    // The 18 P words cycle through the 5 key words, so p_[5] takes key[0] again.
    for (size_t i = 0; i < p_.size(); ++i)
        p_[i] = kPiWords[i] ^ key[i % key.size()];
    // The S-boxes come from the 1024 words after the P-array, 256 words per box.
    for (size_t box = 0; box < 4; ++box)
        std::copy_n(kPiWords + p_.size() + 256 * box, 256, s_[box].begin());
    for (const TBoxChange& change : kFirstBoxChanges)
        s_[0][change.index] = change.value;
    // The usual Blowfish key schedule: the state encrypts itself in place.
    uint32_t left = 0, right = 0;
    // Starting from a zero block, each encryption's output replaces the next pair: 9 pairs for the
    // P-array, then 512 pairs for the S-boxes. The chain runs on throughout, so each new word
    // depends on every word set before it.
    for (size_t i = 0; i < p_.size(); i += 2) {
        EncryptBlock(left, right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (auto& box : s_)
        for (size_t i = 0; i < box.size(); i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
}

// Blowfish's F function: the four bytes of x, high byte first, index the four boxes.
uint32_t TAceBlowfish::Round(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void TAceBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // Two rounds per pass, 16 in all, use p_[0] to p_[15]. The last two words whiten the output,
    // and the crossed assignment undoes the final swap.
    for (int i = 0; i < 16; i += 2) {
        l ^= p_[i];
        r ^= Round(l) ^ p_[i + 1];
        l ^= Round(r);
    }
    left = r ^ p_[17];
    right = l ^ p_[16];
}

void TAceBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // Runs the same rounds with the P words in reverse order, from p_[17] down to p_[0].
    for (int i = 16; i > 0; i -= 2) {
        l ^= p_[i + 1];
        r ^= Round(l) ^ p_[i];
        l ^= Round(r);
    }
    left = r ^ p_[0];
    right = l ^ p_[1];
}

void TAceBlowfish::Decrypt(uint8_t* data, size_t size) {
    // Only whole 8-byte blocks are handled. Each plaintext block is the deciphered block XORed
    // with the previous ciphertext (zero after Restart), and the ciphertext is saved before the
    // data is overwritten.
    for (size_t at = 0; at + kBlockSize <= size; at += kBlockSize) {
        const uint32_t cipherLeft = LoadLE32(data + at), cipherRight = LoadLE32(data + at + 4);
        uint32_t left = cipherLeft, right = cipherRight;
        DecryptBlock(left, right);
        StoreLE32(data + at, left ^ chainLeft_);
        StoreLE32(data + at + 4, right ^ chainRight_);
        chainLeft_ = cipherLeft;
        chainRight_ = cipherRight;
    }
}

} // namespace ace
