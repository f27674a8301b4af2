// Guards type detection: every real archive of the corpus keeps its type and start
// offset, and the probe order and its quirks (stubs, string resources, DOS image,
// spanned disks, UU/TAR probes, the JAR rename) give the documented results.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/base/vroBytes.h"
#include "engine/component/vroDetect.h"
#include "engine/component/vroMain.h"
#include "platform/Drives.h"
#include "support/Bytes.h"
#include "support/PeBuilder.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::Le32;
using testing_support::TempDir;

namespace {

// Tests that detection gives each file the right type and start offset. Each Detect call builds a
// fresh TvroMain, sets the ZIP comment window, names the file, then reads ArcType, StartOffset and
// ZipFlags. Helpers build small archives in memory: a stored one-entry ZIP and a ustar header. The
// tests write these to a TempDir and compare what detection reports. The removable-disk test
// declares a disk through the platform helpers and forgets it at the end.
struct Detected {
    TArcType type;
    int64_t start;
    uint8_t flags;
};

// Each call uses a new TvroMain, so no earlier probe's state carries over. The comment window is
// set before the file is named; a window of 0 is what the catalogue tests contrast with 32000.
Detected Detect(const std::string& path, int32_t cmntBufSize = 0) {
    TvroMain m;
    m.SetZipCmntBufSize(cmntBufSize);
    m.SetArchiveFile(path);
    return {m.ArcType(), m.StartOffset, m.ZipFlags};
}

// Builds a string from byte values, so zero bytes stay in it instead of ending a literal.
std::string Bytes(std::initializer_list<uint8_t> b) {
    return std::string(b.begin(), b.end());
}

// A one-entry stored ZIP ("a.txt" holding "hi"), with an optional comment.
std::string SmallZip(const std::string& comment = {}) {
    // Local header: the signature and 22 zero bytes reach the name length at offset 26 (5, extra
    // length 0), then the name and the data "hi". That makes 4+22+4+5+2 = 37 bytes, which is why
    // the central directory offset is 37.
    std::string local = "PK\3\4" + std::string(22, '\0') + Bytes({5, 0, 0, 0}) + "a.txt" + "hi";
    // Central header: 24 zero bytes reach the name length at offset 28. The 10 zero bytes are
    // comment length, disk, internal and external attributes, then local header offset 0. Total 51
    // bytes.
    std::string central = "PK\1\2" + std::string(24, '\0') + Bytes({5, 0, 0, 0}) +
                          std::string(10, '\0') + Le32(0) + "a.txt";
    // End record: disk numbers 0, one entry on this disk and in all, then the directory's size and
    // offset (37). The comment length is written in one byte, so a comment must stay under 256
    // bytes.
    std::string end = "PK\5\6" + std::string(4, '\0') + Bytes({1, 0, 1, 0}) +
                      Le32(static_cast<uint32_t>(central.size())) +
                      Le32(static_cast<uint32_t>(local.size())) +
                      Bytes({static_cast<uint8_t>(comment.size()), 0}) + comment;
    return local + central + end;
}

// The checksum is summed with its eight-byte field all spaces, as tar requires, and only then
// written.
std::string TarHeader(char typeFlag, const std::string& name) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    h[156] = typeFlag;
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(148, 8, std::string(8, ' '));
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    // Copies six octal digits and their terminating NUL; byte 155 keeps its space.
    h.replace(148, 7, std::string(field, 7));
    return h;
}

} // namespace

TEST(DetectCorpus, EveryRealArchiveKeepsItsTypeAndStart) {
    // Each row of types.tsv that is not blank or '#' gives a file, the ident of its type and its
    // start offset.
    const std::string dir = BRINDLE_TEST_DATA "/corpus/";
    std::ifstream table(dir + "types.tsv");
    ASSERT_TRUE(table) << "missing types.tsv";
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string file, type;
        int64_t start;
        row >> file >> type >> start;
        // A 32000-byte window lets end records behind long comments be found.
        const Detected d = Detect(dir + file, 32000);
        EXPECT_STREQ(ArcTypeIdent(d.type), type.c_str()) << file;
        EXPECT_EQ(d.start, start) << file;
        ++checked;
    }
    // Fails if the table was cut short or is mostly comments, which would otherwise pass silently.
    EXPECT_GT(checked, 150);
}

