// Guards the component base: block I/O (ciphers, CRC registers, line-end
// translation, short writes), numbered errors and their silence under Cancel,
// volume naming and the next-volume and spanned-disk protocols.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroZipCrypt.h"
#include "engine/component/vroBase.h"
#include "platform/Drives.h"
#include "platform/HostHooks.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::TempDir;

namespace {

// Collects the file name and error code of each OnError call, dropping the handler's other two
// strings, so tests can check how many errors were reported, with which codes and under which
// name.
struct ErrorLog {
    std::vector<std::pair<std::string, int32_t>> seen; // (FN, ECode)
    // Attach replaces any earlier OnError handler and captures this, so the log must outlive every
    // error the component can still report.
    void Attach(TZipCommon& c) {
        c.OnError = [this](TZipCommon&, const std::string& fn, const std::string&,
                           const std::string&, int32_t code) { seen.emplace_back(fn, code); };
    }
};

// Lets tests start a run the way a component's public operation does.
class TestComponent : public TZipCommon {
public:
    using TZipCommon::BeginRun;
};

// Accepts only the first `capacity` bytes, like a full disk.
class FullDiskStream : public platform::TMemoryStream {
public:
    // capacity_ is the total number of bytes the stream will ever hold, counted across all writes.
    explicit FullDiskStream(int64_t capacity) : capacity_(capacity) {}
    int64_t Write(const void* buffer, int64_t n) override {
        // Room left is clamped at zero, so once the stream is full every later write is offered
        // zero bytes. For capacity 4 and a 10-byte write at size 0, room is 4 and min(10, 4)
        // passes 4 bytes on.
        const int64_t room = std::max<int64_t>(0, capacity_ - Size());
        return TMemoryStream::Write(buffer, std::min(n, room));
    }

private:
    int64_t capacity_;
};

// Copies the stream's bytes into a string so stored output can be compared with string literals.
std::string Text(const platform::TMemoryStream& s) {
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

// data is taken by value because WriteBlock receives a mutable pointer to it, so the caller's
// string stays as it was. The CRC kind is fixed to crc32 and the flag after it to false.
int64_t Write(TZipCommon& c, platform::TStream& out, std::string data, bool addCrc = false) {
    return c.WriteBlock(&out, nullptr, addCrc, static_cast<int64_t>(data.size()), crc32, false,
                        reinterpret_cast<uint8_t*>(data.data()));
}

} // namespace

// Each row sends its blocks through one component into one stream, so the two-block rows check
// that translation remembers the last byte of the previous block. A CR ending "a\r" pairs with the
// LF opening "\nb", while "a" followed by "\n" still gains a CR.
TEST(BlockWrite, AsciiTranslationTurnsLoneLineFeedsIntoCrLf) {
    struct Row {
        const char* label;
        std::vector<std::string> blocks;
        std::string stored;
    } rows[] = {
        {"lone LF", {"a\nb"}, "a\r\nb"},
        {"CR LF unchanged", {"a\r\n"}, "a\r\n"},
        {"CR ending one block pairs with LF opening the next", {"a\r", "\nb"}, "a\r\nb"},
        {"LF opening a block after text", {"a", "\n"}, "a\r\n"},
        {"several", {"\n\n\r\n"}, "\r\n\r\n\r\n"},
    };
    // A fresh component per row keeps one row's trailing CR from affecting the next row.
    for (const Row& r : rows) {
        TestComponent c;
        c.AsciiTranslation = true;
        platform::TMemoryStream out;
        for (const std::string& b : r.blocks)
            Write(c, out, b);
        EXPECT_EQ(Text(out), r.stored) << r.label;
    }
}

// The register is compared without a final complement, so it holds the running value seeded with
// 0xFFFFFFFF. It matches the three bytes handed in, not the four bytes "a\r\nb" that were stored.
TEST(BlockWrite, CrcCoversTheBytesBeforeTranslation) {
    TestComponent c;
    c.AsciiTranslation = true;
    platform::TMemoryStream out;
    Write(c, out, "a\nb", true);
    EXPECT_EQ(c.CrcRegister, Crc32Update(0xFFFFFFFF, "a\nb", 3));
}

// FullDiskStream(4) accepts 4 of the 10 bytes. The shortfall must both reach OnError exactly once
// and throw EVroError carrying E_WRITE and its message text.
TEST(BlockWrite, ShortWriteIsFatal) {
    TestComponent c;
    ErrorLog log;
    log.Attach(c);
    FullDiskStream out(4);
    try {
        Write(c, out, "0123456789");
        FAIL() << "a short write must raise";
    } catch (const EVroError& e) {
        EXPECT_EQ(e.Code, E_WRITE);
        EXPECT_STREQ(e.what(), "Error writing to file");
    }
    // ASSERT stops the test before seen[0] is read when no error was logged.
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, E_WRITE);
}

