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

using namespace zipservice;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kStub = BRINDLE_BIN_DIR "/ZIPSFX.BIN";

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
    m.HowToDelete = htdFinal;
    m.SetZipFileName(zip);
    // 10 + 6 + 0 + 20 text characters give a 48-byte header.
    m.SFXCaption = "My Archive";
    m.SFXDefaultDir = "%temp%";
    m.SFXMessage = "twenty characters!!!";
    m.SFXOverWriteMode = OvrNever;
    m.SFXOptions = {SFXAskFiles, SFXCheckSize};

    ASSERT_EQ(m.MakeSfx(), 0) << m.LastMessage;
    const std::string exe = dir / "pack.exe";
    EXPECT_EQ(m.ZipFileName(), exe);
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_EQ(fs::file_size(exe), fs::file_size(kStub) + 48 + original.size());
    EXPECT_EQ(m.ArchiveStart(), static_cast<int64_t>(fs::file_size(kStub) + 48));
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + exe));

    // -y overwrites although the header says never.
    dir.Write("out/app/readme.txt", "old");
    const std::string run = exe + " -d " + (dir / "out") + " -y";
    ASSERT_EQ(std::system((run + " >/dev/null").c_str()), 0) << run;
    EXPECT_EQ(ReadFileBytes(dir / "out/app/readme.txt"), "read me first");
    EXPECT_EQ(ReadFileBytes(dir / "out/app/data.bin"), std::string(3000, 'x'));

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

// The program takes the archive's name up to its last extension only, so
// "a.b.zip" and "a.c.zip" never make the same "a.exe".
TEST(MarlinSfx, ProgramIsNamedAfterTheLastExtensionOnly) {
    const std::pair<const char*, const char*> kNames[] = {
        {"a.zip", "a.exe"},
        {"a.b.zip", "a.b.exe"},
        {"v1.2.3.ZIP", "v1.2.3.exe"},
        {"dir.v2/pack.zip", "dir.v2/pack.exe"},
    };
    for (const auto& [zipName, exeName] : kNames) {
        TempDir dir;
        TMarlin m;
        m.HowToDelete = htdFinal;
        m.SetZipFileName(dir.Write(zipName, Fixture()));
        ASSERT_EQ(m.MakeSfx(), 0) << zipName << ": " << m.LastMessage;
        EXPECT_EQ(m.ZipFileName(), dir / exeName);
        EXPECT_TRUE(fs::exists(dir / exeName)) << exeName;
    }
}

TEST(MarlinSfx, RefusalsLeaveTheFilesAlone) {
    TempDir dir;
    const std::string original = Fixture();
    const std::string other = dir.Write("pack.jar", original);
    TMarlin m;
    m.SetZipFileName(other);
    EXPECT_EQ(m.MakeSfx(), -9);
    EXPECT_EQ(m.LastErrCode, 10803);

    m.SetZipFileName(dir.Write("pack.zip", original));
    m.SFXCaption = std::string(256, 'c');
    EXPECT_EQ(m.MakeSfx(), -9);
    EXPECT_EQ(m.LastErrCode, 10801);

    m.SetZipFileName(dir.Write("plain.exe", original)); // an archive without a stub
    EXPECT_EQ(m.StripSfx(), -9);
    EXPECT_EQ(m.LastErrCode, 10903);
    EXPECT_EQ(ReadFileBytes(dir / "plain.exe"), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);
}