struct FileCase {
    const char* label;
    std::string name;
    std::string bytes;
    TArcType type;
    int64_t start;
};

// Each row is a file on the fixed drive and what detection must make of it.
TEST(DetectRules, FilesOnAFixedDrive) {
    const std::string zip = SmallZip();
    std::string zipBrokenEnd = std::string(3, '\0') + zip;
    // Index 3+37+3 is the last byte of the central signature, now 3. The end record's offset no
    // longer finds a directory, so the local header at 3 is used.
    zipBrokenEnd[3 + 37 + 3] = '\x03'; // the central header loses its signature
    // 2 + 7610 bytes put the local header at 7612, the stub offset the row expects.
    const std::string stubZip = std::string("XY") + std::string(7610, 'x') + zip;
    const std::string uue = "line one\nline two\nline three\nline four\nbegin 644 x.bin\n`\nend\n";
    std::string upperUue = uue;
    upperUue.replace(upperUue.find("begin"), 5, "BEGIN");
    const std::string tar = TarHeader('0', "file.txt") + std::string(1024, '\0');
    // A 'V' header followed by only 100 bytes, with no second block to confirm it. In volumeTar
    // the real header is the second block, at 1-based 513.
    const std::string volumeOnly = TarHeader('V', "LABEL") + std::string(100, '\0');
    const std::string volumeTar =
        TarHeader('V', "LABEL") + TarHeader('0', "f") + std::string(512, '\0');

    // An ARC entry header (name field of 13 bytes) with its data and the end mark.
    auto arc = [](uint8_t method, std::string name, uint32_t packed) {
        name.resize(13, '\0');
        // ARC layout: 0x1A, method, 13-byte name, packed size, six zero bytes, original size 5,
        // "hello", end mark. Passing a packed size of 5000 makes the header claim data beyond the
        // file.
        return std::string{'\x1A', static_cast<char>(method)} + name + Le32(packed) +
               std::string(6, '\0') + Le32(5) + "hello" + std::string("\x1A\0", 2);
    };
    // Starts follow each format's rule. ARC, TAR and ARJ give a 1-based header position: five zero
    // bytes then the ARJ mark give 6. ZIP gives its central directory offset, 37 for SmallZip.
    const FileCase cases[] = {
        {"ARC packed (RLE) first", "a.arc", arc(3, "A.TXT", 5), atArc, 1},
        {"ARC squeezed first", "b.arc", arc(4, "A.TXT", 5), atArc, 1},
        {"ARC crunched first", "c.arc", arc(6, "A.TXT", 5), atArc, 1},
        {"ARC squashed first", "d.arc", arc(9, "A.TXT", 5), atArc, 1},
        {"0x1A, name not ended in its field", "e.arc", arc(3, std::string(13, 'N'), 5), atUnknown,
         0},
        {"0x1A, control bytes in the name", "f.arc", arc(3, "A\x01B", 5), atUnknown, 0},
        {"0x1A, data past the end", "g.arc", arc(3, "A.TXT", 5000), atUnknown, 0},
        {"0x1A, method beyond ARC and PAK", "h.arc", arc(12, "A.TXT", 5), atUnknown, 0},
        {"19 bytes are too short", "a.bin", std::string(19, 'A'), atFileOpenErr, 1},
        {"a tiny compress stream is still one", "a.Z", Bytes({0x1F, 0x9D, 0x90, 'a', 0}), atGZip,
         1},
        {"plain zip: central directory offset", "a.zip", zip, atZip, 37},
        {"same bytes named .JAR", "a.JaR", zip, atJar, 37},
        {"zip behind zero padding read through local headers", "z.zip", zipBrokenEnd, atZip, 3},
        {"end record alone: nothing before it is examined", "e.zip",
         "PK\5\6" + std::string(18, '\0'), atZip, 0},
        {"local header at the first known stub offset", "s.exe", stubZip, atZipExe, 7612},
        {"HA at the start", "a.ha", "HA" + std::string(30, '\1'), atHa, 1},
        {"ACE mark at offset 7", "a.ace", std::string(7, '\1') + "**ACE**" + std::string(20, '\1'),
         atACE, 1},
        {"begin on the fifth line", "a.txt", uue, atUue, 1},
        {"BEGIN in capitals is not uuencoded", "b.txt", upperUue, atUnknown, 0},
        {"tar header checksum", "a.tar", tar, atTar, 1},
        {"tar volume header then a real header", "v.tar", volumeTar, atTar, 513},
        {"tar volume header without a second block", "w.tar", volumeOnly, atUnknown, 0},
        {"arj after zero padding starts after it", "p.arj",
         std::string(5, '\0') + Bytes({0x60, 0xEA}) + std::string(40, '\1'), atArj, 6},
    };
    // Every row has its own file name, so rows never overwrite each other in the shared directory.
    TempDir dir;
    for (const FileCase& c : cases) {
        const Detected d = Detect(dir.Write(c.name, c.bytes));
        EXPECT_EQ(d.type, c.type) << c.label;
        EXPECT_EQ(d.start, c.start) << c.label;
    }
}