// The CRC kind chooses the register. crc32 feeds CrcRegister, whose complement for the nine digits
// is the CRC-32 check value 0xCBF43926, and crc16 feeds Crc16Register, which must hold 0xBB3D for
// the same digits.
TEST(BlockRead, FeedsTheRegisterOfTheKindAsked) {
    TestComponent c;
    std::string data = "123456789";
    platform::TMemoryStream in(data.data(), data.size());
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(c.ReadBlock(&in, nullptr, 9, crc32, false, buf.data()), 9);
    EXPECT_EQ(~c.CrcRegister, 0xCBF43926u);
    // Rewinds so the CRC-16 read sees the same nine bytes the CRC-32 read did.
    in.Seek(0, platform::SeekOrigin::Begin);
    EXPECT_EQ(c.ReadBlock(&in, nullptr, 9, crc16, false, buf.data()), 9);
    EXPECT_EQ(c.Crc16Register, 0xBB3D);
    // Past the end: what is there, and a later read gives 0.
    EXPECT_EQ(c.ReadBlock(&in, nullptr, 9, crcNone, false, buf.data()), 0);
}

// With InputSource set to bsMemory, the stream argument is null and bytes come from InputMemory.
// InputMemoryRemaining caps the read, so asking for 8 gives 3, and the next request gives 0
// because the remainder was used up.
TEST(BlockRead, MemoryInputNeverReadsPastItsEnd) {
    TestComponent c;
    const uint8_t bytes[] = {1, 2, 3};
    c.InputSource = bsMemory;
    c.InputMemory = bytes;
    c.InputMemoryRemaining = 3;
    uint8_t buf[8] = {};
    EXPECT_EQ(c.ReadBlock(nullptr, nullptr, 8, crcNone, false, buf), 3);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(c.ReadBlock(nullptr, nullptr, 8, crcNone, false, buf), 0);
}

// The expected plaintext is made by XOR with "abc" repeated. Reading 4 and then 7 bytes decodes
// only if the second read starts at key position 4 % 3 = 1, that is 'b', rather than going back to
// 'a'.
TEST(BlockRead, ArjGarbleCyclesThroughTheKeyAcrossCalls) {
    TestComponent c;
    TArjGarble garble;
    garble.SetKey("abc");
    c.InstallCipher(&garble);
    const std::string plain = "hello world";
    std::string garbled = plain;
    for (size_t i = 0; i < garbled.size(); ++i)
        garbled[i] ^= "abc"[i % 3];
    platform::TMemoryStream in(garbled.data(), garbled.size());
    std::string out(plain.size(), '\0');
    auto* buf = reinterpret_cast<uint8_t*>(out.data());
    // The flag after crcNone asks ReadBlock to run the installed cipher over the bytes read.
    c.ReadBlock(&in, nullptr, 4, crcNone, true, buf);
    c.ReadBlock(&in, nullptr, 7, crcNone, true, buf + 4);
    EXPECT_EQ(out, plain);
}

// The same password is given to Init before encrypting and again before reading back, so decoding
// starts from the state encoding started from. The CRC register checked in between covers the
// plaintext, not the enciphered bytes.
TEST(BlockRead, ZipCipherRoundTrip) {
    TestComponent c;
    TZipCipher cipher;
    c.InstallCipher(&cipher);
    std::string data = "secret payload";
    const std::string plain = data;
    platform::TMemoryStream enciphered;
    cipher.Init("pw");
    c.EncryptBlock(&enciphered, nullptr, true, data.size(), crc32, true,
                   reinterpret_cast<uint8_t*>(data.data()));
    EXPECT_NE(Text(enciphered), plain);
    EXPECT_EQ(c.CrcRegister, Crc32Update(0xFFFFFFFF, plain.data(), plain.size()));

    cipher.Init("pw");
    // Rewinds so the read starts at the first enciphered byte.
    enciphered.Seek(0, platform::SeekOrigin::Begin);
    std::string back(plain.size(), '\0');
    c.ReadBlock(&enciphered, nullptr, back.size(), crcNone, true,
                reinterpret_cast<uint8_t*>(back.data()));
    EXPECT_EQ(back, plain);
}

