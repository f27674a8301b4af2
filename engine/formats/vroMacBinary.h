// MacLHA stores a Mac file as MacBinary: a 128-byte header, then the data fork
// and the resource fork, each padded to 128 bytes. Such an entry stands for its
// data fork alone, in the listing and when extracted, as other LHA readers of
// this system do (the entry's CRC still covers all of it).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Stream.h"

namespace vro {

inline constexpr uint8_t kMacLhaOs = 'm'; // the OS id of MacLHA's headers
inline constexpr int64_t kMacBinaryHeaderSize = 128;

// The data fork's size when the first 128 bytes of an entry of `total` bytes
// read as a MacBinary header whose forks fill the entry exactly.
std::optional<int64_t> MacBinaryDataFork(const uint8_t* header, int64_t total);

// Passes on the data fork of a MacBinary entry written through it, or the
// whole entry when it is not MacBinary.
class TMacBinaryFilter : public platform::TStream {
public:
    TMacBinaryFilter(platform::TStream& out, int64_t total) : out_(out), total_(total) {}

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, platform::SeekOrigin) override { return 0; }
    int64_t Write(const void* buffer, int64_t n) override;
    // Passes on a beginning too short to be MacBinary; false when that write failed.
    bool Finish();

private:
    enum class State { Collecting, DataFork, Unchanged };
    bool Decide();

    platform::TStream& out_;
    const int64_t total_;
    std::vector<uint8_t> head_;
    State state_ = State::Collecting;
    int64_t dataLeft_ = 0;
};

} // namespace vro
