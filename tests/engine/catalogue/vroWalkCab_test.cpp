// Guards the cabinet walk against files of a cabinet set listed twice or lost,
// next-cabinet chains that loop, cabinets embedded in other data lost or found
// where there are none (or found inside another cabinet), wrong method names for
// multi-folder cabinets, and damaged cabinets that crash the walk.
#include <gtest/gtest.h>

#include "WalkTestSupport.h"
#include "engine/base/vroBytes.h"
#include "engine/base/vroErrors.h"
#include "engine/formats/vroCabinet.h"

namespace {

using walk_tests::kCorpus;
using walk_tests::Names;
using Strings = std::vector<std::string>;

// One listed entry cut down to its name and unpacked size, so a whole listing can be checked
// against a literal vector with a single EXPECT_EQ.
struct Expected {
    std::string name;
    int64_t size;
};

std::vector<Expected> NamesAndSizes(const testing_support::Listing& l) {
    std::vector<Expected> out;
    for (const auto& e : l.entries)
        out.push_back({e.name, e.size});
    return out;
}

// EXPECT_EQ on vectors of Expected needs this; both the name and the size must match.
bool operator==(const Expected& a, const Expected& b) {
    return a.name == b.name && a.size == b.size;
}

// Lists path, recording the names of the cabinets asked for.
testing_support::Listing ListSet(const std::string& path, Strings& requested, bool grant = true) {
    return testing_support::ListArchive(path, [&](vro::TVireo& v) {
        // The handler keeps only the text after the last '/', so requests compare as bare file
        // names whatever the temporary directory is; with no '/' in the name, npos + 1 wraps to 0
        // and the whole name is kept.
        v.OnNextVolume = [&, grant](vro::TZipCommon&, std::string& name, const std::string&,
                                    bool exists, bool& cancel) {
            requested.push_back(name.substr(name.find_last_of('/') + 1));
            // The walk is cancelled unless the request is granted and the file exists, so a
            // missing next cabinet stops the chain just as a refusal does.
            cancel = !(grant && exists);
        };
    });
}

// Files that run on into the next cabinet are listed once, where they start, as
// cabextract lists them; the set's stored names are "Split-N.CAB".
TEST(CabWalk, ListsCabinetSetsOnce) {
    Strings requested;
    const auto split = ListSet(kCorpus + "cab/split-1.cab", requested);
    EXPECT_EQ(NamesAndSizes(split), (std::vector<Expected>{{"small1.bin", 2000},
                                                           {"small2.bin", 8000},
                                                           {"medium1.bin", 40000},
                                                           {"medium2.bin", 50000},
                                                           {"small3.bin", 128},
                                                           {"medium3.bin", 40000}}));
    // A five-cabinet set gives four requests: each following cabinet is asked for exactly once,
    // and none is asked for again.
    EXPECT_EQ(requested, (Strings{"split-2.cab", "split-3.cab", "split-4.cab", "split-5.cab"}));
    EXPECT_EQ(split.totals, 6);

    requested.clear();
    const auto pair = ListSet(kCorpus + "cab/test_read_format_cab_multi.p1.cab", requested);
    EXPECT_EQ(NamesAndSizes(pair), (std::vector<Expected>{{"ones", 512}}));
    EXPECT_EQ(requested, Strings{"test_read_format_cab_multi.p2.cab"});
}

TEST(CabWalk, NamesEachFilesOwnFolderMethod) {
    const auto l = testing_support::ListArchive(kCorpus + "cab/libmspack_mszip_lzx_qtm.cab");
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[0].method, "MsZIP");
    EXPECT_EQ(l.entries[1].method, "Lzx");
    EXPECT_EQ(l.entries[2].method, "Quantum");
}

// Twenty-four cabinets one after another inside other data; the first four each
// hold a cabinet as a file, which the search must not list again.
TEST(CabWalk, ListsEveryCabinetTheSearchFinds) {
    const auto l = testing_support::ListArchive(kCorpus + "cab/libmspack_search.cab");
    ASSERT_EQ(l.entries.size(), 24u);
    EXPECT_EQ(l.totals, 24);
    EXPECT_EQ(l.entries[0].offset, 6 + 0x2C);
    EXPECT_EQ(Names(l),
              (Strings{"hello.cab",  "there.cab",   "general.cab", "kenobi.cab",  "hello.txt",
                       "there.txt",  "general.txt", "kenobi.txt",  "hello.cab",   "hello.txt",
                       "hello.cab",  "hello.txt",   "there.cab",   "there.txt",   "there.cab",
                       "there.txt",  "general.cab", "general.txt", "general.cab", "general.txt",
                       "kenobi.cab", "kenobi.txt",  "kenobi.cab",  "kenobi.txt"}));
}

// ---------------------------------------------------------------------------
// Hand-built cabinets: a header, one stored folder, the file entries.