// RaiseError passes the whole name "dir\\file.txt" to OnError and then throws. ReportError passes
// only the part after the last backslash, "other.txt", and returns. ErrorMessage gives the stored
// text as spelled, and an empty string for a code it has no text for, such as 12345.
TEST(Errors, RaiseReportsThenThrowsReportOnlyReports) {
    TestComponent c;
    ErrorLog log;
    log.Attach(c);
    EXPECT_THROW(c.RaiseError(E_CRCERROR, "dir\\file.txt"), EVroError);
    c.ReportError(E_BADHEADER, "dir\\sub\\other.txt");
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0], std::make_pair(std::string("dir\\file.txt"), int32_t(E_CRCERROR)));
    EXPECT_EQ(log.seen[1], std::make_pair(std::string("other.txt"), int32_t(E_BADHEADER)));
    EXPECT_STREQ(ErrorMessage(E_INCONSISTENTLOCAL), "Inconsistant local header");
    EXPECT_STREQ(ErrorMessage(12345), "");
}

// BeginRun makes c the run whose cancel flag decides. Once that flag is set, neither RaiseError
// nor ReportError calls OnError, but RaiseError still throws.
TEST(Errors, SilentWhileTheActiveComponentIsCancelled) {
    TestComponent c;
    ErrorLog log;
    log.Attach(c);
    c.BeginRun();
    c.SetCancel(true);
    EXPECT_THROW(c.RaiseError(E_FREAD), EVroError); // still ends the run
    c.ReportError(E_FREAD);
    EXPECT_TRUE(log.seen.empty());
}

// Progress and SetCancel each call the process-messages hook once, giving 2. The hook captures the
// local pumped by reference, so it is removed before the test returns.
TEST(Progress, CancelAndProgressLetMessagesRun) {
    int pumped = 0;
    platform::SetProcessMessagesHook([&] { ++pumped; });
    TestComponent c;
    std::pair<int, int> reported{-1, -1};
    c.OnProgress = [&](TZipCommon&, uint8_t f, uint8_t a) { reported = {f, a}; };
    // The comma operator sets both percentages in one statement; OnProgress must receive them as
    // file 30, archive 10.
    c.ProgressByFile = 30, c.ProgressByArchive = 10;
    c.Progress();
    c.SetCancel(false);
    platform::SetProcessMessagesHook(nullptr);
    EXPECT_EQ(reported, std::make_pair(30, 10));
    EXPECT_EQ(pumped, 2);
}

// SetFileSpec drops the empty entry and the folder part, keeping "NOTES.*", and matching ignores
// case. With true, only the name after the last backslash is compared; with false,
// "dir\\notes.txt" is compared whole and fails. A name matched by ExcludeSpec is refused even
// though FileSpec matches it.
TEST(Specs, IncludeByFileSpecExcludeByExcludeSpec) {
    TestComponent c;
    EXPECT_FALSE(c.SpecMatch("a.txt", true)); // an empty FileSpec matches nothing
    c.SetFileSpec({"", "C:\\docs\\NOTES.*"});
    ASSERT_EQ(c.FileSpec(), std::vector<std::string>{"NOTES.*"});
    EXPECT_TRUE(c.SpecMatch("dir\\notes.txt", true));
    EXPECT_FALSE(c.SpecMatch("dir\\notes.txt", false)); // the path is part of the name then
    c.SetExcludeSpec({"*.BAK"});
    EXPECT_FALSE(c.SpecMatch("notes.bak", true));
    EXPECT_TRUE(c.SpecMatch("notes.txt", true));
}

// The attribute starts as any-file. Clearing hidden twice leaves ftFileAttr at 63 - 2, the same as
// clearing it once, and also turns any-file off. SetAnyFile(false) changes only the flag,
// SetFileAttr(64) falls outside 0..63 and is ignored, and SetAnyFile(true) turns the flag back on.
TEST(FileAttr, BitsAndFlagsStayInStep) {
    TvroFileAttr a;
    EXPECT_TRUE(a.ftAnyFile());
    a.SetHidden(false);
    a.SetHidden(false);
    EXPECT_FALSE(a.ftHidden());
    EXPECT_FALSE(a.ftAnyFile());
    a.SetAnyFile(false); // leaves the bits alone
    EXPECT_EQ(a.ftFileAttr(), 63 - 2);
    a.SetFileAttr(64); // out of range: ignored
    EXPECT_EQ(a.ftFileAttr(), 63 - 2);
    a.SetAnyFile(true);
    EXPECT_TRUE(a.ftAnyFile());
}

