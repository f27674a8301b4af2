// Guards the ZIP and JAR writers: what they write reads back to the same files
// through our own extractor and through unzip and 7z (empty, incompressible,
// deep, non-ASCII, many, encrypted), the header fields readers rely on, a fresh
// random encryption header per entry, archives stored rather than deflated,
// ZIP64 records once the entry count outgrows 16 bits, and old entries with
// 64-bit data descriptors copied whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/base/vroBytes.h"
#include "engine/extract/vroUnZip.h"
#include "engine/formats/vroZipExtra.h"
#include "engine/write/vroJar.h"
#include "engine/write/vroZipIT.h"
#include "support/Bytes.h"
#include "support/ExtractLog.h"
#include "support/Listing.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Zips the files below dir/src into dir/out.zip, which must go without a fault.
std::string ZipFiles(const TempDir& dir, const Files& files, const std::string& password = {},
                     const std::function<void(TZip&)>& configure = {}) {
    const std::string archive = dir / "out.zip";
    const WriterLog log = ArchiveFiles<TZip>(dir, archive, files, [&](TZip& zip) {
        zip.Password = password;
        if (configure) configure(zip);
    });
    EXPECT_TRUE(log.ok);
    EXPECT_TRUE(log.errors.empty());
    return archive;
}

// The fields of the first local header and the first central header.
struct WrittenHeaders {
    TZipLocalHeader local;
    TZipCentralHeader central;
};

WrittenHeaders HeadersOf(const std::string& zip) {
    const auto* p = reinterpret_cast<const uint8_t*>(zip.data());
    const size_t end = zip.size() - TZipEndRecord::kSize;
    const TZipEndRecord e = TZipEndRecord::Parse(p + end);
    return {TZipLocalHeader::Parse(p), TZipCentralHeader::Parse(p + e.CentralOffset)};
}

std::string UnzipTest(const std::string& archive, const std::string& password) {
    return "unzip -tqq " + (password.empty() ? "" : "-P " + password + " ") + Quoted(archive);
}

std::string SevenZipTest(const std::string& archive, const std::string& password) {
    return "7z t -p" + Quoted(password) + " " + Quoted(archive);
}

} // namespace