struct CabFile {
    std::string name;
    uint32_t size;
    uint16_t folder = 0;
};

// Builds a cabinet with one folder: the 36-byte header, optional next-cabinet strings, an all-zero
// 8-byte folder entry, the 16-byte file entries each followed by its zero-terminated name, and 64
// filler bytes; the two offsets that depend on the final layout are patched in once that layout is
// known.
std::string Cabinet(const std::vector<CabFile>& files, const std::string& next = {}) {
    std::string h(36, '\0');
    std::string("MSCF").copy(&h[0], 4);
    // The CAB header's minor and major version bytes, 3 and 1.
    h[24] = 3;
    h[25] = 1;
    auto* p = reinterpret_cast<uint8_t*>(h.data());
    vro::PutLE16(p + 26, 1);
    vro::PutLE16(p + 28, static_cast<uint16_t>(files.size()));
    // Flag 0x0002 is the CAB next-cabinet flag; the next cabinet's name and a disk name then
    // follow the fixed header, each ending in a zero byte.
    if (!next.empty()) {
        vro::PutLE16(p + 30, 0x0002);
        h += next + '\0' + "disk" + '\0';
    }
    h += std::string(8, '\0'); // the folder
    // The offset of the first file entry is written only after the optional strings and the folder
    // have been appended, so it points past them.
    vro::PutLE32(reinterpret_cast<uint8_t*>(h.data()) + 16, static_cast<uint32_t>(h.size()));
    for (const CabFile& f : files) {
        std::string entry(16, '\0');
        auto* e = reinterpret_cast<uint8_t*>(entry.data());
        vro::PutLE32(e, f.size);
        vro::PutLE16(e + 8, f.folder);
        // A fixed DOS date at offset 10 and the archive attribute 0x20 at offset 14, the same for
        // every file.
        vro::PutLE16(e + 10, 0x4C21);
        vro::PutLE16(e + 14, 0x20);
        h += entry + f.name + '\0';
    }
    h += std::string(64, '\0'); // stands in for the data blocks
    // The total cabinet size is written last so that it covers the filler; FindCabinets tests
    // below change it to make a cabinet claim a size past the end of the data.
    vro::PutLE32(reinterpret_cast<uint8_t*>(h.data()) + 8, static_cast<uint32_t>(h.size()));
    return h;
}

// The CAB folder indices for a file that goes on into the next cabinet and for one that comes from
// the previous cabinet.
constexpr uint16_t kToNext = 0xFFFE, kFromPrevious = 0xFFFD;

struct ChainCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> cabinets; // file name, bytes
    Strings names;
};

class CabChain : public testing::TestWithParam<ChainCase> {};

// Writes every cabinet of the case into one directory and lists from the first; whatever the chain
// does, each file name must appear once and in order.
TEST_P(CabChain, ListsEachCabinetOnce) {
    testing_support::TempDir dir;
    for (const auto& [name, bytes] : GetParam().cabinets)
        dir.Write(name, bytes);
    Strings requested;
    const auto l = ListSet(dir / GetParam().cabinets.front().first, requested);
    EXPECT_EQ(Names(l), GetParam().names);
}

// NextIsItself names its own file in capitals; TwoNameEachOther lists "split" once, from the
// cabinet where it starts; CabinetWithoutFilesIsPassed shows that an empty cabinet does not end
// the chain.
INSTANTIATE_TEST_SUITE_P(
    Walk, CabChain,
    testing::Values(
        ChainCase{"NextIsItself", {{"a.cab", Cabinet({{"a1", 5}}, "A.CAB")}}, {"a1"}},
        ChainCase{"TwoNameEachOther",
                  {{"a.cab", Cabinet({{"a1", 5}, {"split", 9, kToNext}}, "b.cab")},
                   {"b.cab", Cabinet({{"split", 9, kFromPrevious}, {"b1", 2}}, "a.cab")}},
                  {"a1", "split", "b1"}},
        ChainCase{"NextIsMissing", {{"a.cab", Cabinet({{"a1", 5}}, "gone.cab")}}, {"a1"}},
        ChainCase{"CabinetWithoutFilesIsPassed",
                  {{"a.cab", Cabinet({{"a1", 5}}, "b.cab")},
                   {"b.cab", Cabinet({}, "c.cab")},
                   {"c.cab", Cabinet({{"c1", 1}})}},
                  {"a1", "c1"}}),
    [](const testing::TestParamInfo<ChainCase>& i) { return i.param.label; });

