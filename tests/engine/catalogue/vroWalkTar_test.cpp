// Guards the TAR walk against wrong or lost entries: long names (ustar prefix, GNU
// long-name records, pax paths), helper records listed as files, large sizes, and
// damaged archives that crash or hang the walk; and the members of a compressed
// TAR, listed without a temporary copy of the TAR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "WalkTestSupport.h"
#include "engine/base/vroErrors.h"
#include "engine/base/vroTypes.h"
#include "engine/extract/vroUnGZip.h"

namespace {

using walk_tests::ListBytes;
using walk_tests::Names;
using Strings = std::vector<std::string>;

// Posix writes the POSIX ustar magic and version, Gnu writes GNU tar's "ustar  " form, and None
// leaves the field zero as in a V7 header.
enum class Magic { Posix, Gnu, None };

// Each setter returns *this, so a case reads as one chain, e.g. Named("x").Type('L').Gnu(). The
// size set here reaches the header only through Header itself; Entry replaces it with the data's
// length.
struct HeaderFields {
    std::string name;
    int64_t size = 0;
    char type = '0';
    Magic magic = Magic::Posix;
    std::string prefix;

    HeaderFields& Size(int64_t v) { return size = v, *this; }
    HeaderFields& Type(char v) { return type = v, *this; }
    HeaderFields& Gnu() { return magic = Magic::Gnu, *this; }
    HeaderFields& V7() { return magic = Magic::None, *this; }
    HeaderFields& Prefix(std::string v) { return prefix = std::move(v), *this; }
};

HeaderFields Named(std::string name) {
    HeaderFields s;
    s.name = std::move(name);
    return s;
}

// snprintf writes width-1 zero-padded octal digits and its NUL fills the last byte of the field.
// For example, width 12 and value 700 give "00000001274" and a NUL.
void PutOctal(std::string& h, size_t at, size_t width, int64_t value) {
    std::snprintf(&h[at], width, "%0*llo", static_cast<int>(width - 1),
                  static_cast<unsigned long long>(value));
}

// Sets the header checksum field for the header's bytes as they are.
std::string Checksummed(std::string h) {
    // The format sums the header with the checksum field counted as eight blanks, so the field is
    // blanked before summing.
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h.substr(0, 512))
        sum += c;
    // Six digits and snprintf's NUL take seven bytes, and byte 155 keeps the blank written above:
    // the usual "digits, NUL, space" layout.
    std::snprintf(&h[148], 8, "%06o", sum);
    return h;
}

// One 512-byte header with a valid checksum; mtime 2021-06-15 12:34:56 UTC.
std::string Header(const HeaderFields& s) {
    std::string h(512, '\0');
    // copy writes at most 100 bytes and no terminator, so a name of 100 or more bytes fills the
    // field. Longer names need a prefix, a GNU long-name record or a pax path.
    s.name.copy(&h[0], 100);
    PutOctal(h, 100, 8, 0644);
    PutOctal(h, 124, 12, s.size);
    PutOctal(h, 136, 12, 1623760496);
    h[156] = s.type;
    // The literal is split so that "\0" followed by "00" is not read as the single octal escape
    // "\000".
    if (s.magic == Magic::Posix)
        std::memcpy(&h[257],
                    "ustar\0"
                    "00",
                    8);
    if (s.magic == Magic::Gnu) std::memcpy(&h[257], "ustar  \0", 8);
    // The prefix is written at offset 345 even under GNU magic. GnuMagicHasNoPrefixField relies on
    // this to show that the walk ignores those bytes there.
    s.prefix.copy(&h[345], 155);
    return Checksummed(h);
}

// Data padded to whole blocks.
std::string Blocks(const std::string& data) {
    // The outer modulo keeps a whole block from gaining a spare one. 700 bytes get 324 zeros (1024
    // total), 512 bytes get none, and empty data stays empty, so the entry is header only.
    return data + std::string((512 - data.size() % 512) % 512, '\0');
}

std::string Entry(const HeaderFields& s, const std::string& data = {}) {
    HeaderFields sized = s;
    sized.size = static_cast<int64_t>(data.size());
    return Header(sized) + Blocks(data);
}

// Two zero blocks mark the end of the archive.
const std::string kEnd(1024, '\0');