TEST(ZipWriter, RoundTripsThroughOurReaderAndPeers) {
    Files many;
    for (int i = 0; i < 300; ++i)
        many["f" + std::to_string(i) + ".txt"] = "small file " + std::to_string(i);
    struct Row {
        const char* label;
        Files files;
        std::string password;
    };
    const std::vector<Row> rows = {
        {"EmptyFile", {{"empty.txt", ""}}, ""},
        {"Incompressible", {{"noise.bin", RandomBytes(200000)}}, ""},
        {"Compressible", {{"text.txt", RepeatingText(100000)}}, ""},
        {"DeepFolders", {{"a/b/c/d/e/f/g.txt", "deep"}, {"a/top.txt", "top"}}, ""},
        {"NonAsciiNames", {{"naïve/snow☃.txt", "unicode"}, {"Ünïcödé.txt", "x"}}, ""},
        {"ManySmallFiles", many, ""},
        {"Password",
         {{"secret.txt", RepeatingText(5000)}, {"empty.txt", ""}, {"noise.bin", RandomBytes(1000)}},
         "sesame"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string archive = ZipFiles(dir, row.files, row.password);
        TUnZIP x;
        const ExtractLog log =
            RunExtractor(x, archive, dir / "out", false,
                         row.password.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{row.password});
        EXPECT_TRUE(log.ok && log.errors.empty()) << row.label;
        EXPECT_EQ(Snapshot(dir / "out"), row.files) << row.label;
        EXPECT_TRUE(PeerAcceptsIfPresent("unzip", UnzipTest(archive, row.password))) << row.label;
        EXPECT_TRUE(PeerAcceptsIfPresent("7z", SevenZipTest(archive, row.password))) << row.label;
    }
}

// AES entries: method 99 with the real method in the AES field; what the
// deflater made bigger is stored instead, the field following it; empty files
// carry no cipher. Sizes cross the counter's key-stream refills.
TEST(ZipWriter, AesEntriesReadBackThroughOurReaderAnd7z) {
    const Files files = {
        {"text.txt", RepeatingText(70001)}, {"noise.bin", RandomBytes(33333)}, {"empty.txt", ""}};
    const auto useAes = [](TZip& zip) { zip.UseAes = true; };
    {
        TempDir one;
        const WrittenHeaders h = HeadersOf(
            ReadFileBytes(ZipFiles(one, {{"text.txt", RepeatingText(100)}}, "SECRET", useAes)));
        EXPECT_EQ(h.local.Method, kZipAesMethod);
        EXPECT_EQ(h.central.Method, kZipAesMethod);
        EXPECT_EQ(h.local.VersionNeeded, 51);
        EXPECT_EQ(h.local.Flags & 1, 1);
    }
    TempDir dir;
    const std::string archive = ZipFiles(dir, files, "SECRET", useAes);
    EXPECT_EQ(ExtractedWith<TUnZIP>(dir, archive, {"SECRET"}), files);
    if (!ToolOnPath("7z")) GTEST_SKIP() << "7z is not installed";
    EXPECT_TRUE(PeerAccepts(SevenZipTest(archive, "SECRET")));
    EXPECT_FALSE(PeerAccepts(SevenZipTest(archive, "wrong")));
    EXPECT_EQ(ExtractedByPeer(dir, "7z x -y -pSECRET -o{o} {a}", archive), files);
}

TEST(ZipWriter, HeaderFieldsByLevelAndCentralConstants) {
    struct Row {
        TDeflateType type;
        uint16_t levelBits;
    };
    for (const Row& row : {Row{dtDeflateF, 4}, Row{dtDeflateN, 0}, Row{dtDeflateX, 2}}) {
        TempDir dir;
        const WrittenHeaders h =
            HeadersOf(ReadFileBytes(ZipFiles(dir, {{"a.txt", RepeatingText(20000)}}, "",
                                             [&](TZip& z) { z.SetDeflateType(row.type); })));
        EXPECT_EQ(h.local.Method, 8);
        EXPECT_EQ(h.local.Flags, row.levelBits) << int(row.type);
        EXPECT_EQ(h.central.Flags, row.levelBits);
        EXPECT_EQ(h.central.VersionNeeded, 9);
        EXPECT_EQ(h.central.InternalAttr, 1);
        EXPECT_EQ(h.central.PackedSize, h.local.PackedSize);
        EXPECT_EQ(h.local.Crc, h.central.Crc);
    }
}

TEST(ZipWriter, EmptyAndEncryptedEntriesAndFreshEncryptionHeaders) {
    TempDir dir;
    const std::string data = RandomBytes(5000);
    const std::string zip =
        ReadFileBytes(ZipFiles(dir, {{"a.bin", data}, {"b.bin", data}, {"e.txt", ""}}, "pw"));
    const auto* p = reinterpret_cast<const uint8_t*>(zip.data());
    const TZipEndRecord end = TZipEndRecord::Parse(p + zip.size() - TZipEndRecord::kSize);
    std::map<std::string, std::pair<TZipLocalHeader, std::string>> locals;
    size_t pos = end.CentralOffset;
    for (int i = 0; i < end.TotalEntries; ++i) {
        const TZipCentralHeader c = TZipCentralHeader::Parse(p + pos);
        const std::string name = zip.substr(pos + 46, c.NameLength);
        const TZipLocalHeader l = TZipLocalHeader::Parse(p + c.LocalOffset);
        EXPECT_EQ(c.PackedSize, l.PackedSize) << name;
        locals[name] = {l, zip.substr(c.LocalOffset + 30 + l.NameLength, 12)};
        pos += 46 + c.NameLength + c.ExtraLength + c.CommentLength;
    }
    const TZipLocalHeader& empty = locals["e.txt"].first;
    EXPECT_EQ(empty.Flags, 0);
    EXPECT_EQ(empty.Method, 0);
    EXPECT_EQ(empty.Crc, 0u);
    EXPECT_EQ(empty.PackedSize, 0u);
    const TZipLocalHeader& a = locals["a.bin"].first;
    EXPECT_EQ(a.Flags & 1, 1);
    EXPECT_EQ(a.PackedSize, 5000u + 12); // stored: deflate cannot shrink it
    // The same file under the same password: the random bytes must differ.
    EXPECT_NE(locals["a.bin"].second, locals["b.bin"].second);
}

TEST(ZipWriter, ArchivesAreStoredWhileStoreAlreadyCompressedFilesIsOn) {
    struct Row {
        const char* name;
        bool storeCompressed;
        uint16_t method;
    };
    for (const Row& row : {Row{"x.zip", true, 0}, Row{"x.ARJ", true, 0}, Row{"x.exe", true, 8},
                           Row{"x.zip", false, 8}}) {
        TempDir dir;
        const WrittenHeaders h = HeadersOf(
            ReadFileBytes(ZipFiles(dir, {{row.name, RepeatingText(20000)}}, "", [&](TZip& z) {
                z.StoreAlreadyCompressedFiles = row.storeCompressed;
            })));
        EXPECT_EQ(h.local.Method, row.method) << row.name << " " << row.storeCompressed;
    }
}

TEST(ZipWriter, JarIsTheSameFormatUnderItsOwnExtension) {
    TempDir dir;
    dir.Write("src/Main.class", "\xCA\xFE\xBA\xBE");
    TJar jar;
    jar.SetArchiveFile(dir / "app");
    EXPECT_EQ(jar.ArchiveFile(), dir / "app.jar");
    jar.SetFileSpec({dir / "src/*"});
    ASSERT_TRUE(RunCompress(jar).ok);
    EXPECT_EQ(Names(ListArchive(dir / "app.jar")), std::vector<std::string>{"Main.class"});
}

// More entries than the end record's 16-bit count: ZIP64 end records carry it.
TEST(ZipWriter, Zip64RecordsBeyond65535Entries) {
    TempDir dir;
    fs::create_directories(dir / "src");
    constexpr int kCount = 65536 + 10;
    for (int i = 0; i < kCount; ++i)
        std::fclose(std::fopen((dir / ("src/" + std::to_string(i))).c_str(), "w"));
    const std::string archive = ZipFiles(dir, {});
    const Listing l = ListArchive(archive);
    EXPECT_EQ(l.entries.size(), size_t{kCount});
    const std::string zip = ReadFileBytes(archive);
    EXPECT_NE(zip.find("PK\x06\x06"), std::string::npos);
    EXPECT_TRUE(PeerAcceptsIfPresent("unzip", UnzipTest(archive, "")));
    EXPECT_TRUE(PeerAcceptsIfPresent("7z", SevenZipTest(archive, "")));
}

// An old entry written as a stream with ZIP64 local sizes ends in a 24-byte data
// descriptor although its sizes are small; adding to that archive must copy the
// entry whole, descriptor and all, so that the next local header follows it.
// (unzip and 7z go by the central directory and miss a cut descriptor; a
// streaming reader does not.)
TEST(ZipWriter, OldEntryWithZip64DescriptorIsCopiedWhole) {
    TempDir dir;
    const std::string original =
        ReadFileBytes(BRINDLE_TEST_DATA "/corpus/zip/libarchive_test_read_format_zip_zip64a.zip");
    dir.Write("out.zip", original);
    const size_t entryLength = Le32At(original, original.size() - TZipEndRecord::kSize + 16);
    const std::string archive = ZipFiles(dir, {{"new.txt", "new"}});
    const std::string written = ReadFileBytes(archive);
    EXPECT_EQ(written.substr(0, entryLength), original.substr(0, entryLength));
    EXPECT_EQ(written.substr(entryLength, 4), "PK\3\4");
    EXPECT_EQ(ListArchive(archive).entries.size(), 2u);
    EXPECT_TRUE(PeerAcceptsIfPresent("unzip", UnzipTest(archive, "")));
}
