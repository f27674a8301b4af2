// Guards WriteSpan and ReadSpan: volumes never exceed their size (the first one
// less KeepFreeOnDisk1), a local header never straddles two volumes, the disk
// numbers and offsets of the span's directory point at real headers, and a span
// joins back into an archive peers accept with the original entries. On emulated
// removable disks every disk gets its "PKBACK# nnn" label and is erased first
// when asked; a span written by Info-ZIP's "zip -s" is joined too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/Drives.h"
#include "platform/HostHooks.h"
#include "support/Bytes.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "zipservice/Marlin.h"
#include "zipservice/MarlinTestSupport.h"

using namespace zipservice;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Entries of uneven sizes and name lengths, so that with small volumes headers
// fall at every kind of place near a volume's end.
std::string Fixture() {
    ZipBuilder b;
    for (int i = 0; i < 9; ++i) {
        std::string data;
        for (int j = 0; j < 150 + 97 * i; ++j)
            data += static_cast<char>('a' + (i * 7 + j * 13) % 26);
        b.Add({.name = "dir" + std::to_string(i) + "/" + std::string(i * 5 + 1, 'n') + ".txt",
               .data = data});
    }
    return b.Comment("span me").Build();
}

uint32_t Get32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t Get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1])
                                                                   << 8);
}

// Every central header of the span (read from all volumes put together) names
// a volume and an offset where a whole local header lies.
void ExpectHeadersWholeOnTheirVolumes(const std::vector<std::string>& volumes) {
    std::string all;
    for (const std::string& v : volumes)
        all += v;
    const size_t end = all.rfind(std::string("PK\5\6", 4));
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(Get16(all, end + 4), volumes.size() - 1); // this disk
    size_t at = end - Get32(all, end + 12);
    for (int i = 0; i < Get16(all, end + 10); ++i) {
        ASSERT_EQ(Get32(all, at), 0x02014B50u);
        const uint16_t disk = Get16(all, at + 34);
        const uint32_t offset = Get32(all, at + 42);
        ASSERT_LT(disk, volumes.size());
        const std::string& v = volumes[disk];
        ASSERT_EQ(Get32(v, offset), 0x04034B50u) << "entry " << i;
        EXPECT_LE(offset + 30 + Get16(v, offset + 26) + Get16(v, offset + 28), v.size())
            << "entry " << i << " header straddles volume " << disk;
        at += 46 + Get16(all, at + 28) + Get16(all, at + 30) + Get16(all, at + 32);
    }
}

std::string VolumeFile(const TempDir& dir, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "out/s%03d.zip", n);
    return dir / name;
}

} // namespace

TEST(MarlinSpan, VolumeFilesRoundTrip) {
    TempDir dir;
    const std::string source = dir.Write("src.zip", Fixture());
    TMarlin m;
    m.MaxVolumeSize = 700;
    m.MinFreeVolumeSize = 0;
    m.KeepFreeOnDisk1 = 200;
    fs::create_directories(dir / "out");
    ASSERT_EQ(m.WriteSpan(source, dir / "out/s.zip"), 0) << m.LastMessage;

    std::vector<std::string> volumes;
    for (int n = 1; fs::exists(
             dir / ("out/s" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + ".zip"));
         ++n)
        volumes.push_back(ReadFileBytes(
            dir / ("out/s" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + ".zip")));
    ASSERT_GE(volumes.size(), 5u);
    EXPECT_EQ(Get32(volumes[0], 0), 0x08074B50u);
    EXPECT_LE(volumes[0].size(), 500u); // KeepFreeOnDisk1 leaves 200 of 700 free
    for (const std::string& v : volumes)
        EXPECT_LE(v.size(), 700u);
    ExpectHeadersWholeOnTheirVolumes(volumes);

    const std::string last = VolumeFile(dir, static_cast<int>(volumes.size()));
    std::string joined = dir / "joined";
    ASSERT_EQ(m.ReadSpan(last, joined), 0) << m.LastMessage;
    EXPECT_EQ(joined, dir / "joined.zip");
    EXPECT_EQ(NamesAndCrcs(joined), NamesAndCrcs(source));
    ExpectPeersAccept(joined);
}

TEST(MarlinSpan, NotTheLastVolumeIsRefused) {
    TempDir dir;
    const std::string source = dir.Write("src.zip", Fixture());
    TMarlin m;
    m.MaxVolumeSize = 1500;
    m.MinFreeVolumeSize = 0;
    ASSERT_EQ(m.WriteSpan(source, dir / "s.zip"), 0) << m.LastMessage;
    std::string out = dir / "j.zip";
    EXPECT_EQ(m.ReadSpan(dir / "s001.zip", out), -7);
    EXPECT_EQ(m.LastErrCode, 11037);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(dir / "j.zip"));
}

