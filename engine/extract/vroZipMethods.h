// The decoder of the ZIP compression methods, owned by each extractor whose
// entries use them (ZIP, BH): the password handshake that unlocks an enciphered
// entry (traditional cipher or AES) and installs its cipher for the run, and the
// method dispatcher that decodes the entry's packed data into the entry's output
// and, for AES, checks the authentication code behind it.
//
// State: the ciphers' keys for the entry being decoded, what UnlockEntry learnt
// of it (its AES field, the bytes its cipher adds around the data), and one
// inflater that serves every deflated entry of the run (archives of many small
// files would otherwise spend their time setting decoders up).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/codecs/vroZipAes.h"
#include "engine/codecs/vroZipCrypt.h"
#include "engine/component/vroUnBase.h"
#include "engine/formats/vroZipExtra.h"

namespace vro {

class TInflater;

class TZipMethodDecoder {
public:
    explicit TZipMethodDecoder(TUnBase& run);
    ~TZipMethodDecoder();
    TZipMethodDecoder(const TZipMethodDecoder&) = delete;
    TZipMethodDecoder& operator=(const TZipMethodDecoder&) = delete;

    // Unlocks the entry whose data is next in the archive file: a plain entry is
    // ready at once; an enciphered one goes through the password handshake and
    // has its cipher installed when it succeeds. An AES entry (method 99) needs
    // its AES field among extra (the local header's). False when the entry is
    // skipped (its end has been reported); throws ERunEnded when the failed
    // password ends the run.
    bool UnlockEntry(const TSelectedEntry& entry, uint32_t dosDateTime, const std::string& name,
                     std::span<const uint8_t> extra = {});

    // Decodes the unlocked entry into the run's output with a fresh CRC-32:
    // stored, shrunk, reduced, imploded or deflated. False when decoding failed
    // (the error was reported) or an AES entry's authentication code does not
    // match its data (a damaged entry, as a failed CRC is); throws only to end
    // the run.
    bool Decode(const TSelectedEntry& entry);
    // Whether the decoded data has the header's CRC-32. AE-2 entries keep none
    // (their authentication code stands for it) and pass.
    bool CrcMatches(uint32_t crc) const;

private:
    enum class TPasswordOutcome { Ready, SkipEntry, EndRun };
    TPasswordOutcome TraditionalHandshake(const TSelectedEntry& entry, uint32_t dosDateTime);
    TPasswordOutcome AesHandshake();
    // The component's password, then each candidate, then the host, each tried
    // with matches.
    TPasswordOutcome PasswordHandshake(const std::function<bool(const std::string&)>& matches);
    // Reads what the decoder left of the AES entry's data through input, then
    // compares the authentication code that follows it.
    bool AuthenticationCodeMatches(const TCodecInput& input);

    TUnBase& run_;
    TZipCipher zipCipher_;
    TZipAesCipher aesCipher_;
    std::optional<TZipAesExtra> aes_;     // the unlocked entry's AES field
    int64_t cipherOverhead_ = 0;          // the bytes its cipher adds to its data
    std::unique_ptr<TInflater> inflater_; // made on the first deflated entry
};

} // namespace vro
