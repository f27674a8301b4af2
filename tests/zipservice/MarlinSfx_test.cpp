// Guards the self-extractor conversion: the program made by MakeSfx is a valid
// archive for a peer as it is, extracts itself when run (unattended, into the
// folder it is given, overwriting), and StripSfx gives back the original bytes
// and the settings it was made with. Refusals leave the files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "support/PeerTools.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "zipservice/Marlin.h"
#include "zipservice/SfxIcon.h"

using namespace zipservice;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The stub that MakeSfx uses when SFXPath is left unset; its file size is the length of the
// program part in front of each archive this file makes.
const std::string kStub = BRINDLE_BIN_DIR "/ZIPSFX.BIN";

// A folder entry, a short file, a 3000-byte file and an archive comment, so the stored archive
// carries every kind of record past the stub.
std::string Fixture() {
    return ZipBuilder()
        .Add({.name = "app/", .data = "", .externalAttr = 0x10})
        .Add({.name = "app/readme.txt", .data = "read me first"})
        .Add({.name = "app/data.bin", .data = std::string(3000, 'x')})
        .Comment("made for the self-extractor")
        .Build();
}

} // namespace

TEST(MarlinSfx, MadeProgramExtractsItselfAndStripsBackToTheOriginal) {
    TempDir dir;
    const std::string original = Fixture();
    const std::string zip = dir.Write("pack.zip", original);
    TMarlin m;
    // htdFinal makes a replaced file go for good, so the directory holds only what each step
    // leaves behind.
    m.HowToDelete = htdFinal;
    m.SetZipFileName(zip);
    // 10 + 6 + 0 + 20 text characters give a 48-byte header.
    m.SFXCaption = "My Archive";
    m.SFXDefaultDir = "%temp%";
    m.SFXMessage = "twenty characters!!!";
    // Non-default overwrite mode and options, so that reading them back after StripSfx proves they
    // were written into the header and not just kept in this object.
    m.SFXOverWriteMode = OvrNever;
    m.SFXOptions = {SFXAskFiles, SFXCheckSize};

    ASSERT_EQ(m.MakeSfx(), 0) << m.LastMessage;
    const std::string exe = dir / "pack.exe";
    EXPECT_EQ(m.ZipFileName(), exe);
    // MakeSfx replaces the archive: the .zip name is gone and the object now points at the .exe.
    EXPECT_FALSE(fs::exists(zip));
    // The program is laid out as stub, then the 48-byte header, then the archive bytes unchanged,
    // so nothing is added or lost in between.
    EXPECT_EQ(fs::file_size(exe), fs::file_size(kStub) + 48 + original.size());
    // ArchiveStart is where the archive begins inside the program, just past stub and header.
    EXPECT_EQ(m.ArchiveStart(), static_cast<int64_t>(fs::file_size(kStub) + 48));
    // The owner execute bit must be set, or std::system below could not run the program.
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + exe));

    // -y overwrites although the header says never.
    dir.Write("out/app/readme.txt", "old");
    // -d gives the target folder and -y answers yes to overwriting, which is what makes the run
    // unattended.
    const std::string run = exe + " -d " + (dir / "out") + " -y";
    ASSERT_EQ(std::system((run + " >/dev/null").c_str()), 0) << run;
    EXPECT_EQ(ReadFileBytes(dir / "out/app/readme.txt"), "read me first");
    EXPECT_EQ(ReadFileBytes(dir / "out/app/data.bin"), std::string(3000, 'x'));

    // A fresh object, so the caption, folder, message and options checked below can only have come
    // from the header in the file.
    TMarlin back;
    back.HowToDelete = htdFinal;
    back.SetZipFileName(exe);
    ASSERT_EQ(back.StripSfx(), 0) << back.LastMessage;
    EXPECT_EQ(ReadFileBytes(zip), original);
    EXPECT_FALSE(fs::exists(exe));
    EXPECT_EQ(back.SFXCaption, "My Archive");
    EXPECT_EQ(back.SFXDefaultDir, "%temp%");
    EXPECT_EQ(back.SFXMessage, "twenty characters!!!");
    EXPECT_EQ(back.SFXOverWriteMode, OvrNever);
    EXPECT_EQ(back.SFXOptions, (SFXOpts{SFXAskFiles, SFXCheckSize}));
}