// With VolumeLetter 'a', the extension is the letter plus two digits of the number: 1 gives ".a01"
// and 12 gives ".a12". A name without an extension just gains one. With VolumeNumber at 100 the
// letter is dropped and 120 fills all three places. An empty name or a negative number gives an
// empty result.
TEST(Volumes, VolumeFileNames) {
    TestComponent c;
    c.VolumeLetter = 'a';
    c.VolumeNumber = 1;
    EXPECT_EQ(c.VolumeFileName("/d/x.arj", 1), "/d/x.a01");
    // The stem keeps every dot but the extension's.
    EXPECT_EQ(c.VolumeFileName("/d/x.tar.arj", 12), "/d/x.tar.a12");
    EXPECT_EQ(c.VolumeFileName("/d/my.set.arj", 1), "/d/my.set.a01");
    EXPECT_EQ(c.VolumeFileName("/d/noext", 1), "/d/noext.a01");
    c.VolumeNumber = 100;
    EXPECT_EQ(c.VolumeFileName("/d/x.arj", 120), "/d/x.120");
    EXPECT_EQ(c.VolumeFileName("", 1), "");
    EXPECT_EQ(c.VolumeFileName("/d/x.arj", -1), "");
}

// With ArchiveSize at 500, volume 1000 is too many (E_MAXVOLUMES), and an empty name gives
// E_INVALIDFILENAME. After these failures ReadPosition is ArchiveSize + 1.
TEST(Volumes, NextVolumeRequest) {
    TempDir dir;
    const std::string second = dir.Write("x.a01", "data");
    TestComponent c;
    ErrorLog log;
    log.Attach(c);
    c.ArchiveSize = 500;

    std::string name = dir / "x.arj";
    EXPECT_FALSE(c.RequestNextVolume(name, 1000));
    // The parameter is a non-const reference, so the assignment empties name itself and the call
    // sees that variable.
    EXPECT_FALSE(c.RequestNextVolume(name = "", 1));
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0].second, E_MAXVOLUMES);
    EXPECT_EQ(log.seen[1].second, E_INVALIDFILENAME);
    EXPECT_EQ(c.ReadPosition, 501); // past the end: the walk stops

    int calls = 0;
    // The handler is called with id "1" and exists false on each try. The first try leaves the
    // missing name, so the request asks again, and the second try supplies an existing volume.
    c.OnNextVolume = [&](TZipCommon&, std::string& volume, const std::string& id, bool exists,
                         bool& cancel) {
        ++calls;
        EXPECT_EQ(id, "1");
        EXPECT_FALSE(exists);
        if (calls == 2) volume = second; // the host finds the volume on its second try
        cancel = false;
    };
    c.VolumeNumber = 1;
    name = dir / "missing.a01";
    // Success writes the found name back through the reference and moves VolumeNumber from 1 to 2.
    EXPECT_TRUE(c.RequestNextVolume(name, 1));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(name, second);
    EXPECT_EQ(c.VolumeNumber, 2);

    // A handler that leaves cancel alone makes the request fail, so cancel is preset to true
    // before the handler runs.
    c.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool, bool&) {};
    EXPECT_FALSE(c.RequestNextVolume(name, 2)); // Cancel left preset
}