std::string PaxRecord(const std::string& key, const std::string& value) {
    // The length counts itself: find the fixed point.
    const std::string body = " " + key + "=" + value + "\n";
    // Example: body " path=x\n" is 8 bytes, so the search starts at 9; "9" has one digit and
    // 1+8=9, which gives "9 path=x\n". A 98-byte body tries 99 (3+98≠99) and 100, then settles at
    // 101.
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

struct NameCase {
    const char* label;
    std::string archive;
    Strings names;
};

class TarNames : public testing::TestWithParam<NameCase> {};

TEST_P(TarNames, ListsTheNameTheRecordsGive) {
    const auto l = ListBytes(GetParam().archive, "a.tar");
    EXPECT_EQ(Names(l), GetParam().names);
}

// 150 bytes cannot fit the 100-byte name field, so only a long-name or pax record can carry such a
// name whole.
const std::string k150(150, 'n');

// Listed names use backslashes. A GNU 'L' record's data, NUL included, replaces the next header's
// own name and no later one. In the type case, '0', '1' and a V7 '\0' are expected to be listed,
// while '5', '2', '6' and the 'V', 'g' and 'K' helper records are not.
INSTANTIATE_TEST_SUITE_P(
    Walk, TarNames,
    testing::Values(NameCase{"UstarPrefixJoinedWithSlash",
                             Entry(Named("leaf.txt").Prefix("long_dir/second"), "abc") + kEnd,
                             {"long_dir\\second\\leaf.txt"}},
                    NameCase{"GnuMagicHasNoPrefixField",
                             Entry(Named("leaf.txt").Gnu().Prefix("12345670123"), "a") + kEnd,
                             {"leaf.txt"}},
                    NameCase{"GnuLongNameNamesTheNextEntry",
                             Entry(Named("././@LongLink").Type('L').Gnu(),
                                   "dir/" + k150 + std::string(1, '\0')) +
                                 Entry(Named("dir/nnnn").Gnu(), "x") +
                                 Entry(Named("after.txt").Gnu()) + kEnd,
                             {"dir\\" + k150, "after.txt"}},
                    NameCase{"PaxPathNamesTheNextEntry",
                             Entry(Named("PaxHeaders/x").Type('x'),
                                   PaxRecord("mtime", "1.5") + PaxRecord("path", "p/" + k150)) +
                                 Entry(Named("short"), "x") + kEnd,
                             {"p\\" + k150}},
                    NameCase{"HelperRecordsAreNoEntries",
                             Entry(Named("VOLUME 1").Type('V').Gnu()) +
                                 Entry(Named("global").Type('g'), PaxRecord("comment", "hi")) +
                                 Entry(Named("././@LongLink").Type('K').Gnu(), "target") +
                                 Entry(Named("file")) + kEnd,
                             {"file"}},
                    NameCase{"OnlyFilesAndHardLinksAreListed",
                             Entry(Named("dir/").Type('5')) + Entry(Named("link").Type('2')) +
                                 Entry(Named("fifo").Type('6')) + Entry(Named("hard").Type('1')) +
                                 Entry(Named("v7").Type('\0').V7()) + kEnd,
                             {"hard", "v7"}},
                    NameCase{"BlanksAroundTheNameAreTrimmed",
                             Entry(Named("  spaced.txt ")) + kEnd,
                             {"spaced.txt"}}),
    [](const testing::TestParamInfo<NameCase>& i) { return i.param.label; });

// Zeroing the mtime field breaks the checksum, so the header is summed again; Checksummed reads
// only the first 512 bytes, so the trailing data and end blocks do not count. The date is read in
// OnReadEnd, while EntryInfo still holds the entry. The TempDir is scoped so the folder is gone
// before the checks run. The test expects four things: the crc to be the header checksum, the
// packed size to equal the size, the method to be "Tarred", and a missing time to become the DOS
// epoch.
TEST(TarWalk, MapsTheHeaderFields) {
    std::string archive = Entry(Named("a.txt"), std::string(700, 'a')) + kEnd;
    std::memset(&archive[136], 0, 12); // no time at all
    archive = Checksummed(archive);
    testing_support::Listing l;
    double date = 0;
    {
        testing_support::TempDir dir;
        l = testing_support::ListArchive(dir.Write("a.tar", archive), [&](vro::TVireo& v) {
            v.OnReadEnd = [&](vro::TZipCommon&) { date = v.EntryInfo.DateTime; };
        });
    }
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].size, 700);
    EXPECT_EQ(l.entries[0].packed, 700);
    EXPECT_EQ(l.entries[0].method, "Tarred");
    unsigned checksum = 0;
    // The octal digits Checksummed wrote are read back to compare with the listed crc.
    std::sscanf(&archive[148], "%o", &checksum);
    EXPECT_EQ(l.entries[0].crc, checksum);
    EXPECT_EQ(date, vro::kDosEpochDate);
}