// The object keeps its default HowToDelete here, yet no step may remove or move any file.
TEST(MarlinSfx, RefusalsLeaveTheFilesAlone) {
    TempDir dir;
    const std::string original = Fixture();
    const std::string other = dir.Write("pack.jar", original);
    TMarlin m;
    m.SetZipFileName(other);
    // An archive whose extension is not .zip is refused with 10803.
    EXPECT_EQ(m.MakeSfx(), -9);
    EXPECT_EQ(m.LastErrCode, 10803);

    m.SetZipFileName(dir.Write("pack.zip", original));
    m.SFXCaption = std::string(256, 'c');
    // A 256-character caption is refused with 10801 before anything is written.
    EXPECT_EQ(m.MakeSfx(), -9);
    EXPECT_EQ(m.LastErrCode, 10801);

    // A plain archive under an .exe name has no stub to strip; StripSfx refuses with 10903 and
    // keeps its bytes.
    m.SetZipFileName(dir.Write("plain.exe", original)); // an archive without a stub
    EXPECT_EQ(m.StripSfx(), -9);
    EXPECT_EQ(m.LastErrCode, 10903);
    EXPECT_EQ(ReadFileBytes(dir / "plain.exe"), original);
    // pack.jar, pack.zip and plain.exe: no program was made and no file was taken away.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);
}

// The Windows stub, cross-compiled when MinGW-w64 is installed, run under wine.
namespace {

const std::string kWindowsStub = BRINDLE_BIN_DIR "/ZIPSFXW.BIN";

// An .ico file of 32-bit images of the given sizes, laid out in order.
std::string IconFile(const std::vector<int>& sizes, uint8_t shade) {
    // Icon directory head: two reserved zero bytes, type 1 and the image count, each in two bytes.
    std::string head = {0, 0, 1, 0, static_cast<char>(sizes.size()), 0};
    std::string images;
    for (int n : sizes) {
        // A 40-byte bitmap header, n*n four-byte pixels, then a one-bit mask of n rows padded to
        // four bytes; for n=16 that is 40+1024+64=1128 bytes, for n=32 it is 40+4096+128=4264.
        std::string image(40 + n * n * 4 + (n + 31) / 32 * 4 * n, static_cast<char>(shade));
        // Header size, width, and height doubled because the bitmap stacks the pixels and the
        // mask.
        const uint32_t fields[] = {40, uint32_t(n), uint32_t(2 * n)};
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < 4; ++b)
                image[i * 4 + b] = static_cast<char>(fields[i] >> (8 * b));
        // Clears the rest of the bitmap header, which the shade filled, before planes and bit
        // count are set.
        image.replace(12, 28, std::string(28, '\0'));
        image[12] = 1, image[14] = 32; // one plane, 32 bits
        const uint32_t size = uint32_t(image.size());
        // Images follow the 6-byte head and one 16-byte entry per image; for {16, 32} the offsets
        // are 22 and 22+1128=1150.
        const uint32_t offset = uint32_t(6 + 16 * sizes.size() + images.size());
        std::string entry = {static_cast<char>(n), static_cast<char>(n), 0, 0, 1, 0, 32, 0};
        for (uint32_t v : {size, offset})
            for (int b = 0; b < 4; ++b)
                entry += static_cast<char>(v >> (8 * b));
        head += entry;
        images += image;
    }
    return head + images;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Runs a Windows program unattended under wine in a prefix of the build's own.
int RunUnderWine(const std::string& exe, const std::string& folder) {
    // WINEDEBUG silences wine's logging, the DLL overrides keep it from offering add-on installs,
    // timeout ends a hung run with a nonzero status, and Z: reaches the host's root so the folder
    // path works unchanged.
    const std::string command = "WINEPREFIX='" BRINDLE_BIN_DIR "/../wineprefix' WINEDEBUG=-all "
                                "WINEDLLOVERRIDES='mscoree,mshtml=' timeout 240 wine '" +
                                exe + "' -d 'Z:" + folder + "' -y >/dev/null 2>&1";
    return std::system(command.c_str());
}

class MarlinSfxWindows : public testing::Test {
protected:
    // Either missing piece skips every test of this fixture rather than failing it.
    void SetUp() override {
        if (!fs::exists(kWindowsStub))
            GTEST_SKIP() << "no Windows stub: install g++-mingw-w64-x86-64 and rebuild";
        if (!ToolInstalled("wine")) GTEST_SKIP() << "wine is not installed";
    }
};

} // namespace

