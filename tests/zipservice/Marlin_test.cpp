// Guards the ZIP service's directory list and comment writer: where the end
// record is found (comment, padding, garbage), stub sizes and the structure
// warning, ZIP64 directories, name conversion by host and code page, failures
// that must leave the component empty, and comment writes that replace the file
// instead of changing it in place.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Bytes.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "zipservice/Marlin.h"

using namespace zipservice;
using testing_support::Le16;
using testing_support::Le32;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::ZipBuilder;

namespace {

// Archives written by other tools, found under the build's test-data folder, so the listing is
// checked against real writers and not only against ZipBuilder's output.
const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/zip/";

// Two stored entries. The second entry has an entry comment, and its local header offset is
// derived from the first entry's sizes in EntriesKeepTheirHeaderFieldsAndEvents.
std::string TwoEntries() {
    return ZipBuilder()
        .Add({.name = "docs/readme.txt", .data = "hello"})
        .Add({.name = "main.c", .data = "int main;", .comment = "entry note"})
        .Build();
}

// Reads the little-endian 32-bit value at the offset, adds to it with unsigned wraparound, and
// writes it back. The loop reads the high byte first, so the bytes 2C 01 00 00 give 300.
void AddToLe32(std::string& bytes, size_t at, uint32_t add) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    bytes.replace(at, 4, Le32(v + add));
}

std::vector<std::string> Names(const TMarlin& m) {
    std::vector<std::string> names;
    for (const ZipDirEntry& e : m.DirEntries())
        names.push_back(e.FileName);
    return names;
}

// A snapshot of what the component shows after one listing, taken before the TempDir and the
// TMarlin go away.
struct TListed {
    std::vector<std::string> names;
    int64_t archiveStart;
    int32_t lastErrCode;
    bool isSpanned;
    std::vector<std::string> messages; // OnMessage texts
    int dirUpdates = 0;
    std::string zipFileName; // after List
};

// The handlers are set before SetZipFileName because that setter lists the archive at once.
// Setting them afterwards would miss the listing's only events.
TListed ListBytes(const std::string& bytes, CodePageOpts codePage = cpAuto) {
    TempDir dir;
    const std::string path = dir.Write("a.zip", bytes);
    TMarlin m;
    m.CodePage = codePage;
    TListed l;
    // ReportCaught always passes 0 as the code and puts the error id in LastErrCode, so a nonzero
    // code here would mean a different caller.
    m.OnMessage = [&](TMarlin&, int32_t code, const std::string& text) {
        EXPECT_EQ(code, 0);
        l.messages.push_back(text);
    };
    m.OnDirUpdate = [&](TMarlin&) { ++l.dirUpdates; };
    m.SetZipFileName(path);
    l.names = Names(m);
    l.archiveStart = m.ArchiveStart();
    l.lastErrCode = m.LastErrCode;
    l.isSpanned = m.IsSpanned();
    l.zipFileName = m.ZipFileName();
    return l;
}

} // namespace

