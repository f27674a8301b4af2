// The RAR 1.5-4 archive format read by this library itself: the block walk over
// the volumes' byte stream, Unicode names, entries split across volumes, and the
// decoders of every method of those versions. A RAR 3 filter that is not one of
// the archiver's standard programs fails as an unknown format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/libapi/vroUnRarApi.h"
#include "extlibs/unrar/RarDecoders.h"
#include "extlibs/unrar/RarVolumes.h"

namespace unrar {

// The parts of a file block's header the reader uses.
struct TRar4File {
    uint16_t Flags = 0;
    uint64_t PackedSize = 0;
    uint64_t UnpackedSize = 0;
    uint8_t HostOS = 0;
    uint32_t Crc = 0;
    uint32_t DosTime = 0;
    uint8_t Version = 0;
    uint8_t Method = 0;
    uint32_t Attributes = 0;
    std::string Name; // UTF-8, "/" separated
};

// Decodes a file header's name field: OEM or UTF-8 bytes, or with the Unicode
// flag the OEM name, a zero and the Unicode name coded against it.
std::string DecodeRar4Name(const uint8_t* field, size_t size, bool unicode, uint8_t hostOS);

// The entry as a Unix host stores it: its mode with the type bits (folder, link
// or file) and, from other hosts, permissions made up from the DOS attributes.
uint32_t UnixMode(const TRar4File& file);

class TRar4Reader {
public:
    // extracting: processing entries decodes (a skipped entry of a solid archive
    // too, for the history of those after it); else skipping only passes over.
    TRar4Reader(TVolumeChain& volumes, bool extracting)
        : volumes_(volumes), extracting_(extracting) {}

    // The next entry's header, then Current() describes it until the next call.
    int ReadHeader();
    const TRar4File& Current() const { return file_; }
    // Tests or extracts the entry just read (its data to proc and, when fd >= 0,
    // to fd), or passes over it for any other operation.
    int Process(int operation, int fd, TRarDataProc proc);

private:
    using TConsumer = std::function<bool(const uint8_t* data, size_t size)>;

    int NextFile(TRar4File& file, bool continuation);
    int ReadFileHeader(const std::vector<uint8_t>& header, TRar4File& file) const;
    int EndResult(size_t got) const;
    bool Fill();
    size_t ReadSome(uint8_t* out, size_t size);
    bool Skip(uint64_t size);
    int ReadPacked(const TConsumer& consume);
    int PassOver();
    int SkipPacked();
    int Deliver(int fd, TRarDataProc proc, const uint8_t* data, size_t size);
    int Decode(bool discard, int fd, TRarDataProc proc);

    TVolumeChain& volumes_;
    bool extracting_;
    const uint8_t* buffer_ = nullptr;
    size_t buffered_ = 0;
    bool solidArchive_ = false;
    bool ended_ = false;
    bool pending_ = false; // a header was read and its data not yet processed
    TRar4File file_;
    uint32_t crc_ = 0;      // of the data delivered so far
    int deliverResult_ = 0; // why a delivery stopped
    TRarUnpacker unpacker_;
};

} // namespace unrar