TEST_F(MarlinSfxWindows, ProgramWithNewIconExtractsUnderWineAndStripsBack) {
    TempDir dir;
    const std::string original = Fixture();
    const std::string zip = dir.Write("pack.zip", original);
    // Two images, so the replacement has more than one slot to fill.
    const std::string icon = IconFile({16, 32}, 0x5A);
    TMarlin m;
    m.HowToDelete = htdFinal;
    m.SetZipFileName(zip);
    m.SFXPath = kWindowsStub;
    m.SFXIcon = Bytes(icon);
    ASSERT_EQ(m.MakeSfx(), 0) << m.LastMessage;
    const std::string exe = dir / "pack.exe";
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + exe));
    // The icon is replaced in place: the program part keeps the stub's length, and the icon read
    // from it is the one given byte for byte.
    const std::string program = ReadFileBytes(exe).substr(0, fs::file_size(kWindowsStub));
    EXPECT_EQ(ReadStubIcon(Bytes(program)), Bytes(icon));

    ASSERT_EQ(RunUnderWine(exe, dir / "out"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out/app/readme.txt"), "read me first");
    EXPECT_EQ(ReadFileBytes(dir / "out/app/data.bin"), std::string(3000, 'x'));

    TMarlin back;
    back.HowToDelete = htdFinal;
    back.SetZipFileName(exe);
    ASSERT_EQ(back.StripSfx(), 0) << back.LastMessage;
    EXPECT_EQ(ReadFileBytes(zip), original);
    // StripSfx hands back the icon that was put in, as it does the other settings.
    EXPECT_EQ(back.SFXIcon, Bytes(icon));
}

TEST_F(MarlinSfxWindows, UnattendedRunExtractsThePlainEntriesAndFailsOnEnciphered) {
    TempDir dir;
    if (!ToolInstalled("zip")) GTEST_SKIP() << "zip is not installed";
    const std::string zip =
        dir.Write("locked.zip", ZipBuilder().Add({.name = "secret.txt", .data = "inside"}).Build());
    // Adds open.txt enciphered with a password to the archive, next to the plain secret.txt.
    ASSERT_TRUE(PeerAccepts("cd '" + dir.path().string() + "' && echo plain > open.txt && " +
                            "zip -q -P pw locked.zip open.txt"));
    TMarlin m;
    m.HowToDelete = htdFinal;
    m.SetZipFileName(zip);
    m.SFXPath = kWindowsStub;
    ASSERT_EQ(m.MakeSfx(), 0) << m.LastMessage;
    // Unattended there is nobody to ask: the enciphered entry fails, the run says so.
    EXPECT_NE(RunUnderWine(dir / "locked.exe", dir / "out"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out/secret.txt"), "inside");
    // The enciphered entry is not written at all, while the plain one is.
    EXPECT_FALSE(fs::exists(dir / "out/open.txt"));
}

TEST(SfxIcon, HostileOrOversizedIconsAreRefusedAndTheStubStaysAsItWas) {
    if (!fs::exists(kWindowsStub))
        GTEST_SKIP() << "no Windows stub: install g++-mingw-w64-x86-64 and rebuild";
    const std::vector<uint8_t> stub = Bytes(ReadFileBytes(kWindowsStub));
    const std::string good = IconFile({32}, 1);
    // The good icon with bytes put in at an offset (its one entry's size field is
    // at 14, its offset field at 18, its bitmap header at 22).
    auto with = [&](size_t at, const std::string& bytes) {
        return good.substr(0, at) + bytes + good.substr(at + bytes.size());
    };
    auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    // Each case breaks one rule: a 32-pixel image is 4264 bytes and the file 4286, so the last
    // case claims 4064 and cuts the bitmap short, and the width at 26 is set to 64 against the
    // entry's 32.
    const std::pair<const char*, std::string> kCases[] = {
        {"not an icon", "GIF89a"},
        {"no images", std::string{0, 0, 1, 0, 0, 0}},
        {"directory cut short", good.substr(0, 12)},
        {"image past the end", with(14, le32(0xFFF0))},
        {"offset wraps around", with(18, le32(0xFFFFFFFF))},
        {"bitmap size disagrees", with(22 + 4, le32(64))},
        {"bitmap cut short", with(14, le32(uint32_t(good.size()) - 22 - 200))},
        {"more images than slots", IconFile({16, 16, 32, 32}, 2)},
        {"image larger than any slot", IconFile({64}, 3)},
    };
    for (const auto& [what, ico] : kCases) {
        std::vector<uint8_t> copy = stub;
        // A returned value means a refusal; it must carry a reason and leave the copy as it was.
        const auto refusal = ReplaceStubIcon(copy, Bytes(ico));
        ASSERT_TRUE(refusal.has_value()) << what;
        EXPECT_FALSE(refusal->StubHasNoIcon) << what;
        EXPECT_FALSE(refusal->Reason.empty()) << what;
        EXPECT_TRUE(copy == stub) << what;
    }
    std::vector<uint8_t> elf = Bytes(ReadFileBytes(kStub));
    // This stub has no icon at all, and the refusal says so apart from the malformed cases.
    const auto refusal = ReplaceStubIcon(elf, Bytes(good));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->StubHasNoIcon);

    // Through MakeSfx: the result code says why, and nothing is written.
    TempDir dir;
    const std::string zip = dir.Write("pack.zip", Fixture());
    TMarlin m;
    m.SetZipFileName(zip);
    m.SFXPath = kWindowsStub;
    m.SFXIcon = Bytes(IconFile({64}, 3));
    // A 64-pixel icon fits no slot: MakeSfx fails with -12 and 10805.
    EXPECT_EQ(m.MakeSfx(), -12);
    EXPECT_EQ(m.LastErrCode, 10805);
    m.SFXPath = kStub;
    // An icon for a stub without one gives -10.
    EXPECT_EQ(m.MakeSfx(), -10);
    // Only pack.zip is left: neither refusal wrote a program.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}