// One TvroMain takes both names, so the missing file must be judged on its own, not by what the
// empty name left behind.
TEST(DetectRules, EmptyNameAndMissingFile) {
    TvroMain m;
    m.SetArchiveFile("");
    EXPECT_EQ(m.ArcType(), atNA);
    m.SetArchiveFile("/nonexistent/brindle/x.zip");
    EXPECT_EQ(m.ArcType(), atFileOpenErr);
    EXPECT_EQ(m.ArchiveDate, kNoArchiveDate);
}

TEST(DetectRules, ZipCommentNeedsTheCatalogueWindow) {
    TempDir dir;
    // The 200-byte comment pushes the end record out of reach unless a comment window is given.
    const std::string path = dir.Write("c.zip", SmallZip(std::string(200, 'c')));
    // Without a comment window the end record is missed and the local headers are used.
    EXPECT_EQ(Detect(path, 0).start, 0);
    const Detected d = Detect(path, 32000);
    EXPECT_EQ(d.start, 37);
    EXPECT_EQ(d.flags, zfEndRecord | zfCentral | zfLocalHeaders);
}

TEST(DetectRules, ZipBehindAStubWithUnadjustedOffsets) {
    TempDir dir;
    // The ELF stub is 4 + 996 = 1000 bytes. The ZIP's own offsets still say 37, yet the start must
    // be 1037.
    const std::string stub = "\x7F"
                             "ELF" +
                             std::string(996, 's');
    const Detected d = Detect(dir.Write("sfx", stub + SmallZip()), 32000);
    EXPECT_EQ(d.type, atZip);
    EXPECT_EQ(d.start, 1000 + 37); // where the directory really is
}

// Self-extractors publish their archive's offset as string resource 1.
TEST(DetectRules, StringResourceOffsets) {
    const size_t offset = 4096;
    struct Row {
        const char* label;
        std::string payload;
        TArcType type;
    } rows[] = {
        {"RAR data", "Rar!\x1A\x07", atRarExe},
        {"HA data has no reader inside programs", "HA\0\0", atUnsupported},
    };
    TempDir dir;
    for (const Row& r : rows) {
        std::string image =
            testing_support::BuildPeWithStrings({{1, std::to_string(offset)}}, {.minSize = offset});
        // Cutting the image at 4096 puts the payload exactly where string resource 1 says it is.
        image.resize(offset);
        image += r.payload + std::string(64, '\0');
        const Detected d = Detect(dir.Write("sfx.exe", image));
        EXPECT_EQ(d.type, r.type) << r.label;
        EXPECT_EQ(d.start, static_cast<int64_t>(offset)) << r.label;
    }
}