// The end record search first tries the last 22 bytes of the file. If they fail, it scans a tail
// window of at most 65535 + 22 bytes backwards.
TEST(MarlinList, EndRecordPlacesAndTrailingBytes) {
    const std::string zip = TwoEntries();
    const std::string maxComment =
        ZipBuilder().Add({.name = "a.txt", .data = "x"}).Comment(std::string(65535, 'c')).Build();
    // Padding counts as padding only if the file size is a multiple of 512, fewer than 512 bytes
    // follow the comment, and all of them are zero. The 600 zeros below break the second rule.
    std::string padded = zip + std::string(512 - zip.size() % 512, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;
        int32_t errCode;
    } cases[] = {
        {"plain", zip, 2, 0},
        {"only an end record", ZipBuilder().Build(), 0, 0},
        {"largest comment", maxComment, 1, 0},
        {"zeros up to a sector", padded, 2, 0},
        {"zeros past a sector", zip + std::string(600, '\0'), 2, ZS_GarbageWarning},
        {"garbage", zip + "trailing junk", 2, ZS_GarbageWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TListed l = ListBytes(c.bytes);
        EXPECT_EQ(l.names.size(), c.entries);
        EXPECT_EQ(l.lastErrCode, c.errCode);
        EXPECT_EQ(l.dirUpdates, 1);
        // Record stores a warning without calling OnMessage; only ReportCaught raises a message.
        EXPECT_TRUE(l.messages.empty()); // warnings are recorded, not raised
    }
    // With only an end record, the archive ends 22 bytes from its start, so archiveStart is 0. For
    // TwoEntries, the smallest local offset is 0, and the stored and computed directory offsets
    // agree.
    EXPECT_EQ(ListBytes(ZipBuilder().Build()).archiveStart, 0);
    EXPECT_EQ(ListBytes(zip).archiveStart, 0);
}

// The directory offset is taken as the end record's position minus the central directory's size.
// If that differs from the stored offset, ZS_StructureWarning is set and the difference is added
// to archiveStart. Here both come to 300.
TEST(MarlinList, StubSizeAndStructureWarning) {
    const std::string stub(300, 'S');
    // Unadjusted: offsets still count from the archive's own start.
    const TListed raw = ListBytes(stub + TwoEntries());
    EXPECT_EQ(raw.names.size(), 2u);
    EXPECT_EQ(raw.archiveStart, 300);
    EXPECT_EQ(raw.lastErrCode, ZS_StructureWarning);

    // Adjusted: every offset counts from the start of the file.
    std::string adjusted = stub + TwoEntries();
    // Byte 42 of each central header holds its local header offset. Searching from at + 1 finds
    // every header in turn.
    for (size_t at = adjusted.find("PK\1\2"); at != std::string::npos;
         at = adjusted.find("PK\1\2", at + 1))
        AddToLe32(adjusted, at + 42, 300);
    // Byte 16 of the end record holds the central directory's offset. Once it is moved too,
    // computed and stored offsets match, and the smallest local offset alone gives 300.
    AddToLe32(adjusted, adjusted.find("PK\5\6") + 16, 300);
    const TListed fixed = ListBytes(adjusted);
    EXPECT_EQ(fixed.names.size(), 2u);
    EXPECT_EQ(fixed.archiveStart, 300);
    EXPECT_EQ(fixed.lastErrCode, 0);

    // A self-extractor of another tool that left the offsets as they were.
    TMarlin m;
    m.SetZipFileName(kCorpus + "infozip_sfx_elf_stub_raw_offsets.exe");
    EXPECT_GT(m.EntryCount(), 0);
    EXPECT_GT(m.ArchiveStart(), 0);
    EXPECT_EQ(m.LastErrCode, ZS_StructureWarning);
}

TEST(MarlinList, FailuresLeaveTheComponentEmpty) {
    std::string badSignature = TwoEntries();
    // Byte 3 of the first central signature is changed, so the header read fails even though the
    // end record is intact.
    badSignature[badSignature.find("PK\1\2") + 3] = 9;
    std::string cutDirectory = TwoEntries();
    // The end record still states the old directory size, so the computed directory start lands 30
    // bytes early, inside file data, where no central signature is found.
    cutDirectory.erase(cutDirectory.find("PK\1\2") + 10, 30); // the end record now points short
    // A span signature followed by a local signature marks the file as spanned. With no end record
    // and no disk number taken from the volume label, the error is DS_FirstFileOnHD.
    const std::string spanFirst = Le32(0x08074B50) + Le32(0x04034B50) + std::string(40, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        int32_t errCode;
    } cases[] = {
        {"not a zip", "just some text that is long enough to be scanned", DS_NoValidZip},
        {"empty file", "", DS_NoValidZip},
        {"wrong central signature", badSignature, DS_CEHWrongSig},
        {"directory cut short", cutDirectory, DS_CEHWrongSig},
        {"first part of a span", spanFirst, DS_FirstFileOnHD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TListed l = ListBytes(c.bytes);
        EXPECT_TRUE(l.names.empty());
        EXPECT_EQ(l.lastErrCode, c.errCode);
        ASSERT_EQ(l.messages.size(), 1u);
        EXPECT_EQ(l.messages[0], LoadZipStr(c.errCode));
        // ListFailed clears the file name, the entries and archiveStart, but OnDirUpdate still
        // fires once.
        EXPECT_TRUE(l.zipFileName.empty());
        EXPECT_EQ(l.archiveStart, 0);
        EXPECT_EQ(l.dirUpdates, 1);
    }
    // One byte is too short for the 8-byte span check, so the spanned flag stays off.
    EXPECT_TRUE(ListBytes("x").isSpanned == false);
}

// 65,540 entries without ZIP64 records: the end record's count wrapped to 4.
TEST(MarlinList, EntryCountPastSixteenBits) {
    ZipBuilder b;
    for (int i = 0; i < 65540; ++i)
        b.Add({.name = "f" + std::to_string(i), .data = ""});
    const TListed l = ListBytes(b.Build());
    ASSERT_EQ(l.names.size(), 65540u);
    EXPECT_EQ(l.names.back(), "f65539");
    EXPECT_EQ(l.lastErrCode, 0);
}

// A missing file is not an error: List returns before its try block, with LastErrCode already
// cleared by ResetDirectory.
TEST(MarlinList, MissingFileListsNothingAndStillUpdates) {
    TMarlin m;
    int updates = 0;
    m.OnDirUpdate = [&](TMarlin&) { ++updates; };
    m.SetZipFileName("/nonexistent/folder/a.zip");
    EXPECT_EQ(m.EntryCount(), 0);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(m.LastErrCode, 0);
}

TEST(MarlinList, EntriesKeepTheirHeaderFieldsAndEvents) {
    TempDir dir;
    const std::string path = dir.Write("a.zip", TwoEntries());
    TMarlin m;
    std::vector<int32_t> seq;
    // OnNewName numbers entries from 1, once per header, in directory order.
    m.OnNewName = [&](TMarlin&, int32_t n, const ZipDirEntry&) { seq.push_back(n); };
    m.SetZipFileName(path);
    EXPECT_EQ(seq, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(m.EntryCount(), 2);
    const ZipDirEntry& e = m.DirEntries()[1];
    EXPECT_EQ(e.FileName, "main.c");
    EXPECT_EQ(e.FileComment, "entry note");
    EXPECT_EQ(e.UncompressedSize, 9u);
    EXPECT_EQ(e.UncompressedSize64, 9u);
    EXPECT_EQ(e.DateTime, 0x52CF6479u);
    // The first entry's local header takes 30 fixed bytes, plus the 15-byte name, plus the 5 data
    // bytes.
    EXPECT_EQ(e.RelOffLocalHdr, 30u + 15 + 5);
    EXPECT_EQ(e.HostVersionNo, 0);
    EXPECT_EQ(e.MadeByVersion, 20);
    EXPECT_FALSE(e.Encrypted);
}

// Under cpAuto, names go through the engine's catalogue naming, so those cases pin its rules. The
// other code pages use ConvertsNames, where the host is the high byte of versionMadeBy.
TEST(MarlinList, NamesConvertByHostAndCodePage) {
    const std::string oem = "caf\x82.txt"; // CP437 e-acute
    const std::string utf8 = "caf\xC3\xA9.txt";
    struct Case {
        const char* what;
        std::string stored;
        uint16_t madeBy;
        uint16_t flags;
        CodePageOpts codePage;
        std::string expected;
    } cases[] = {
        {"DOS host under cpAuto", "dir/" + oem, 20, 0, cpAuto, "dir\\" + utf8},
        {"DOS host under cpNone", oem, 20, 0, cpNone, "caf\xC2\x82.txt"},
        {"Unix host keeps UTF-8", utf8, 0x0300 | 30, 0, cpAuto, utf8},
        {"Unix host, DOS bytes under cpAuto", oem, 0x0300 | 30, 0, cpAuto, utf8},
        {"NTFS host under cpAuto", oem, 0x0A00 | 20, 0, cpAuto, utf8},
        {"Unix host under cpOEM", oem, 0x0300 | 30, 0, cpOEM, utf8},
        {"OS/2 host always converts", oem, 0x0600 | 20, 0, cpNone, utf8},
        {"NTFS host of version 5.0", oem, 0x0B00 | 50, 0, cpNone, utf8},
        {"UTF-8 flag", utf8, 20, 0x0800, cpAuto, utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip =
            ZipBuilder()
                .Add({.name = c.stored, .data = "x", .flags = c.flags, .versionMadeBy = c.madeBy})
                .Build();
        EXPECT_EQ(ListBytes(zip, c.codePage).names, std::vector<std::string>{c.expected});
    }
}

TEST(MarlinList, RealArchivesOfOtherTools) {
    struct Case {
        const char* file;
        int32_t entries;
        const char* firstName;
    } cases[] = {
        {"infozip_zip64_forced.zip", 6, "readme_crlf.txt"},
        {"libarchive_test_read_format_zip_zip64a.zip", 1, "-"},
        {"bsdtar_deflate.zip", 8, "readme_crlf.txt"},
        {"zip2_windows-7zip.zip", 1, "\xE4\xBD\xA0\xE5\xA5\xBD.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TMarlin m;
        m.SetZipFileName(kCorpus + c.file);
        ASSERT_EQ(m.EntryCount(), c.entries);
        EXPECT_EQ(m.DirEntries()[0].FileName, c.firstName);
        EXPECT_EQ(m.LastErrCode, 0);
    }
    // A forced ZIP64 archive stores 0xFFFFFFFF in its classic fields. A 64-bit size below that
    // shows the value came from the ZIP64 extra field.
    TMarlin m;
    m.SetZipFileName(kCorpus + "infozip_zip64_forced.zip");
    for (const ZipDirEntry& e : m.DirEntries())
        EXPECT_LT(e.UncompressedSize64, 0xFFFFFFFFull) << e.FileName; // ZIP64 values taken
}

TEST(MarlinComment, WritesThroughAReplacementFile) {
    TempDir dir;
    const std::string path = dir.Write(
        "a.zip", ZipBuilder().Add({.name = "a.txt", .data = "x"}).Comment("old comment").Build());
    const std::string before = ReadFileBytes(path);
    // A second name for the same file shows whether the file was changed in place.
    const std::string link = dir / "link.zip";
    // The rewrite renames a new file over the path. The hard link keeps the old file, so its bytes
    // show that nothing was changed in place.
    std::filesystem::create_hard_link(path, link);

    TMarlin m;
    m.SetZipFileName(path);
    EXPECT_EQ(m.ArchiveComment(), "old comment");
    m.SetArchiveComment("new comment \xC3\xA9"); // converts to OEM on the way out
    EXPECT_EQ(m.LastErrCode, 0);
    EXPECT_EQ(ReadFileBytes(link), before);
    const std::string after = ReadFileBytes(path);
    // "new comment " is 12 bytes and the converted letter is 1 byte, giving a comment length of
    // 13.
    EXPECT_EQ(after.substr(after.size() - 13), "new comment \x82");
    // Everything before the 2-byte comment length is copied unchanged; only the length field and
    // the comment differ.
    EXPECT_EQ(after.substr(0, before.size() - 11),
              before.substr(0, before.size() - 11 - 2) + Le16(13));

    m.SetZipFileName(path);
    EXPECT_EQ(m.ArchiveComment(), "new comment \xC3\xA9");
    m.SetArchiveComment("");
    // Removing the 2-byte length field and the 11-byte old comment from the original, then
    // appending a zero length, leaves an archive that ends with its end record.
    EXPECT_EQ(ReadFileBytes(path), before.substr(0, before.size() - 13) + Le16(0));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.is_regular_file();
    // Only a.zip and link.zip remain: the temporary file was renamed into place and did not stay
    // beside the archive.
    EXPECT_EQ(files, 2u); // no temporary file left behind
}

TEST(MarlinComment, FailuresLeaveTheArchiveAsItWas) {
    TempDir dir;
    const std::string path = dir.Write(
        "a.zip", ZipBuilder().Add({.name = "a.txt", .data = "x"}).Comment("keep").Build());
    const std::string before = ReadFileBytes(path);

    TMarlin unnamed;
    std::vector<std::string> messages;
    unnamed.OnMessage = [&](TMarlin&, int32_t, const std::string& t) { messages.push_back(t); };
    // With no file name, SetArchiveComment throws DS_NoInFile. In its catch block, List runs first
    // and clears LastErrCode, then ReportCaught sets the error, which is why the error survives.
    unnamed.SetArchiveComment("x");
    EXPECT_EQ(unnamed.LastErrCode, DS_NoInFile);
    EXPECT_EQ(messages, std::vector<std::string>{LoadZipStr(DS_NoInFile)});

    // The file changed after it was listed: the end record is no longer there.
    TMarlin m;
    m.SetZipFileName(path);
    // Same size, so the stored end record position is still inside the file, but its signature no
    // longer matches. The write stops before any temporary file is made.
    const std::string replaced(before.size(), 'z');
    dir.Write("a.zip", replaced);
    m.SetArchiveComment("changed");
    EXPECT_EQ(m.LastErrCode, DS_EOCBadRead);
    EXPECT_EQ(ReadFileBytes(path), replaced);
    // The catch block lists again. That listing fails as DS_NoValidZip, and then ReportCaught
    // replaces the code with DS_EOCBadRead.
    EXPECT_EQ(m.EntryCount(), 0); // read again: it is no archive now
}

TEST(MarlinProperties, DefaultsAndSetterRules) {
    TMarlin m;
    EXPECT_EQ(m.AddCompLevel, 9);
    EXPECT_EQ(m.SFXOptions, SFXOpts{SFXCheckSize});
    EXPECT_TRUE(m.AddStoreSuffixes.Contains(assLHA));
    EXPECT_FALSE(m.AddStoreSuffixes.Contains(assEXE));
    EXPECT_EQ(m.MinFreeVolumeSize, 65536);
    EXPECT_EQ(m.PasswordReqCount(), 1u);
    // SetPasswordReqCount clamps to 15, SetDLLDirectory drops one trailing slash or backslash, and
    // SetPassword keeps the first 255 characters.
    m.SetPasswordReqCount(40);
    EXPECT_EQ(m.PasswordReqCount(), 15u);
    m.SetDLLDirectory("/opt/brindle/");
    EXPECT_EQ(m.DLLDirectory(), "/opt/brindle");
    m.SetPassword(std::string(300, 'p'));
    EXPECT_EQ(m.Password().size(), 255u);
    EXPECT_STREQ(m.VersionInfo(), "1.60 K");
}

TEST(MarlinMessages, ResourceTextsAndFormatting) {
    EXPECT_EQ(LoadZipStr(10204), "Warning - Garbage at the end of the zipfile!");
    // An id with no text gives a notice that names the id, rather than an empty string.
    EXPECT_EQ(LoadZipStr(4242),
              "ZipMsgXX.res is probably not linked to the executable\nMissing String ID is: 4242");
    EXPECT_STREQ(EMarlin(DS_NotLastInSet, 3, true).what(),
                 "This is the 3th disk in a backup set,\nplease insert the last disk of this set");
    EXPECT_STREQ(EMarlin(DS_DriveNoMount, std::string("/media/x"), true).what(),
                 "Drive /media/x is NOT defined");
    EXPECT_STREQ(EMarlin(10304, 7, false).what(), "Error 7 occurred during Auto SFX creation.");
}
