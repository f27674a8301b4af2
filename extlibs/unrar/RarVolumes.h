// The byte stream the RAR reader sees: the volumes of a set one after another.
// When a volume ends and the archive says more follow, the next volume is found
// by its conventional name ("x.part1.rar, x.part2.rar" with the digit count
// kept, else "x.rar, x.r00, x.r01") and granted by the host's volume callback,
// which may name another file. The stream ends where a volume is refused.
#pragma once

#include <archive.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/libapi/vroUnRarApi.h"

namespace unrar {

// A variable-length integer of RAR 5 (7 bits a byte, low first) read from p,
// which moves past it; false when it runs past end.
bool ReadVint(const uint8_t*& p, const uint8_t* end, uint64_t& value);

// The name that follows `path` in its set.
std::string NextVolumeName(const std::string& path);

// True when the bytes (the start of a volume) hold a RAR 1.5-4 or RAR 5 main
// header that marks the archive as one volume of a set.
bool MarksVolumeSet(const uint8_t* data, size_t size);

// True when the tail of a volume ends in an end-of-archive block, whose flag
// (another volume follows) goes to `more`.
bool EndBlockSaysMore(const uint8_t* tail, size_t size, bool& more);

class TVolumeChain {
public:
    TVolumeChain() = default;
    ~TVolumeChain();
    TVolumeChain(const TVolumeChain&) = delete;
    TVolumeChain& operator=(const TVolumeChain&) = delete;

    // Opens the first volume; false when it cannot be read.
    bool Open(const std::string& path);
    void SetVolumeProc(TRarVolumeProc proc) { volumeProc_ = proc; }

    const std::string& CurrentVolume() const { return current_; }
    // Every volume opened so far, the first one first.
    const std::vector<std::string>& OpenedVolumes() const { return opened_; }
    bool VolumeRefused() const { return refused_; }
    bool ReadFailed() const { return readFailed_; }
    // The current volume ends in an end-of-archive block: it was not cut short.
    bool EndsInEndBlock() const { return endBlock_; }
    // The first volume's marker is that of RAR 5 (else RAR 1.5-4).
    bool Rar5() const { return rar5_; }
    // The first volume's main header marks it as one of a set.
    bool VolumeSet() const { return volumeSet_; }
    // Where the first volume's marker starts (past a self-extractor's stub).
    uint64_t MarkerAt() const { return markerAt_; }

    // libarchive's client callbacks; the client data is the chain.
    static la_ssize_t Read(struct archive*, void* chain, const void** buffer);
    static la_int64_t Skip(struct archive*, void* chain, la_int64_t request);

private:
    bool OpenFile(const std::string& path);
    bool MoveToNextVolume();
    bool GrantedName(std::string& name);

    int fd_ = -1;
    std::string current_;
    std::vector<std::string> opened_;
    bool volumeSet_ = false; // the first volume's main header marks a set
    bool rar5_ = false;
    uint64_t markerAt_ = 0;
    bool moreVolumes_ = false; // the current volume says another follows
    bool endBlock_ = false;
    bool refused_ = false;
    bool readFailed_ = false;
    TRarVolumeProc volumeProc_ = nullptr;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(64 * 1024);
};

} // namespace unrar
