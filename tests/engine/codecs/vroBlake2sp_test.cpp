// Guards the hash against wrong digests where the tree splits its input: the
// 64-byte block edge, the 512-byte stripe over all eight leaves, empty leaves,
// and input arriving in pieces that straddle both.
#include "engine/codecs/vroBlake2sp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vro {
namespace {

std::string Hex(const TBlake2Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : digest)
        text += {kDigits[b >> 4], kDigits[b & 15]};
    return text;
}

// Bytes i mod 251: no period that lines up with the blocks.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

TEST(Blake2s, MatchesTheRfc7693Example) {
    TBlake2s hash;
    hash.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(Hex(hash.Final()),
              "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
}

// Expected digests from an independent RFC 7693 implementation run with the
// same tree parameters.
TEST(Blake2sp, DigestsAtTheTreesEdges) {
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {0, "dd0e891776933f43c7d032b08a917e25741f8aa9a12c12e1cac8801500f2ca4f"},
        {1, "a6b9eecc25227ad788c99d3f236debc8da408849e9a5178978727a81457f7239"},
        {63, "1024c940be7341449b5010522b509f65bbdc1287b455c2bb7f72b2c92fd0d189"},
        {64, "52603b6cbfad4966cb044cb267568385cf35f21e6c45cf30aed19832cb51e9f5"},
        {65, "fff24d3cc729d395daf978b0157306cb495797e6c8dca1731d2f6f81b849baae"},
        {511, "8e1e8ee1ffa0a01028fff3bff0ae9df2565a82e55a04e9541bb78b9c4778336f"},
        {512, "8d9e357863298dd8364b7caf4234317f8a49f180d788b7abffb521925f1e1ff1"},
        {513, "8a4bc3330497e681f15daf24fc496044a1c32bf0a837a210399e1ae4af7e92be"},
        {1000, "611f1af6610cdaf674ec2c9178f6376ebe234ef50998a3be3f1fa698fb779274"},
        {4113, "88825457c2ddc6fdda3de11d7ab27b68faf0b5f3224ba16e67c4952bf6b8e780"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> input = Pattern(c.length);
        TBlake2sp whole;
        whole.Update(input.data(), input.size());
        EXPECT_EQ(Hex(whole.Final()), c.digest);
        // The same input in pieces of 37 bytes, which cross every block edge.
        TBlake2sp pieces;
        for (size_t at = 0; at < input.size(); at += 37)
            pieces.Update(input.data() + at, std::min<size_t>(37, input.size() - at));
        EXPECT_EQ(Hex(pieces.Final()), c.digest);
    }
}

} // namespace
} // namespace vro
