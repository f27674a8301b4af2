// The decoder of the ZIP compression methods, owned by each extractor whose
// entries use them (ZIP, BH): the password handshake that unlocks an enciphered
// entry and installs its cipher for the run, and the method dispatcher that
// decodes the entry's packed data into the entry's output.
//
// State: the traditional cipher's keys for the entry being decoded, and one
// inflater that serves every deflated entry of the run (archives of many small
// files would otherwise spend their time setting decoders up).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/codecs/vroZipCrypt.h"
#include "engine/component/vroUnBase.h"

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
    // has its cipher installed when it succeeds. False when the entry is skipped
    // (its end has been reported); throws ERunEnded when the failed password ends
    // the run.
    bool UnlockEntry(const TSelectedEntry& entry, uint32_t dosDateTime, const std::string& name);

    // Decodes the unlocked entry into the run's output with a fresh CRC-32:
    // stored, shrunk, reduced, imploded or deflated. False when decoding failed
    // (the error was reported); throws only to end the run.
    bool Decode(const TSelectedEntry& entry);

private:
    enum class TPasswordOutcome { Ready, SkipEntry, EndRun };
    TPasswordOutcome PasswordHandshake(const TSelectedEntry& entry, uint32_t dosDateTime);

    TUnBase& run_;
    TZipCipher zipCipher_;
    std::unique_ptr<TInflater> inflater_; // made on the first deflated entry
};

} // namespace vro
