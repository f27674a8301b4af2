// One open ACE archive behind the library's handle: the volume in hand, the
// header walk, and the extraction or test of the entry last read, following an
// entry's parts through the volumes of a set with the host's volume callback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/libapi/vroUnAceApi.h"
#include "extlibs/unace/AceDecoder.h"
#include "extlibs/unace/AceHeaders.h"

namespace ace {

class TAceArchive {
public:
    TAceArchive(TAceDataProc* dataProc, TAceVolumeProc* volumeProc)
        : dataProc_(dataProc), volumeProc_(volumeProc) {}
    ~TAceArchive() { CloseVolume(); }
    TAceArchive(const TAceArchive&) = delete;
    TAceArchive& operator=(const TAceArchive&) = delete;

    // Opens the first volume given; a result code.
    int32_t Open(const std::string& name);
    int32_t ReadHeader(TAceHeaderData& out);
    int32_t ProcessFile(int32_t operation, const char* destName);
    void SetPassword(const std::string& password) { password_ = password; }

private:
    struct TEntryRun;

    bool OpenVolume(const std::string& name);
    void CloseVolume();
    // Moves to the next volume of the set. mustExist: the data goes on there, so
    // a missing file is asked for; otherwise its absence ends the set quietly.
    int32_t NextVolume(bool mustExist);
    std::string NextVolumeName() const;
    // Reads an entry's packed bytes, part after part; 0 at its end or on failure.
    size_t ReadPacked(TEntryRun& run, uint8_t* buffer, size_t capacity);
    void NextPart(TEntryRun& run);
    // Moves past the entry's parts not read (the walk goes on after the last).
    void SkipParts(TEntryRun& run);
    int32_t ProcessEntry(const TAceHeader& h, TEntryRun& run, int32_t operation,
                         const char* destName);
    int32_t Decode(const TAceHeader& h, TEntryRun& run, int32_t operation, std::FILE* output);

    TAceDataProc* dataProc_;
    TAceVolumeProc* volumeProc_;
    std::FILE* file_ = nullptr;
    std::string volumeName_;
    uint64_t volumeSize_ = 0;
    uint64_t position_ = 0; // the next header
    uint16_t mainFlags_ = 0;
    std::optional<TAceHeader> entry_; // read and not yet processed
    std::string password_;
    std::unique_ptr<TAceDecoder> decoder_ = std::make_unique<TAceDecoder>();
};

} // namespace ace
