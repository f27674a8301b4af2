/*
 * Checks a password against an entry's 12-byte encryption header, or makes a new header. Both
 * paths restart the caller's TZipCipher, so afterwards it has consumed exactly the 12 header bytes
 * and continues straight into the entry's data.
 */
#include "engine/codecs/vroZipPassword.h"

#include "engine/codecs/vroSecureRandom.h"

namespace vro {

namespace {

constexpr uint16_t kSizesAfterDataFlag = 0x0008;

} // namespace

bool ZipPasswordMatches(TZipCipher& cipher, const TZipEncryptionHeader& header, uint16_t flags,
                        const std::string& password, uint32_t dosDateTime, uint32_t crc) {
    // An empty password is refused at once, without restarting or touching the cipher.
    if (password.empty()) return false;
    TZipEncryptionHeader plain = header;
    cipher.Init(password);
    cipher.Decrypt(plain.data(), plain.size());
    // With flag bit 3 set, the check byte is bits 8 to 15 of the DOS date-time; otherwise it is
    // bits 24 to 31 of the CRC.
    const uint8_t check = (flags & kSizesAfterDataFlag) ? static_cast<uint8_t>(dosDateTime >> 8)
                                                        : static_cast<uint8_t>(crc >> 24);
    // Only one byte is compared, so a wrong password can still pass; decryption then goes on with
    // the cipher in a wrong state.
    return plain[kZipEncryptionHeaderSize - 1] == check;
}

TZipEncryptionHeader MakeZipEncryptionHeader(TZipCipher& cipher, const std::string& password,
                                             uint32_t crc) {
    TZipEncryptionHeader header;
    // Fresh random bytes for every header: a repeated header lets known-plaintext
    // attacks reuse work across entries.
    FillSecureRandom(header.data(), 10);
    // ZipPasswordMatches compares only the last byte against the CRC; byte 10 carries the CRC's
    // bits 16 to 23.
    header[10] = static_cast<uint8_t>(crc >> 16);
    header[11] = static_cast<uint8_t>(crc >> 24);
    cipher.Init(password);
    cipher.Encrypt(header.data(), header.size());
    return header;
}

} // namespace vro