// Sizes of 8 GiB and more: GNU tar's base-256 field and a pax "size" record. The
// data is not there, so the walk reports the entry and stops.
TEST(TarWalk, ReadsSizesBeyondTheOctalField) {
    // Eleven octal digits stop at 077777777777, one byte under 8 GiB, so 9 GiB needs another
    // encoding.
    constexpr int64_t kNineGiB = int64_t{9} << 30;
    std::string binary = Header(Named("big.bin").Gnu());
    std::memset(&binary[124], 0, 12);
    // Base-256 form: a 0x80 flag in the first byte, then the value big-endian. The loop fills
    // bytes 128 to 135, and bytes 125 to 127 stay zero.
    binary[124] = '\x80';
    for (int i = 0; i < 8; ++i)
        binary[135 - i] = static_cast<char>(kNineGiB >> (8 * i));
    binary = Checksummed(binary);
    // The header after the pax record states size 0, so only the pax "size" can give 9 GiB.
    const std::string pax =
        Entry(Named("PaxHeaders/big").Type('x'), PaxRecord("size", std::to_string(kNineGiB))) +
        Header(Named("big.bin"));
    for (const std::string& archive : {binary, pax}) {
        // The 4096 trailing zeros are far short of the declared data, so the walk has nothing
        // after the first entry.
        const auto l = ListBytes(archive + std::string(4096, '\0'), "big.tar");
        ASSERT_EQ(l.entries.size(), 1u);
        EXPECT_EQ(l.entries[0].size, kNineGiB);
    }
}

TEST(TarWalk, AnEntryOutsideTheMaskDoesNotStopTheWalk) {
    const std::string archive =
        Entry(Named("a.txt"), "1") + Entry(Named("b.bin"), "22") + Entry(Named("c.txt")) + kEnd;
    // totals counts only the entries that match the mask.
    const auto l = ListBytes(archive, "m.tar", [](vro::TVireo& v) { v.SetFileSpec({"*.txt"}); });
    EXPECT_EQ(Names(l), (Strings{"a.txt", "c.txt"}));
    EXPECT_EQ(l.totals, 2);
}

struct CorpusCase {
    const char* file;
    Strings names;
};

TEST(TarWalk, ListsRealArchives) {
    const CorpusCase cases[] = {
        {"tar/gnutar_volume_label.tar",
         {"readme_crlf.txt", "random.bin", "dir one\\sub dir\\nested file.txt"}},
        {"tar/pascalvault_posix.tar", {"test.txt"}},
        {"tar/patool_t.tar", {"t\\t.txt"}},
    };
    for (const CorpusCase& c : cases)
        EXPECT_EQ(Names(testing_support::ListArchive(walk_tests::kCorpus + c.file)), c.names)
            << c.file;
}

TEST(TarWalk, SurvivesTruncationAtEveryOffset) {
    const std::string archive =
        Entry(Named("././@LongLink").Type('L').Gnu(), k150) + Entry(Named("x").Gnu(), "data") +
        Entry(Named("p").Type('x'), PaxRecord("path", "pax/name")) +
        Entry(Named("q"), std::string(600, 'q')) + Entry(Named("last")) + kEnd;
    walk_tests::ExpectEveryTruncationListsAPrefix(archive, "cut.tar");
}

// Sizes that point past the end or hold no digits, and pax records whose lengths lie.
TEST(TarWalk, SurvivesLyingSizes) {
    // The largest 11-digit octal size, with only the end blocks behind it.
    std::string huge = Header(Named("huge").Size(077777777777));
    // The first record claims 99999 bytes, more than the data holds; "3 \n" has no key=value; "0
    // =\n" claims length zero. The expected listing shows "after" under its own name, with no pax
    // path taken from these records.
    std::string paxLies =
        Entry(Named("p").Type('x'), "99999 path=x\n3 \n0 =\n") + Entry(Named("after")) + kEnd;
    const auto a = ListBytes(huge + kEnd, "huge.tar");
    EXPECT_EQ(Names(a), Strings{"huge"});
    const auto b = ListBytes(paxLies, "pax.tar");
    EXPECT_EQ(Names(b), Strings{"after"});
}

} // namespace