// A drive whose disks the test swaps: the shelf keeps each disk's files and
// label while another one is in the drive.
class RemovableDrive {
public:
    explicit RemovableDrive(const TempDir& dir) : drive_(dir / "drive"), shelf_(dir / "shelf") {
        fs::create_directories(drive_);
        platform::DeclareRemovableDisk(drive_, "", 0x1234ABCD);
    }
    ~RemovableDrive() {
        platform::ForgetRemovableDisks();
        platform::SetAskForDiskHook({});
    }
    const std::string& Path() const { return drive_; }
    // Takes the disk out (onto the shelf under its label; an unlabelled disk is
    // thrown away) and puts in the shelved disk of that label, or else a new
    // unlabelled disk holding one old file.
    void Insert(const std::string& label) {
        platform::VolumeInfo info;
        platform::GetVolumeInfo(drive_, info);
        fs::create_directories(shelf_);
        if (!info.Label.empty()) fs::rename(drive_, shelf_ + "/" + info.Label);
        fs::remove_all(drive_);
        const bool shelved = fs::exists(shelf_ + "/" + label);
        if (shelved) {
            fs::rename(shelf_ + "/" + label, drive_);
        } else {
            fs::create_directories(drive_);
            std::ofstream(drive_ + "/old-file.txt") << "from before";
        }
        platform::SetRemovableDiskLabel(drive_, shelved ? label : "");
    }
    std::string Shelved(const std::string& label, const std::string& file) const {
        return ReadFileBytes(shelf_ + "/" + label + "/" + file);
    }

private:
    std::string drive_, shelf_;
};

TEST(MarlinSpan, RemovableDisksAreErasedLabelledAndReadBack) {
    TempDir dir;
    const std::string source = dir.Write("src.zip", Fixture());
    RemovableDrive drive(dir);
    std::vector<std::string> requests;
    int newDisks = 0;
    platform::SetAskForDiskHook([&](const std::string& text) {
        requests.push_back(text);
        drive.Insert("new" + std::to_string(++newDisks));
        return true;
    });
    TMarlin m;
    m.MaxVolumeSize = 1200;
    m.MinFreeVolumeSize = 0;
    m.ConfirmErase = false;
    m.AddOptions.Include(AddDiskSpanErase);
    ASSERT_EQ(m.WriteSpan(source, drive.Path() + "/arc.zip"), 0) << m.LastMessage;
    ASSERT_GE(newDisks, 3);
    EXPECT_EQ(requests[0], "Please insert disk volume 1\nin drive: " + drive.Path());
    EXPECT_TRUE(requests[1].starts_with("Please insert disk volume 2 of ")) << requests[1];
    EXPECT_FALSE(fs::exists(drive.Path() + "/old-file.txt")); // erased before writing
    platform::VolumeInfo info;
    ASSERT_TRUE(platform::GetVolumeInfo(drive.Path(), info));
    EXPECT_EQ(info.Label, "PKBACK# 00" + std::to_string(newDisks));
    EXPECT_EQ(Get32(drive.Shelved("PKBACK# 001", "arc.zip"), 0), 0x08074B50u);

    // Reading asks for each disk by number; the hook finds it on the shelf.
    platform::SetAskForDiskHook([&](const std::string& text) {
        std::smatch number;
        if (!std::regex_search(text, number, std::regex("volume (\\d+)"))) return false;
        drive.Insert("PKBACK# 00" + number[1].str());
        return true;
    });
    std::string joined = dir / "joined.zip";
    ASSERT_EQ(m.ReadSpan(drive.Path() + "/arc.zip", joined), 0) << m.LastMessage;
    EXPECT_EQ(NamesAndCrcs(joined), NamesAndCrcs(source));
    ExpectPeersAccept(joined);
}

// Info-ZIP cuts volumes at any byte (64 KiB at least), headers included.
TEST(MarlinSpan, InfoZipSplitArchiveIsJoined) {
    if (!ToolInstalled("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed";
    TempDir dir;
    ZipBuilder b;
    for (int i = 0; i < 4; ++i) {
        std::string data(50000, '\0');
        for (size_t j = 0; j < data.size(); ++j)
            data[j] = static_cast<char>((j * 2654435761u + i) >> 13);
        b.Add({.name = "part" + std::to_string(i) + ".bin", .data = data});
    }
    const std::string source = dir.Write("src.zip", b.Build());
    ASSERT_TRUE(
        PeerAccepts("cd '" + dir.path().string() + "' && zip -q -s 64k src.zip --out split.zip"));
    ASSERT_TRUE(fs::exists(dir / "split.z02"));
    TMarlin m;
    std::string joined = dir / "joined.zip";
    ASSERT_EQ(m.ReadSpan(dir / "split.zip", joined), 0) << m.LastMessage;
    EXPECT_EQ(NamesAndCrcs(joined), NamesAndCrcs(source));
    ExpectPeersAccept(joined);
}