TEST(DetectRules, ArchiveRightAfterTheDosImage) {
    // Two 512-byte pages, 100 bytes used in the last: the image ends at 612.
    std::string image =
        testing_support::BuildPeWithStrings({}, {.minSize = 612, .eCblp = 100, .eCp = 2});
    image.resize(612);
    TempDir dir;
    const Detected arj = Detect(dir.Write(
        "a.exe", image + std::string(2, '\0') + Bytes({0x60, 0xEA}) + std::string(60, '\1')));
    EXPECT_EQ(arj.type, atArjExe);
    EXPECT_EQ(arj.start, 615); // 1-based, the header two bytes on
    const Detected lha =
        Detect(dir.Write("l.exe", image + std::string("\x20\x00-lh5-", 8) + std::string(60, '\1')));
    EXPECT_EQ(lha.type, atLhaExe);
    EXPECT_EQ(lha.start, 613);
}

TEST(DetectRules, SpannedDisksOnRemovableMedia) {
    TempDir dir;
    const std::string disk = dir / "floppy";
    const std::string middle = std::string("middle of a span ") + std::string(100, 'm');
    dir.Write("floppy/BACKUP.ZIP", middle);
    dir.Write("fixed/BACKUP.ZIP", middle);
    // Only a disk declared removable, with a label of the PKBACK# form, turns these bytes into one
    // part of a span. The same file on the fixed directory stays unknown.
    platform::DeclareRemovableDisk(disk, "PKBACK# 002", 0x1234ABCD);

    EXPECT_EQ(Detect(disk + "/BACKUP.ZIP").type, atZipMV);
    EXPECT_EQ(Detect(dir / "fixed/BACKUP.ZIP").type, atUnknown);

    platform::SetRemovableDiskLabel(disk, "HOLIDAYS");
    EXPECT_EQ(Detect(disk + "/BACKUP.ZIP").type, atUnknown);

    // A disk starting with the span marker is one disk of a set only on removable media.
    dir.Write("floppy/SET.ZIP", "PK\7\x08" + SmallZip());
    dir.Write("fixed/SET.ZIP", "PK\7\x08" + SmallZip());
    platform::SetRemovableDiskLabel(disk, "PKBACK# 001");
    EXPECT_EQ(Detect(disk + "/SET.ZIP").type, atZipMV);
    EXPECT_EQ(Detect(dir / "fixed/SET.ZIP").type, atZip);
    // Reached even after a failed EXPECT, since none of these checks stops the test, so later
    // tests see no declared disk.
    platform::ForgetRemovableDisks();
}

struct VolumeCase {
    TArcType type;
    const char* name;
    char letter;
    int32_t number;
};

TEST(VolumeNumbering, FromTheExtension) {
    // For example, ARJ counts x.arj as 1 and x.a01 as 2, while RAR counts x.rar as 0 and x.r00 as
    // 1. A ZIP named x.z01 gives letter 'a' and number 0.
    const VolumeCase cases[] = {
        {atArj, "x.arj", 'a', 1}, {atArj, "x.a01", 'a', 2}, {atRar, "x.rar", 'r', 0},
        {atRar, "x.r00", 'r', 1}, {atRarExe, "x", 'r', 0},  {atACE, "x.ace", 'C', 0},
        {atACE, "x.c00", 'c', 1}, {atZip, "x.z01", 'a', 0},
    };
    for (const VolumeCase& c : cases) {
        const TVolumeNumbering v = VolumeNumbering(c.type, c.name);
        EXPECT_EQ(v.Letter, c.letter) << c.name;
        EXPECT_EQ(v.Number, c.number) << c.name;
    }
}
