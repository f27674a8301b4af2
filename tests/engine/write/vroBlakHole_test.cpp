// Guards the BH writer: every method, with and without a password, reads back to
// the same files through our extractor; the header fields and the method each
// file ends up with (stored when packing would grow it, deflate at its one level);
// updates that keep the original program's entries byte for byte; and damaged old
// archives refused without losing anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/extract/vroUnBh.h"
#include "engine/formats/vroBhHeader.h"
#include "engine/write/vroBlakHole.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Runs the same checks as the older BH writer tests, but through shared templated helpers from the
// support code: ArchiveFiles and DeleteFrom take the writer type, ExtractedWith the extractor
// type, and ExpectDamagedArchivesKept a list of damaged inputs, each with its expected error code.
// FirstHeader remains local and reads only the first entry header, which suffices because the
// header tests pack a single file. Each case gets its own TempDir, except the update test, which
// adds an entry to one copy of a corpus archive and then deletes it again.
TBhHeader FirstHeader(const std::string& archive) {
    TBhHeader h;
    EXPECT_TRUE(TBhHeader::Parse(reinterpret_cast<const uint8_t*>(archive.data()),
                                 static_cast<int64_t>(archive.size()), h));
    return h;
}

} // namespace

TEST(BhWriter, EveryMethodAndPasswordRoundTripsThroughOurExtractor) {
    const Files files = MixedFiles();
    for (const TCompressMethod method : {cmStore, cmDeflate, cmFuse}) {
        // Three methods times two passwords gives six runs, each in a fresh TempDir.
        for (const std::string password : {"", "sesame"}) {
            TempDir dir;
            const std::string archive = dir / "out.bh";
            const WriterLog log = ArchiveFiles<TBlakHole>(dir, archive, files, [&](TBlakHole& w) {
                w.SetCompressMethod(method);
                w.Password = password;
            });
            ASSERT_TRUE(log.ok && log.errors.empty()) << int(method) << password;
            // An empty password becomes an empty list, so the extractor is given no password at
            // all.
            const auto passwords =
                password.empty() ? std::vector<std::string>{} : std::vector{password};
            EXPECT_EQ(ExtractedWith<TUnBH>(dir, archive, passwords), files)
                << int(method) << password;
        }
    }
}

TEST(BhWriter, HeaderFieldsAndTheMethodEachFileGets) {
    struct Row {
        const char* name;
        std::string data;
        TCompressMethod method;
        std::string password;
        uint8_t written;
        const char* methodName;
    };
    const std::string text = RepeatingText(20000), noise = RandomBytes(20000);
    const std::vector<Row> rows = {
        {"text.txt", text, cmFuse, "", 1, "Fused"},
        {"text.txt", text, cmDeflate, "", 8, "Deflate"},
        {"text.txt", text, cmStore, "", 0, "Stored"},
        {"noise.bin", noise, cmFuse, "", 0, "Stored"}, // would grow
        {"noise.bin", noise, cmDeflate, "", 0, "Stored"},
        {"noise.bin", noise, cmFuse, "pw", 0, "Stored"},
        {"x.zip", text, cmFuse, "", 0, "Stored"},
        {"hundred.txt", RandomBytes(100), cmStore, "pw", 0, "Stored"},
        {"empty.txt", "", cmFuse, "pw", 0, "Stored"},
    };
    for (const Row& row : rows) {
        const std::string label = std::string(row.name) + " " + std::to_string(row.method);
        TempDir dir;
        const std::string archive = dir / "h.bh";
        TEntryInfo reported;
        const WriterLog log =
            ArchiveFiles<TBlakHole>(dir, archive, {{row.name, row.data}}, [&](TBlakHole& w) {
                w.SetCompressMethod(row.method);
                w.Password = row.password;
                // Keeps the info of the latest read event, which is the single file packed here.
                w.OnRead = [&](TZipCommon& c, int64_t, int32_t) { reported = c.EntryInfo; };
            });
        ASSERT_TRUE(log.ok) << label;
        const std::string bytes = ReadFileBytes(archive);
        const TBhHeader h = FirstHeader(bytes);
        // The empty file with a password is expected unencrypted, with Flags 0.
        const bool encrypted = !row.password.empty() && !row.data.empty();
        EXPECT_EQ(h.Method, row.written) << label;
        EXPECT_EQ(h.Flags, encrypted ? 1 : 0) << label;
        // For "x.zip" (NameLength 5) the bytes must be 42, 0, 37.
        const std::string sizes = {char(37 + h.NameLength), 0, 37}; // header size, then 37
        EXPECT_EQ(bytes.substr(4, 3), sizes) << label;
        EXPECT_EQ(bytes.substr(37, h.NameLength), row.name) << label;
        EXPECT_EQ(h.UnpackedSize, row.data.size()) << label;
        // With one entry, the packed size is the file size minus 37 header bytes and the name; a
        // stored 20000-byte text.txt makes a 20045-byte archive.
        EXPECT_EQ(h.PackedSize, bytes.size() - 37 - h.NameLength) << label;
        if (h.Method == 0) {
            // The stored 100-byte hundred.txt with a password must take 112 bytes.
            EXPECT_EQ(h.PackedSize, row.data.size() + (encrypted ? 12 : 0)) << label;
        }
        EXPECT_EQ(reported.MethodName, row.methodName) << label;
        EXPECT_EQ(reported.Encrypted, encrypted) << label;
    }
}

