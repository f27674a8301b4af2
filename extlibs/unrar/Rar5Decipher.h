// RAR 5 archives whose files are enciphered, made readable for a reader that
// cannot decipher: the archive is walked header by header into a private copy
// in which every file the password opens is deciphered and its header no
// longer carries the encryption record. A file the password does not open
// keeps its header in the copy but loses its data, so the copy still lists in
// full and passes over that file without decoding anything.
//
// A file's AES-256 key is PBKDF2-HMAC-SHA256 of the password over the file's
// salt; the same derivation run 16 and 32 rounds further gives the key that
// turns stored checksums into MACs and the password check value.
// Archives whose headers are enciphered as well are not read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extlibs/unrar/Rar5Headers.h"

namespace unrar {

using TRar5Key = std::array<uint8_t, 32>;

// One file header of the archive, in order (the reader's entries).
struct TRar5File {
    std::string Name;
    std::optional<TRar5Cipher> Cipher;
    bool Deciphered = false;     // readable in the current copy
    std::optional<uint32_t> Mac; // what the CRC-32 of the file's data must turn into
    std::optional<std::array<uint8_t, 32>> Blake2Mac; // and its BLAKE2sp digest
    TRar5Key HashKey{};                               // the key of those MACs
};

enum class TRar5Content { Plain, FilesEnciphered, HeadersEnciphered };

// The MAC a stored CRC-32 becomes under `hashKey`.
uint32_t Rar5CrcMac(const TRar5Key& hashKey, uint32_t crc);
// The MAC a stored BLAKE2sp digest becomes under `hashKey`: HMAC-SHA256 of it.
std::array<uint8_t, 32> Rar5Blake2Mac(const TRar5Key& hashKey,
                                      const std::array<uint8_t, 32>& digest);

class TRar5Decipher {
public:
    // The archive at `path`, whose RAR 5 marker starts at `markerAt`.
    TRar5Decipher(std::string path, uint64_t markerAt);
    ~TRar5Decipher();
    TRar5Decipher(const TRar5Decipher&) = delete;
    TRar5Decipher& operator=(const TRar5Decipher&) = delete;

    // What the archive's readable headers say about encryption.
    TRar5Content Survey() const;
    // Replaces the copy with one deciphered with `password` (empty: none);
    // kRarSuccess or the failure's result code. The copy is read from its start.
    int WriteCopy(const std::string& password);
    int CopyFd() const { return copy_; }
    const std::string& CopyPassword() const { return copyPassword_; }
    // The copy holds every header up to the end of the archive: none was damaged.
    bool CopyComplete() const { return complete_; }
    const std::vector<TRar5File>& Files() const { return files_; }
    // Whether `password` opens the file: a supported cipher whose check value,
    // when stored, agrees.
    bool Opens(const TRar5File& file, const std::string& password);

private:
    struct TKeys;
    const TKeys* Unlock(const TRar5Cipher& cipher, const std::string& password);
    int CopyBlock(int source, int copy, const TRar5Header& h, const std::string& password,
                  std::vector<TRar5File>& files);

    std::string path_;
    uint64_t markerAt_;
    int copy_ = -1;
    std::string copyPassword_;
    bool complete_ = false;
    std::vector<TRar5File> files_;
    // Derivations are slow on purpose: each salt's keys are made once per password.
    std::string keysPassword_;
    std::vector<TKeys> keys_;
};

} // namespace unrar
