// Guards the BH writer: every method, with and without a password, reads back to
// the same files through our extractor; the header fields and the method each
// file ends up with (stored when packing would grow it, deflate at its one level);
// updates that keep the original program's entries byte for byte; and damaged old
// archives refused without losing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/vroBhHeader.h"
#include "engine/vroBlakHole.h"
#include "engine/vroUnBh.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Tests write small source trees into a temporary folder, pack them with TBlakHole through
// BhFiles, and check the result in one of two ways: unpacking it with TUnBH through ExtractOurs,
// or parsing the first entry header with FirstHeader and comparing raw bytes. Text gives input
// that packs well and RandomBytes gives input that does not, so the method a file really gets can
// differ from the one requested. Each case uses a fresh TempDir, except the update test, which
// writes, reads and shrinks one archive in sequence.
std::string Text(size_t n) {
    std::string s;
    // Appends lines whose number cycles through 0..96 until there are at least n bytes, then cuts
    // to exactly n; for n = 0 the loop never runs and the result is empty.
    for (size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i % 97) + " of a text that repeats itself\n";
    return s.substr(0, n);
}

// Writes the files below dir/src and archives them (recursively, names relative to src).
WriterLog BhFiles(const TempDir& dir, const std::string& archive, const Files& files,
                  const std::function<void(TBlakHole&)>& configure = {}) {
    // Every name is placed under src/, so a name such as a/b/c/deep.txt also creates its folders
    // there.
    for (const auto& [name, data] : files)
        dir.Write("src/" + name, data);
    TBlakHole bh;
    bh.SetArchiveFile(archive);
    bh.SetFileSpec({dir / "src/*"});
    bh.RecurseDirs = true;
    // Runs after the defaults above, so a test can override the archive, the spec or the recursion
    // as well as the method and password.
    if (configure) configure(bh);
    return RunCompress(bh);
}

Files ExtractOurs(const TempDir& dir, const std::string& archive,
                  const std::string& password = {}) {
    const fs::path out = dir.path() / "ours";
    // Clears earlier output first, so a second extraction into the same TempDir cannot mix in
    // files left by the first.
    fs::remove_all(out);
    TUnBH x;
    const ExtractLog log =
        RunExtractor(x, archive, out.string(), false,
                     password.empty() ? std::vector<std::string>{} : std::vector{password});
    // Both a successful run and an empty error list are required; then each entry's end event must
    // report a pass, and a failure names the entry.
    EXPECT_TRUE(log.ok && log.errors.empty());
    for (const auto& [name, pass] : log.ends)
        EXPECT_TRUE(pass) << name;
    return Snapshot(out);
}

TBhHeader FirstHeader(const std::string& archive) {
    TBhHeader h;
    // Parses from the first byte, so it reads the header of the archive's first entry only; the
    // tests that use it pack a single file.
    EXPECT_TRUE(TBhHeader::Parse(reinterpret_cast<const uint8_t*>(archive.data()),
                                 static_cast<int64_t>(archive.size()), h));
    return h;
}

} // namespace