TEST(BhWriter, DeflateIgnoresTheLevelSettings) {
    const Files files = {{"text.txt", RepeatingText(50000)}};
    std::string first;
    for (const int level : {7, 1, 9}) {
        TempDir dir;
        const std::string archive = dir / "d.bh";
        ASSERT_TRUE(ArchiveFiles<TBlakHole>(dir, archive, files, [&](TBlakHole& w) {
                        w.SetCompressMethod(cmDeflate);
                        w.SetLevel(level);
                    }).ok);
        const std::string bytes = ReadFileBytes(archive);
        EXPECT_EQ(FirstHeader(bytes).Method, 8);
        // The first level sets the reference, and levels 1 and 9 must give the same bytes from
        // that offset on.
        if (first.empty()) first = bytes.substr(15); // past the date
        EXPECT_EQ(bytes.substr(15), first) << level;
    }
}

TEST(BhWriter, UpdateKeepsTheOriginalProgramsEntriesAndDeleteDropsMatches) {
    TempDir dir;
    const std::string archive = dir / "packed.bh";
    fs::copy_file(BRINDLE_TEST_DATA "/corpus/bh/pascalvault_packed.bh", archive);
    const std::string before = ReadFileBytes(archive);
    Files expected = ExtractedWith<TUnBH>(dir, archive);
    ASSERT_TRUE(expected.contains("test.txt"));

    ASSERT_TRUE(ArchiveFiles<TBlakHole>(dir, archive, {{"added.txt", RepeatingText(3000)}}).ok);
    // The original archive must survive as an unchanged prefix of the updated file.
    EXPECT_EQ(ReadFileBytes(archive).substr(0, before.size()), before);
    expected["added.txt"] = RepeatingText(3000);
    EXPECT_EQ(ExtractedWith<TUnBH>(dir, archive), expected);

    ASSERT_TRUE(DeleteFrom<TBlakHole>(archive, {"added.txt"}).ok);
    // Deleting the added entry must give back exactly the original bytes.
    EXPECT_EQ(ReadFileBytes(archive), before);
}

TEST(BhWriter, RefusesToRewriteADamagedArchive) {
    const std::string whole = ReadFileBytes(BRINDLE_TEST_DATA "/corpus/bh/pascalvault_packed.bh");
    // Each row gives a label, the bytes written as bad.bh and the error code the update must
    // report.
    ExpectDamagedArchivesKept<TBlakHole>(
        "bad.bh", {{"NotAnArchive", std::string(300, 'x'), E_INVALIDARCTYPE},
                   {"DataCut", whole.substr(0, whole.size() - 10), E_BADHEADER},
                   {"JunkAfterTheLastEntry", whole + "junk", E_BADHEADER}});
}