// A compressed TAR lists as the TAR it holds, decoded while the walk reads it.
namespace {

using testing_support::ListArchive;
using testing_support::Listing;

// Passed as the configure callback to ListArchive.
void ListTarInside(vro::TVireo& v) {
    v.ListTarInside = true;
}

// Points the temporary folder at a folder that does not exist while alive: any
// temporary file made meanwhile fails.
class NoTemporaryFolder {
public:
    // setenv overwrites any TMPDIR, and the earlier value is kept in old_ so the destructor can
    // put it back.
    NoTemporaryFolder() {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", "/nonexistent/brindle-no-temp", 1);
    }
    ~NoTemporaryFolder() {
        if (old_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// ASSERT_EQ returns only from this helper; the caller goes on after a size mismatch.
void ExpectSameEntries(const Listing& a, const Listing& b, const std::string& file) {
    ASSERT_EQ(a.entries.size(), b.entries.size()) << file;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const auto& x = a.entries[i];
        const auto& y = b.entries[i];
        EXPECT_EQ(std::tie(x.name, x.size, x.packed, x.crc, x.offset, x.method),
                  std::tie(y.name, y.size, y.packed, y.crc, y.offset, y.method))
            << file << " entry " << i;
    }
}

TEST(CompressedTarWalk, ListsTheMembersWithoutATemporaryFile) {
    for (const char* file : {"tar/gnutar_gnu.tar.gz", "tar/gnutar_ustar.tar.Z",
                             "tar/libarchive_test_compat_gzip_1.tgz"}) {
        const std::string path = walk_tests::kCorpus + file;
        // The plain copy is made before NoTemporaryFolder exists, so only the streamed listing
        // runs without a usable temporary folder.
        const auto plainTar = vro::UnpackCompressedTar(path);
        ASSERT_NE(plainTar, nullptr) << file;
        const Listing plain = ListArchive(plainTar->FileName());
        Listing streamed;
        {
            NoTemporaryFolder noTemp;
            streamed = ListArchive(path, ListTarInside);
        }
        EXPECT_TRUE(streamed.activated) << file;
        EXPECT_TRUE(streamed.errors.empty()) << file;
        EXPECT_FALSE(streamed.entries.empty()) << file;
        ExpectSameEntries(streamed, plain, file);
        EXPECT_EQ(streamed.totals, plain.totals) << file;
    }
}

// A compressed file that holds no TAR is still listed as that one file.
TEST(CompressedTarWalk, OtherCompressedFilesListAsOneFile) {
    const std::string path = walk_tests::kCorpus + "gzip/pascalvault_gz.txt.gz";
    const Listing asked = ListArchive(path, ListTarInside);
    ASSERT_EQ(asked.entries.size(), 1u);
    ExpectSameEntries(asked, ListArchive(path), path);
}

// Damage in the compressed data ends the listing where it begins, with an error.
TEST(CompressedTarWalk, DamageEndsTheListingWithAnError) {
    const std::string whole = walk_tests::CorpusBytes("tar/gnutar_gnu.tar.gz");
    const Strings all =
        Names(ListArchive(walk_tests::kCorpus + "tar/gnutar_gnu.tar.gz", ListTarInside));
    // One cut falls in the middle of the stream; the other drops the last 4 bytes of gzip's
    // trailer, which hold the uncompressed size.
    for (const size_t cut : {whole.size() / 2, whole.size() - 4}) {
        const Listing l = ListBytes(whole.substr(0, cut), "cut.tgz", ListTarInside);
        const Strings names = Names(l);
        ASSERT_LE(names.size(), all.size()) << cut;
        // With names as the first range, std::equal checks that they are a prefix of the whole
        // listing; the ASSERT_LE above keeps it from reading past all.
        EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin())) << cut;
        EXPECT_EQ(l.errors, std::vector<int32_t>{vro::E_BADBLOCK}) << cut;
    }
}

} // namespace