TEST(CabWalk, RefusedOrBrokenNextCabinetEndsTheWalk) {
    testing_support::TempDir dir;
    dir.Write("a.cab", Cabinet({{"a1", 5}, {"split", 9, kToNext}}, "b.cab"));
    Strings requested;
    dir.Write("b.cab", "not a cabinet at all, just some text");
    const auto broken = ListSet(dir / "a.cab", requested);
    EXPECT_EQ(Names(broken), (Strings{"a1", "split"}));
    // A next cabinet that is not a cabinet yields exactly one E_BADHEADER, and the entries already
    // listed are kept.
    EXPECT_EQ(broken.errors, std::vector<int32_t>{vro::E_BADHEADER});

    // The same `requested` vector is reused without clearing it; only the listing is checked here.
    const auto refused = ListSet(dir / "a.cab", requested, false);
    EXPECT_EQ(Names(refused), (Strings{"a1", "split"}));
    EXPECT_TRUE(refused.errors.empty());
    // Refusing the next cabinet is no error, and the totals count only the two entries listed.
    EXPECT_EQ(refused.totals, 2);
}

TEST(CabWalk, SurvivesTruncationAtEveryOffset) {
    for (const char* file :
         {"cab/libmspack_simple.cab", "cab/libarchive_test_read_format_cab_3.cab"})
        walk_tests::ExpectEveryTruncationListsAPrefix(walk_tests::CorpusBytes(file), "cut.cab");
}

// A file count far above the entries there: the walk ends at the end of the file.
TEST(CabWalk, SurvivesALyingFileCount) {
    std::string cab = Cabinet({{"a1", 5}, {"a2", 6}});
    // The file count is overwritten with 0xFFFF; ASSERT_GE allows for extra entries read from the
    // zero filler before the walk reaches the end of the file.
    vro::PutLE16(reinterpret_cast<uint8_t*>(cab.data()) + 28, 0xFFFF);
    const auto l = walk_tests::ListBytes(cab, "count.cab");
    ASSERT_GE(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[0].name, "a1");
    EXPECT_EQ(l.entries[1].name, "a2");
}

// The search over hand-made files: what it must find and what it must pass by.
TEST(CabSearch, FindsOnlyCabinetsThatHoldTogether) {
    const std::string a = Cabinet({{"a1", 5}}), b = Cabinet({{"b1", 7}, {"b2", 1}});
    std::string lying = a;
    // With a size of 1 << 30 the first cabinet cannot fit in the data, so the search must pass it
    // by and find b at offset na.
    vro::PutLE32(reinterpret_cast<uint8_t*>(lying.data()) + 8, 1u << 30); // size past the end
    std::string noFiles = Cabinet({});
    std::string nested = Cabinet({{"inner.cab", static_cast<uint32_t>(a.size())}});
    // The file inner.cab claims a's size, and its 64 filler bytes are replaced with a's first 64
    // bytes, so a signature sits inside the outer cabinet.
    nested.replace(nested.size() - 64, 64, a.substr(0, 64)); // a cabinet's start as its file's data
    struct Row {
        const char* label;
        std::string bytes;
        std::vector<int64_t> offsets;
        bool cutShort = false;
    };
    const int64_t na = static_cast<int64_t>(a.size());
    // AfterJunk's "MSCF junk" is 9 bytes with a false signature, so a starts at 9 and b starts 2
    // bytes ("MS") after a's end; TruncatedHeader leaves b with 30 of its 36 header bytes and is
    // not reported as cut short, while CutInTheSecond loses b's last 3 bytes and is.
    const Row rows[] = {
        {"BackToBack", a + b, {0, na}},
        {"AfterJunk", "MSCF junk" + a + "MS" + b, {9, 9 + na + 2}},
        {"LyingSizeIsPassedBy", lying + b, {na}, true},
        {"CabinetWithoutFiles", noFiles + b, {static_cast<int64_t>(noFiles.size())}},
        {"TruncatedHeader", a + b.substr(0, 30), {0}},
        {"CutInTheSecond", a + b.substr(0, b.size() - 3), {0}, true},
        {"InsideAnotherIsItsFile", nested + b, {0, static_cast<int64_t>(nested.size())}},
        {"SignaturesOnly", std::string(5000, 'M') + "MSCFMSCFMSCF", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Answers only reads that lie wholly inside the row's bytes and refuses any other range,
        // as a file reader would at the end of the file.
        const vro::TCabReadAt readAt = [&](int64_t pos, void* buffer, int64_t count) {
            if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(row.bytes.size()))
                return false;
            row.bytes.copy(static_cast<char*>(buffer), static_cast<size_t>(count),
                           static_cast<size_t>(pos));
            return true;
        };
        const vro::TCabinetSearch search =
            vro::FindCabinets(readAt, static_cast<int64_t>(row.bytes.size()), 0);
        // Found holds the start offset of each accepted cabinet in file order; CutShort tells
        // whether a candidate ran past the end of the data.
        EXPECT_EQ(search.Found, row.offsets);
        EXPECT_EQ(search.CutShort, row.cutShort);
    }
}

} // namespace
