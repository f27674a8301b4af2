// Guards the HA catalogue walk: the corpus archives (CPY, ASC, HSC) list completely
// with their stored Unix time stamps; paths stored with HA's 0xFF separator come
// before the name; machine-data blocks of any length are passed over; deleted
// entries (first byte 0xFF) are not listed; directory entries show only on
// request; cut files end quietly.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/vroDates.h"
#include "engine/catalogue/vroVireo.h"
#include "support/Bytes.h"
#include "support/Listing.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::Le16;
using testing_support::Le32;
using testing_support::ListArchive;
using testing_support::Listing;
using testing_support::Names;
using testing_support::ReadFileBytes;
using testing_support::ScopedTimeZone;
using testing_support::TempDir;

namespace {

// Directory of the HA corpus files; the literal path is joined to the macro at compile time.
const std::string kHa = BRINDLE_TEST_DATA "/corpus/ha/";

constexpr uint32_t kTime = 1623760496; // 2021-06-15 12:34:56 UTC

// One HA entry: version/method, sizes, CRC, time, path, name, machine data, data.
std::string Entry(uint8_t method, const std::string& path, const std::string& name,
                  const std::string& data, const std::string& machine = "\x20", uint8_t first = 0) {
    // The high nibble holds version 2 and the low nibble holds the method, so method 2 gives 0x22;
    // a nonzero `first` replaces the whole byte, and 0xFF marks a deleted entry.
    const uint8_t versionMethod = first ? first : uint8_t(2 << 4 | method);
    // The packed size is the data length and the original size is three times it, so the two-byte
    // "bb" lists with size 6; path and name each end in a zero byte, and one length byte goes
    // before the machine data.
    return char(versionMethod) + Le32(uint32_t(data.size())) + Le32(uint32_t(data.size() * 3)) +
           Le32(0xDEADBEEF) + Le32(kTime) + path + '\0' + name + '\0' + char(machine.size()) +
           machine + data;
}

std::string Archive(const std::vector<std::string>& entries) {
    // The archive header is "HA" followed by a 16-bit little-endian entry count.
    std::string ha = "HA" + Le16(uint16_t(entries.size()));
    for (const std::string& e : entries)
        ha += e;
    return ha;
}

} // namespace

TEST(HaWalk, CorpusArchivesListEveryFile) {
    // With the time zone fixed to UTC, the stored Unix times convert to the same calendar date on
    // any test host.
    ScopedTimeZone utc("UTC0");
    struct Row {
        const char* file;
        std::vector<std::pair<std::string, int64_t>> entries;
        std::vector<std::string> methods;
    } rows[] = {
        {"ha_asc.ha",
         {{"README.TXT", 4000}, {"NOTES.TXT", 2500}, {"BIGTEXT.TXT", 200000}},
         {"Asc", "Asc", "Asc"}},
        {"ha_cpy.ha",
         {{"README.TXT", 4000}, {"RANDOM.BIN", 8192}, {"EMPTY.DAT", 0}},
         {"Cpy", "Cpy", "Cpy"}},
        {"ha_mixed.ha",
         {{"README.TXT", 4000},
          {"RANDOM.BIN", 8192},
          {"EMPTY.DAT", 0},
          {"BIGTEXT.TXT", 200000},
          {"RUNS.BIN", 30000},
          {"SKEW.BIN", 19993}},
         {"HSC", "Cpy", "Cpy", "HSC", "HSC", "HSC"}},
    };
    for (const Row& row : rows) {
        TVireo v;
        v.SetFileSpec({"*.*"});
        std::vector<TEntryInfo> seen;
        // Starts at -1 so that a walk which never calls OnTotals fails the count check.
        int32_t totals = -1;
        v.OnRead = [&](TZipCommon&, int64_t, int32_t) { seen.push_back(v.EntryInfo); };
        v.OnTotals = [&](TZipCommon&, int32_t n) { totals = n; };
        v.SetArchiveFile(kHa + row.file);
        ASSERT_TRUE(v.Activate()) << row.file;
        ASSERT_EQ(seen.size(), row.entries.size()) << row.file;
        EXPECT_EQ(totals, int32_t(row.entries.size())) << row.file;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].FileName, row.entries[i].first) << row.file;
            EXPECT_EQ(seen[i].UnpackedSize, row.entries[i].second) << row.file;
            EXPECT_EQ(seen[i].MethodName, row.methods[i]) << row.file;
            EXPECT_NEAR(seen[i].DateTime, EncodeDate(2021, 6, 15, 12, 34, 56), 1e-6) << row.file;
            // The version made by comes from the high nibble of each entry's first byte.
            EXPECT_EQ(seen[i].VersionMadeBy, 2) << row.file;
            EXPECT_EQ(seen[i].ExternalAttr, 0x20u) << row.file;
        }
    }
}