// The archive starts with the spanned-ZIP signature, so ArcType reports atZipMV. ObtainNextDisk(2)
// asks the host with "2", and asks only once because the relabelled disk then matches. It then
// records disk 2 and the new label in EntryInfo.
TEST(SpannedDisks, NextDiskIsAskedForUntilItIsInTheDrive) {
    TempDir dir;
    const std::string disk = dir / "a";
    dir.Write("a/BACKUP.ZIP", "PK\7\x08 disk contents...........");
    platform::DeclareRemovableDisk(disk, "PKBACK# 001", 1);
    TestComponent c;
    c.SetArchiveFile(disk + "/BACKUP.ZIP");
    ASSERT_EQ(c.ArcType(), atZipMV);

    std::vector<std::string> asked;
    c.OnGetZipNextDisk = [&](TZipCommon&, const std::string& wanted, bool& cancel) {
        asked.push_back(wanted);
        platform::SetRemovableDiskLabel(disk, "PKBACK# 00" + wanted);
        cancel = false;
    };
    c.ObtainNextDisk(2);
    EXPECT_EQ(asked, std::vector<std::string>{"2"});
    EXPECT_EQ(c.CurrentDisk, 2);
    EXPECT_EQ(c.EntryInfo.VolumeName, "PKBACK# 002");

    // Leaving cancel untouched counts as a user abort: ObtainNextDisk throws and the component's
    // cancel flag is set.
    c.OnGetZipNextDisk = [](TZipCommon&, const std::string&, bool&) {};
    EXPECT_THROW(c.ObtainNextDisk(3), EVroError); // Cancel left preset: user abort
    EXPECT_TRUE(c.Cancel());
    // Declared disks are forgotten so later tests see ordinary folders.
    platform::ForgetRemovableDisks();
}

// The drive's folder is missing, so SelectDriveOf prompts through the retry hook. The hook creates
// the folder on the second prompt, so exactly two prompts appear. The declared serial 1 comes back
// as eight zero-padded digits.
TEST(SpannedDisks, UnreadableDriveShowsTheRetryPrompt) {
    TempDir dir;
    const std::string disk = dir / "empty-drive";
    platform::DeclareRemovableDisk(disk, "PKBACK# 001", 1); // folder missing: no disk
    std::vector<std::string> prompts;
    platform::SetAskRetryHook([&](const std::string& text) {
        prompts.push_back(text);
        if (prompts.size() == 2) std::filesystem::create_directory(disk); // disk inserted
        return true;
    });
    TDiskManager m;
    EXPECT_TRUE(m.SelectDriveOf(disk + "/x.zip"));
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0].find("is not accessible."), std::string::npos);
    EXPECT_EQ(m.VolumeNumber(), 1);
    EXPECT_EQ(m.SerialNumber(), "00000001");
    // The hook and the disk declarations are global, so they are cleared for the tests that
    // follow.
    platform::SetAskRetryHook(nullptr);
    platform::ForgetRemovableDisks();
}

// The first disk holds no end record, so ObtainLastDisk must ask the host. The handler replaces
// the file with 40 filler bytes and a 22-byte end record, and relabels the drive as disk 3.
TEST(SpannedDisks, LastDiskIsAskedForUntilItsEndRecordIsFound) {
    TempDir dir;
    const std::string disk = dir / "b";
    const std::string path = dir.Write("b/SET.ZIP", "PK\7\x08 first disk, no directory.....");
    platform::DeclareRemovableDisk(disk, "PKBACK# 001", 1);
    TestComponent c;
    c.SetArchiveFile(path);
    ASSERT_EQ(c.ArcType(), atZipMV);

    // The "last disk": an end record saying the directory starts at offset 5.
    const std::string end =
        std::string("PK\5\6", 4) + std::string(12, '\0') + std::string("\5\0\0\0\0\0", 6);
    // Counts the host's answers; one is enough because the end record is found after the first
    // swap.
    int asked = 0;
    c.OnGetZipLastDisk = [&](TZipCommon&, bool& cancel) {
        ++asked;
        dir.Write("b/SET.ZIP", std::string(40, 'd') + end);
        platform::SetRemovableDiskLabel(disk, "PKBACK# 003");
        cancel = false;
    };
    // The record is the signature, 12 zero bytes for the disk numbers, entry counts and directory
    // size, then the offset 5 in four little-endian bytes and a zero comment length. StartOffset
    // takes that 5, and CurrentDisk takes the 3 from the new label.
    EXPECT_TRUE(c.ObtainLastDisk());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c.ArcType(), atZipMV); // the type found before the swap is kept
    EXPECT_EQ(c.StartOffset, 5);
    EXPECT_EQ(c.CurrentDisk, 3);
    platform::ForgetRemovableDisks();
}

// The temporary file exists while the stream is open, under a name starting with "vro", and is
// removed when the stream is destroyed at the end of the inner block.
TEST(TempFiles, TempFileStreamRemovesItsFile) {
    std::string name;
    {
        TTempFileStream t;
        name = t.FileName();
        EXPECT_EQ(t.Write("x", 1), 1);
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_EQ(std::filesystem::path(name).filename().string().rfind("vro", 0), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}
