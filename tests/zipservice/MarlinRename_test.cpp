// Guards Rename: a folder record renames everything below that folder and
// nothing that merely contains its name, dates change where asked, the result
// is a valid archive for a peer, the old archive goes to the trash (not lost),
// a file renamed to a folder name is refused without touching the archive, and
// entries named through a Unicode path field are matched by the name the list
// shows and come out under the new name for every reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Bytes.h"
#include "support/PeerTools.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "zipservice/Marlin.h"

using namespace zipservice;
using namespace testing_support;

namespace {

constexpr uint32_t kNewDate = 0x5A215C00; // 2025-01-01 11:32:00

std::string Fixture() {
    return ZipBuilder()
        .Add({.name = "docs/", .data = "", .externalAttr = 0x10})
        .Add({.name = "docs/a.txt", .data = "alpha"})
        .Add({.name = "DOCS/sub/b.txt", .data = "beta", .comment = "kept"})
        .Add({.name = "mydocs/c.txt", .data = "gamma"})
        .Add({.name = "main.c", .data = "int main;"})
        .Comment("archive note")
        .Build();
}

std::vector<std::pair<std::string, uint32_t>> NamesAndDates(const TMarlin& m) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const ZipDirEntry& e : m.DirEntries())
        out.emplace_back(e.FileName, e.DateTime);
    return out;
}

} // namespace

TEST(MarlinRename, FolderRenamesEverythingBelowIt) {
    TempDir dir;
    const ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    const std::string original = Fixture();
    const std::string path = dir.Write("a.zip", original);
    TMarlin m;
    std::vector<std::string> messages;
    m.OnMessage = [&](TMarlin&, int32_t, const std::string& text) { messages.push_back(text); };
    m.SetZipFileName(path);
    std::vector<ZipRenameRec> records{{"docs/", "text", kNewDate}, {"main.c", "src\\main.c", 0}};

    ASSERT_EQ(m.Rename(records, 0), 0) << m.LastMessage;

    const uint32_t kept = 0x52CF6479;
    const std::vector<std::pair<std::string, uint32_t>> expected{{"text\\", kNewDate},
                                                                 {"text\\a.txt", kNewDate},
                                                                 {"text\\sub\\b.txt", kNewDate},
                                                                 {"mydocs\\c.txt", kept},
                                                                 {"src\\main.c", kept}};
    EXPECT_EQ(NamesAndDates(m), expected);
    EXPECT_EQ(m.ArchiveComment(), "archive note");
    EXPECT_EQ(m.DirEntries()[2].FileComment, "kept");
    EXPECT_EQ(messages[1], "Processing: docs\\a.txt renamed to: text/a.txt");
    EXPECT_EQ(ReadFileBytes(dir / "data/Trash/files/a.zip"), original);
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + path));
}

TEST(MarlinRename, DefaultDateAppliesToEntriesNoRecordDates) {
    TempDir dir;
    const std::string path = dir.Write("a.zip", Fixture());
    TMarlin m;
    m.HowToDelete = htdFinal;
    m.SetZipFileName(path);
    std::vector<ZipRenameRec> records{{"main.c", "main.cpp", 0}};
    ASSERT_EQ(m.Rename(records, kNewDate), 0) << m.LastMessage;
    for (const auto& [name, date] : NamesAndDates(m))
        EXPECT_EQ(date, kNewDate) << name;
    EXPECT_EQ(m.DirEntries()[4].FileName, "main.cpp");
}

TEST(MarlinRename, FileToFolderNameIsRefusedAndArchiveUntouched) {
    TempDir dir;
    const std::string original = Fixture();
    const std::string path = dir.Write("a.zip", original);
    TMarlin m;
    m.SetZipFileName(path);
    std::vector<ZipRenameRec> records{{"main.c", "src/", 0}};
    EXPECT_EQ(m.Rename(records, 0), -10);
    EXPECT_EQ(ReadFileBytes(path), original);
}

TEST(MarlinRename, DamagedLocalHeaderFailsAndKeepsTheArchive) {
    TempDir dir;
    std::string damaged = Fixture();
    damaged[0] = 'X'; // first local header signature
    const std::string path = dir.Write("a.zip", damaged);
    TMarlin m;
    m.HowToDelete = htdFinal;
    m.SetZipFileName(path);
    std::vector<ZipRenameRec> records{{"main.c", "x.c", 0}};
    EXPECT_EQ(m.Rename(records, 0), -7);
    EXPECT_EQ(m.LastErrCode, 11014);
    EXPECT_EQ(ReadFileBytes(path), damaged);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Names in OEM bytes with their UTF-8 form in a Unicode path field (ID 0x7075:
// version 1, CRC-32 of the stored name, the UTF-8 name). The second has no OEM
// form: its stored name is a placeholder, only the field says what it is.
TEST(MarlinRename, UnicodePathFieldGivesWayToTheNewName) {
    const auto unicodePath = [](const std::string& stored, const std::string& utf8) {
        return Le16(0x7075) + Le16(5 + utf8.size()) + '\1' + Le32(ZipBuilder::Crc32(stored)) + utf8;
    };
    TempDir dir;
    const std::string path =
        dir.Write("u.zip", ZipBuilder()
                               .Add({.name = "caf\x82.txt",
                                     .data = "coffee",
                                     .extra = unicodePath("caf\x82.txt", "caf\u00e9.txt")})
                               .Add({.name = "docs/__.txt",
                                     .data = "nihon",
                                     .extra = unicodePath("docs/__.txt", "docs/\u65e5\u672c.txt")})
                               .Build());
    TMarlin m;
    m.HowToDelete = htdFinal;
    m.SetZipFileName(path);
    std::vector<ZipRenameRec> records{{"caf\u00e9.txt", "th\u00e9.txt", 0},
                                      {"docs\\", "text\\", 0}};
    ASSERT_EQ(m.Rename(records, 0), 0) << m.LastMessage;

    const std::vector<std::string> expected{"th\u00e9.txt", "text/\u65e5\u672c.txt"};
    EXPECT_EQ(m.DirEntries().at(0).FileName, "th\u00e9.txt");
    EXPECT_EQ(m.DirEntries().at(1).FileName, "text\\\u65e5\u672c.txt");
    EXPECT_TRUE(AcceptedByPeerIfInstalled("unzip", "-tq " + path));
    const std::pair<std::string, std::string> listers[] = {{"unzip", "-l"}, {"7z", "l"}};
    for (const auto& [tool, command] : listers) {
        if (!ToolInstalled(tool)) continue;
        const std::string listing =
            PeerOutput("LC_ALL=C.UTF-8 " + tool + " " + command + " " + path);
        for (const std::string& name : expected)
            EXPECT_NE(listing.find(name), std::string::npos) << tool << ": " << name << "\n"
                                                             << listing;
    }
}