TEST(BhWriter, EveryMethodAndPasswordRoundTripsThroughOurExtractor) {
    const Files files = {{"empty.txt", ""},
                         {"text.txt", Text(100000)},
                         {"noise.bin", RandomBytes(70000)},
                         {"a/b/c/deep.txt", "deep"},
                         {"naïve/snow☃.txt", "unicode"}};
    // Three methods times two passwords gives six runs, each in its own TempDir.
    for (const TCompressMethod method : {cmStore, cmDeflate, cmFuse}) {
        for (const std::string password : {"", "sesame"}) {
            TempDir dir;
            const std::string archive = dir / "out.bh";
            const WriterLog log = BhFiles(dir, archive, files, [&](TBlakHole& w) {
                w.SetCompressMethod(method);
                w.Password = password;
            });
            ASSERT_TRUE(log.ok && log.errors.empty()) << int(method) << password;
            EXPECT_EQ(ExtractOurs(dir, archive, password), files) << int(method) << password;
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
    const std::string text = Text(20000), noise = RandomBytes(20000);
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
        // The method enters the label as its number, which tells apart rows that share a file
        // name.
        const std::string label = std::string(row.name) + " " + std::to_string(row.method);
        TempDir dir;
        const std::string archive = dir / "h.bh";
        TEntryInfo reported;
        const WriterLog log = BhFiles(dir, archive, {{row.name, row.data}}, [&](TBlakHole& w) {
            w.SetCompressMethod(row.method);
            w.Password = row.password;
            // Keeps the entry info of the latest read event; with one file per archive that is the
            // info of that file.
            w.OnRead = [&](TZipCommon& c, int64_t, int32_t) { reported = c.EntryInfo; };
        });
        ASSERT_TRUE(log.ok) << label;
        const std::string bytes = ReadFileBytes(archive);
        const TBhHeader h = FirstHeader(bytes);
        // An empty file is not encrypted even with a password, so the empty.txt row expects Flags
        // 0.
        const bool encrypted = !row.password.empty() && !row.data.empty();
        EXPECT_EQ(h.Method, row.written) << label;
        EXPECT_EQ(h.Flags, encrypted ? 1 : 0) << label;
        // For "text.txt" (NameLength 8) the three bytes must be 45, 0, 37.
        const std::string sizes = {char(37 + h.NameLength), 0, 37}; // header size, then 37
        EXPECT_EQ(bytes.substr(4, 3), sizes) << label;
        EXPECT_EQ(bytes.substr(37, h.NameLength), row.name) << label;
        EXPECT_EQ(h.UnpackedSize, row.data.size()) << label;
        // The archive holds one entry, so everything past the 37 header bytes and the name is
        // packed data; a stored 20000-byte text.txt gives a 20045-byte file.
        EXPECT_EQ(h.PackedSize, bytes.size() - 37 - h.NameLength) << label;
        if (h.Method == 0) {
            // A stored entry is its raw data, plus 12 bytes when encrypted: hundred.txt with a
            // password packs to 100 + 12 = 112 bytes.
            EXPECT_EQ(h.PackedSize, row.data.size() + (encrypted ? 12 : 0)) << label;
        }
        EXPECT_EQ(reported.MethodName, row.methodName) << label;
        EXPECT_EQ(reported.Encrypted, encrypted) << label;
    }
}

TEST(BhWriter, DeflateIgnoresTheLevelSettings) {
    const Files files = {{"text.txt", Text(50000)}};
    std::string first;
    for (const int level : {7, 1, 9}) {
        TempDir dir;
        const std::string archive = dir / "d.bh";
        ASSERT_TRUE(BhFiles(dir, archive, files, [&](TBlakHole& w) {
                        w.SetCompressMethod(cmDeflate);
                        w.SetLevel(level);
                    }).ok);
        const std::string bytes = ReadFileBytes(archive);
        EXPECT_EQ(FirstHeader(bytes).Method, 8);
        // The first level's output becomes the reference, and levels 1 and 9 must then match it
        // byte for byte.
        if (first.empty()) first = bytes.substr(15); // past the date
        EXPECT_EQ(bytes.substr(15), first) << level;
    }
}

TEST(BhWriter, UpdateKeepsTheOriginalProgramsEntriesAndDeleteDropsMatches) {
    TempDir dir;
    const std::string archive = dir / "packed.bh";
    // The archive under test is a copy, so the corpus file itself is never changed.
    fs::copy_file(BRINDLE_TEST_DATA "/corpus/bh/pascalvault_packed.bh", archive);
    const std::string before = ReadFileBytes(archive);
    Files expected = ExtractOurs(dir, archive);
    ASSERT_TRUE(expected.contains("test.txt"));

    ASSERT_TRUE(BhFiles(dir, archive, {{"added.txt", Text(3000)}}).ok);
    // The original bytes must remain an unchanged prefix, so the new entry is only appended after
    // them.
    EXPECT_EQ(ReadFileBytes(archive).substr(0, before.size()), before);
    expected["added.txt"] = Text(3000);
    EXPECT_EQ(ExtractOurs(dir, archive), expected);

    TBlakHole del;
    del.SetArchiveFile(archive);
    del.SetFileSpec({"added.txt"});
    del.Switch = swDelete;
    ASSERT_TRUE(RunCompress(del).ok);
    // Deleting the added entry must give back exactly the original file, not merely the same
    // contents.
    EXPECT_EQ(ReadFileBytes(archive), before);
}

TEST(BhWriter, RefusesToRewriteADamagedArchive) {
    const std::string whole = ReadFileBytes(BRINDLE_TEST_DATA "/corpus/bh/pascalvault_packed.bh");
    struct Row {
        const char* label;
        std::string bytes;
        int32_t code;
    };
    const std::vector<Row> rows = {
        {"NotAnArchive", std::string(300, 'x'), E_INVALIDARCTYPE},
        {"DataCut", whole.substr(0, whole.size() - 10), E_BADHEADER},
        {"JunkAfterTheLastEntry", whole + "junk", E_BADHEADER},
    };
    for (const Row& row : rows) {
        TempDir dir;
        // Each row gets its own folder and file, so a refused update can be checked against
        // exactly the bytes written here.
        const std::string archive = dir.Write("bad.bh", row.bytes);
        const WriterLog log = BhFiles(dir, archive, {{"new.txt", "new"}});
        EXPECT_FALSE(log.ok) << row.label;
        EXPECT_TRUE(log.Has(row.code)) << row.label;
        // The damaged file must stay byte for byte as written, and no staged output may remain
        // beside it.
        EXPECT_EQ(ReadFileBytes(archive), row.bytes) << row.label;
        EXPECT_TRUE(LeftoverTemps(dir.path()).empty()) << row.label;
    }
}
