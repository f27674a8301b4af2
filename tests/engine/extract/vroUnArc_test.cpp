// Guards the ARC decoders and extractor: each method's output, hostile streams
// ending with a clear result, folders, garbled entries, and one bad entry failing alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/vroErrors.h"
#include "engine/codecs/vroArcCodecs.h"
#include "engine/codecs/vroCrc.h"
#include "engine/extract/vroUnArc.h"
#include "support/Bytes.h"
#include "support/CodecStreams.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::InputFrom;
using testing_support::Le16;
using testing_support::Le32;
using testing_support::OutputTo;
using testing_support::ReadFileBytes;
using testing_support::RunExtractor;
using testing_support::TempDir;

namespace {

// Pairs a decoder's result code with the bytes it wrote, so table rows can compare both at once.
struct Decoded {
    TArcResult result;
    std::string out;
};

// Feeds the packed bytes to DecodeArcMethod and collects the output in d.out. The limit caps how
// much output is kept; the default of 1 << 20 (1,048,576 bytes) is far above any row here, while
// OutputStopsAtDeclaredSize passes 2.
Decoded DecodeArc(uint8_t method, const std::string& packed, uint64_t limit = 1 << 20) {
    Decoded d;
    d.result = DecodeArcMethod(method, InputFrom(packed), OutputTo(d.out), limit);
    return d;
}

// Codes packed least significant bit first, as the dynamic LZW methods read them.
class LsbCodes {
public:
    // Shifts the new code in above the bits still pending and emits whole low bytes. For example,
    // Put('a', 9) emits 0x61 and leaves 1 bit pending; Put(256, 9) then ORs in 256 << 1 = 0x200,
    // emits 0x00 and leaves 0x2 in 2 bits. The code must fit in the given number of bits.
    LsbCodes& Put(uint32_t code, int bits) {
        acc_ |= code << count_;
        for (count_ += bits; count_ >= 8; count_ -= 8, acc_ >>= 8)
            bytes_ += static_cast<char>(acc_ & 0xFF);
        return *this;
    }
    // Any pending bits, always fewer than 8, are flushed as one last byte with zero high bits.
    std::string Bytes() const { return count_ ? bytes_ + static_cast<char>(acc_) : bytes_; }

private:
    std::string bytes_;
    uint32_t acc_ = 0;
    // Between calls this stays below 8, so acc_ never holds more than 7 bits before a Put.
    int count_ = 0;
};

// A squeeze tree: 'a' = 0, 'b' = 10, end of data = 11; then "aba" and the end.
const std::string kSqueezedAba =
    std::string("\x02\x00\x9E\xFF\x01\x00\x9D\xFF\xFF\xFE", 10) + "\x32";

// Writes 'a' and the clear code 256, then six filler codes. Together that is 8 codes of 9 bits, 72
// bits or exactly 9 bytes, so 'b' starts on a byte boundary. The expected "ab" shows the decoder
// skips to the end of the group after a clear.
std::string ClearInMiddleOfGroup() {
    LsbCodes c;
    c.Put('a', 9).Put(256, 9);
    for (int i = 0; i < 6; ++i)
        c.Put(0x1FF, 9); // the rest of the eight-code group: never read as codes
    return c.Put('b', 9).Bytes();
}

// Each row gives a method number, its input, and the expected result and output. For the packed
// run, 0x90 followed by 4 makes 'A' appear four times in total. A 0x90 followed by 0 emits a
// literal 0x90. The later 0x90 with 3 still repeats 'A', giving "A\x90AA". Code 257 is the newest
// string, so 'a' then 257 gives "aaa". Code 300 fails after 'a' is already written.
TEST(ArcCodecs, MethodsDecode) {
    struct Row {
        const char* name;
        uint8_t method;
        std::string packed;
        TArcResult result;
        std::string out;
    };
    const Row rows[] = {
        {"stored", 2, "hello", TArcResult::Done, "hello"},
        {"packed run", 3,
         "A\x90\x04"
         "B",
         TArcResult::Done, "AAAAB"},
        {"packed literal marker is not the byte to repeat", 3, std::string("A\x90\x00\x90\x03", 5),
         TArcResult::Done,
         "A\x90"
         "AA"},
        {"squeezed", 4, kSqueezedAba, TArcResult::Done, "aba"},
        {"squeezed empty tree", 4, std::string("\x00\x00", 2), TArcResult::Done, ""},
        {"squeezed too many nodes", 4, "\x01\x01", TArcResult::BadTree, ""},
        {"squeezed child outside the tree", 4, std::string("\x01\x00\x05\x00\x05\x00\x00", 7),
         TArcResult::BadTree, ""},
        {"crunched 8 through run-length", 8,
         "\x0c" + LsbCodes().Put('x', 9).Put(0x90, 9).Put(5, 9).Bytes(), TArcResult::Done, "xxxxx"},
        {"crunched 8 made for wider codes", 8, "\x0d\x00\x00", TArcResult::BadBitCount, ""},
        {"squashed newest string repeated", 9, LsbCodes().Put('a', 9).Put(257, 9).Bytes(),
         TArcResult::Done, "aaa"},
        {"squashed clear drops the rest of the group", 9, ClearInMiddleOfGroup(), TArcResult::Done,
         "ab"},
        {"squashed code beyond the table", 9, LsbCodes().Put('a', 9).Put(300, 9).Bytes(),
         TArcResult::BadCode, "a"},
        {"unknown method", 10, "abc", TArcResult::UnknownMethod, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded d = DecodeArc(row.method, row.packed);
        EXPECT_EQ(d.result, row.result);
        EXPECT_EQ(d.out, row.out);
    }
}

// "A\x90\xff" asks for a long run of 'A', and squashed 'a' then 257 would give "aaa". With a limit
// of 2, both stop after two bytes.
TEST(ArcCodecs, OutputStopsAtDeclaredSize) {
    EXPECT_EQ(DecodeArc(3, "A\x90\xff", 2).out, "AA");
    EXPECT_EQ(DecodeArc(9, LsbCodes().Put('a', 9).Put(257, 9).Bytes(), 2).out, "aa");
}

// Noise must end (no endless chain walk, no write outside a table) with bounded output.
TEST(ArcCodecs, NoiseEndsEveryMethod) {
    std::string noise;
    // A fixed seed gives the same 6000 bytes on every run. Each byte is bits 16 to 23 of the
    // linear congruential state.
    for (uint32_t x = 12345; noise.size() < 6000;)
        noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    for (uint8_t method = 1; method <= 9; ++method) {
        SCOPED_TRACE(int(method));
        // Method 8 gets the 0x0c width byte that the crunched row accepts, so the noise reaches
        // the code decoder and is not refused at the width check.
        const Decoded d = DecodeArc(method, (method == 8 ? "\x0c" : "") + noise, 100000);
        EXPECT_LE(d.out.size(), 100000u);
    }
}

// ---------------------------------------------------------------------------
// The extractor over hand-built archives

std::string Name13(const std::string& name) {
    // Pads to the 13-byte name field with NULs. The name must be at most 13 characters.
    return name + std::string(13 - name.size(), '\0');
}

// The header is the 0x1A mark, the method, the 13-byte name, the packed size, two fixed 16-bit
// words, a CRC-16 of the plain text and the plain size, followed by the data. A nonzero crcFlip
// spoils the stored CRC, so that entry's check fails.
std::string Entry(uint8_t method, const std::string& name, const std::string& packed,
                  const std::string& plain, uint16_t crcFlip = 0) {
    const uint16_t crc = Crc16Update(0, plain.data(), plain.size()) ^ crcFlip;
    return std::string("\x1A") + static_cast<char>(method) + Name13(name) + Le32(packed.size()) +
           Le16(0x52CF) + Le16(0x6479) + Le16(crc) + Le32(plain.size()) + packed;
}

std::string Folder(const std::string& name, const std::string& chain) {
    // The nested chain gets its own 0x1A 0x1F closing marker. That marker is counted in the size
    // written ahead of it, so the extractor knows where the folder ends.
    const std::string nested = chain + "\x1A\x1F";
    return std::string("\x1A\x1E") + Name13(name) + Le32(nested.size()) + Le32(0) + Le16(0) +
           Le32(0) + nested;
}

// Marks the end of the archive.
const std::string kEnd("\x1A\x00", 2);

// Returns the pass flag of the first end report whose name ends with the suffix. If no report
// matches, the test fails.
bool EndPassed(const testing_support::ExtractLog& log, const std::string& suffix) {
    for (const auto& [fn, pass] : log.ends)
        if (fn.ends_with(suffix)) return pass;
    ADD_FAILURE() << "no end report for " << suffix;
    return false;
}

TEST(ArcExtract, FoldersAndOneBadEntryAtATime) {
    TempDir dir;
    const std::string arc = Entry(2, "C.TXT", "gamma", "gamma", 0x0101) +
                            Folder("DOCS", Entry(2, "A.TXT", "alpha", "alpha")) +
                            Entry(12, "B.TXT", "beta", "beta") +
                            Entry(3, "D.TXT", "d\x90\x03", "ddd") + kEnd;
    TUnARC x;
    const auto log = RunExtractor(x, dir.Write("t.arc", arc), dir / "out");
    EXPECT_EQ(ReadFileBytes(dir / "out/D.TXT"), "ddd");
    EXPECT_EQ(ReadFileBytes(dir / "out/DOCS/A.TXT"), "alpha");
    EXPECT_TRUE(EndPassed(log, "A.TXT"));
    EXPECT_FALSE(EndPassed(log, "B.TXT"));
    EXPECT_FALSE(EndPassed(log, "C.TXT"));
    EXPECT_TRUE(EndPassed(log, "D.TXT"));
    EXPECT_TRUE(log.Has(E_UNSUPPORTEDMETHOD));
}

// An archive whose first entry is packed (method 3) is recognised and read.
TEST(ArcExtract, PackedFirstEntryIsRecognised) {
    TempDir dir;
    TUnARC x;
    const auto log = RunExtractor(
        x, dir.Write("p.arc", Entry(3, "D.TXT", "d\x90\x03", "ddd") + kEnd), dir / "out");
    EXPECT_TRUE(log.ok);
    EXPECT_TRUE(EndPassed(log, "D.TXT"));
    EXPECT_EQ(ReadFileBytes(dir / "out/D.TXT"), "ddd");
}

// ARC garbles with the upper-cased key, from the key's start in every entry.
TEST(ArcExtract, GarbledEntryNeedsItsPassword) {
    // The key is XORed in repeating from index 0. Passing "secret" in lower case works only if the
    // extractor upper-cases it first.
    const std::string plain = "garbled text, stored";
    const std::string key = "SECRET";
    std::string packed = plain;
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] ^= key[i % key.size()];
    const std::string arc = Entry(2, "G.TXT", packed, plain) + kEnd;

    TempDir dir;
    const std::string file = dir.Write("g.arc", arc);
    TUnARC withPassword;
    const auto good = RunExtractor(withPassword, file, dir / "out", false, {"secret"});
    EXPECT_TRUE(EndPassed(good, "G.TXT"));
    EXPECT_EQ(ReadFileBytes(dir / "out/G.TXT"), plain);
    TUnARC without;
    // The same archive with no password must report G.TXT as failed.
    EXPECT_FALSE(EndPassed(RunExtractor(without, file, dir / "out2", true), "G.TXT"));
}

// Real archives: crunched (8), squashed (9), squeezed, packed and stored entries.
TEST(ArcExtract, RealArchivesTestClean) {
    // Each real archive must run ok, give at least one end report, and pass every entry.
    for (const char* name : {"arc521_auto.arc", "arc521_squash_b.arc", "pascalvault_store.ARC"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        TUnARC x;
        const auto log =
            RunExtractor(x, std::string(BRINDLE_TEST_DATA "/corpus/arc/") + name, dir / "o", true);
        EXPECT_TRUE(log.ok);
        EXPECT_FALSE(log.ends.empty());
        for (const auto& [fn, pass] : log.ends)
            EXPECT_TRUE(pass) << fn;
    }
}

} // namespace