TEST(HaWalk, OffsetsAreTheEntryHeaders) {
    const Listing l = ListArchive(kHa + "ha_cpy.ha");
    ASSERT_EQ(l.entries.size(), 3u);
    // Each offset is where an entry's header starts; the first header follows the 4-byte archive
    // header directly.
    EXPECT_EQ(l.entries[0].offset, 4);
    EXPECT_EQ(l.entries[1].offset, 4041);
    EXPECT_EQ(l.entries[2].offset, 12270);
}

TEST(HaWalk, PathsMachineDataDeletedEntriesAndDirectories) {
    // The first path ends in a separator yet gets no doubled backslash, the plain "docs" path
    // gains one, method 14 marks a directory, and an empty machine string gives a length byte of
    // 0.
    const std::string ha = Archive({
        Entry(0, "docs\xFFsub\xFF", "a.txt", "aaaa"),         // closing separator
        Entry(2, "docs", "b.txt", "bb", std::string(7, 'u')), // Unix machine data
        Entry(0, "", "gone.txt", "x", "\x20", 0xFF),          // deleted
        Entry(14, "docs", "empty", ""),                       // a directory
        Entry(0, "", "c.txt", "c", ""),                       // no machine data
    });
    TempDir dir;
    const std::string path = dir.Write("p.ha", ha);
    const Listing l = ListArchive(path);
    EXPECT_EQ(Names(l), (std::vector<std::string>{"docs\\sub\\a.txt", "docs\\b.txt", "c.txt"}));
    EXPECT_EQ(l.entries[1].method, "HSC");
    EXPECT_EQ(l.entries[1].size, 6);
    EXPECT_EQ(l.totals, 3);

    const Listing dirs = ListArchive(path, [](TVireo& v) { v.ShowBlankDirs = true; });
    EXPECT_EQ(Names(dirs), (std::vector<std::string>{"docs\\sub\\a.txt", "docs\\b.txt",
                                                     "docs\\empty\\", "c.txt"}));
    EXPECT_EQ(dirs.entries[2].method, "Dir");
    EXPECT_EQ(dirs.entries[2].attributes, 0x10u);
    // Showing the directory adds a name, but the totals stay at 3, so directories are not counted.
    EXPECT_EQ(dirs.totals, 3);
}

TEST(HaWalk, HostileEntriesEnd) {
    TempDir dir;
    // A packed size past the end of the file.
    std::string lying = Archive({Entry(0, "", "a.txt", "a"), Entry(0, "", "b.txt", "b")});
    // Offset 5 is the first entry's packed size, just past the archive header and its version
    // byte; that entry is still listed, but the walk cannot step over its claimed data to reach
    // b.txt.
    lying.replace(4 + 1, 4, Le32(0xFFFFFFF0));
    EXPECT_EQ(Names(ListArchive(dir.Write("l.ha", lying))), std::vector<std::string>{"a.txt"});

    // A name without its zero byte before the end of the file.
    const std::string open =
        Archive({Entry(0, "", "a.txt", "a")}) + std::string(1, '\x20') + std::string(40, 'x');
    EXPECT_EQ(Names(ListArchive(dir.Write("o.ha", open))), std::vector<std::string>{"a.txt"});
}

TEST(HaWalk, TruncationSweep) {
    // Six is the number of names that the uncut ha_mixed.ha lists in CorpusArchivesListEveryFile.
    EXPECT_EQ(testing_support::ExpectCutsListKnownNames(ReadFileBytes(kHa + "ha_mixed.ha"), "w.ha",
                                                        100, 89)
                  .size(),
              6u);
}
