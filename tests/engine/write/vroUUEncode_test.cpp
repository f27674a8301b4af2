// Guards the UU/XX encoder: the exact lines both encodings produce (full, short
// and closing lines, the count line), round trips through uudecode and our own
// decoder, volumes that split the text and still decode as one file, and the
// missing output name.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/vroErrors.h"
#include "engine/extract/vroUnUue.h"
#include "engine/write/vroUUEncode.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Encodes input to output with the given method. Every test but the volume one keeps
// KBytesPerVolume at 0.
WriterLog Encode(const std::string& input, const std::string& output, TCompressMethod method,
                 int32_t kbytesPerVolume = 0) {
    TUUEncode uu;
    uu.SetCompressMethod(method);
    uu.SetArchiveFile(input);
    uu.SetOutFilename(output);
    uu.KBytesPerVolume = kbytesPerVolume;
    return RunCompress(uu);
}

// Splits on CRLF only; any text after the last CRLF is dropped, so a line missing its terminator
// would go unseen.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The lines from "begin" on.
std::vector<std::string> Body(const std::string& file) {
    // Anything written before the begin line is skipped; with no begin line the result is empty.
    std::vector<std::string> lines = Lines(ReadFileBytes(file));
    const auto begin = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.starts_with("begin"); });
    return {begin, lines.end()};
}

// Clears the output directory first, so files from an earlier decode in the same TempDir are not
// counted again.
std::map<std::string, std::string> Decoded(const TempDir& dir, const std::string& text) {
    const fs::path out = dir.path() / "decoded";
    fs::remove_all(out);
    TUUDecode x;
    // Missing next volumes cancel instead of prompting, so a split set decodes only when all its
    // parts exist.
    x.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists, bool& cancel) {
        cancel = !exists;
    };
    const ExtractLog log = RunExtractor(x, text, out.string());
    EXPECT_TRUE(log.ok && log.errors.empty());
    return Snapshot(out);
}

} // namespace

TEST(UUEncode, LinesOfBothEncodings) {
    TempDir dir;
    struct Row {
        const char* label;
        size_t size;
        TCompressMethod method;
        std::vector<std::string> body;
    };
    // 45 zero bytes fill one line, with length character 32 + 45 = 'M' and 15 four-character
    // groups, each zero written as '`'. Ten bytes pad to 12, giving '*' (32 + 10) and 16
    // characters. XX maps 45 to 'h' and zero to '+'. Each body ends with an empty data line, end,
    // and a byte count.
    const std::vector<Row> rows = {
        {"FullLineUu",
         45,
         cmUUEncode,
         {"begin 644 in.bin", "M" + std::string(60, '`'), "`", "end", "45 bytes"}},
        {"ShortLineUu",
         10,
         cmUUEncode,
         {"begin 644 in.bin", "*" + std::string(16, '`'), "`", "end", "10 bytes"}},
        {"FullLineXx",
         45,
         cmXXEncode,
         {"begin 644 in.bin", "h" + std::string(60, '+'), "+", "end", "45 bytes"}},
    };
    for (const Row& row : rows) {
        // Each row rewrites in.bin, so the begin line's name stays the same across rows.
        const std::string input = dir.Write("in.bin", std::string(row.size, '\0'));
        const std::string output = dir / (std::string(row.label) + ".txt");
        ASSERT_TRUE(Encode(input, output, row.method).ok) << row.label;
        EXPECT_EQ(Body(output), row.body) << row.label;
    }
}

TEST(UUEncode, RoundTripsThroughUudecodeAndOurDecoder) {
    TempDir dir;
    const std::string data = RandomBytes(5000);
    const std::string input = dir.Write("payload", data); // no extension: kept as named
    ASSERT_TRUE(Encode(input, dir / "p.uue", cmUUEncode).ok);
    EXPECT_EQ(Body(dir / "p.uue").front(), "begin 644 payload");
    EXPECT_EQ(Decoded(dir, dir / "p.uue"), (std::map<std::string, std::string>{{"payload", data}}));
    // Given the bare name p, the XX encoder appends .XXE, which is the file decoded next.
    ASSERT_TRUE(Encode(input, dir / "p", cmXXEncode).ok);
    EXPECT_EQ(Decoded(dir, dir / "p.XXE"), (std::map<std::string, std::string>{{"payload", data}}));
    if (ToolOnPath("uudecode")) {
        fs::create_directories(dir / "peer");
        EXPECT_TRUE(
            PeerAccepts("cd " + Quoted(dir / "peer") + " && uudecode " + Quoted(dir / "p.uue")));
        EXPECT_EQ(ReadFileBytes(dir / "peer/payload"), data);
    }
}

TEST(UUEncode, VolumesSplitTheTextAndDecodeAsOne) {
    TempDir dir;
    const std::string data = RandomBytes(5000, 7);
    const std::string input = dir.Write("v.bin", data);
    // One kilobyte per volume forces the 5000 bytes across several files, the first named v.uue
    // and the next v.uu1.
    ASSERT_TRUE(Encode(input, dir / "v.uue", cmUUEncode, 1).ok);
    ASSERT_TRUE(fs::exists(dir / "v.uu1"));
    const std::vector<std::string> second = Lines(ReadFileBytes(dir / "v.uu1"));
    // A later volume opens with its part line and then repeats the begin line.
    EXPECT_EQ(second.at(0), "part 1");
    EXPECT_EQ(second.at(1), "begin 644 v.bin");
    // The first volume must stay within 16 lines to keep under the one-kilobyte limit.
    EXPECT_LE(Lines(ReadFileBytes(dir / "v.uue")).size(), 16u);
    // Decoding from the first volume must follow on to the later ones and rebuild one file.
    EXPECT_EQ(Decoded(dir, dir / "v.uue"), (std::map<std::string, std::string>{{"v.bin", data}}));
    EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
}

TEST(UUEncode, MissingOutputNameIsAnError) {
    TempDir dir;
    // An empty output name must fail the run with E_INVALIDFILENAME rather than write anywhere.
    const WriterLog log = Encode(dir.Write("a.txt", "a"), "", cmUUEncode);
    EXPECT_FALSE(log.ok);
    EXPECT_TRUE(log.Has(E_INVALIDFILENAME));
}
