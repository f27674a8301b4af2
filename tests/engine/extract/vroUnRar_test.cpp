// Guards the RAR extractor over unrar.so: real archives (RAR 1.5 to RAR 5, each
// method family, solid, filtered, self-extracting, volume sets under both naming
// schemes) extract and test to the right bytes; volumes come only when the host
// grants them; enciphered RAR 3 entries never pass, enciphered RAR 5 ones with
// their password only; damaged archives fail with an error; links are neither
// made nor written through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/codecs/vroBlake2sp.h"
#include "engine/codecs/vroCrc.h"
#include "engine/extract/vroUnRar.h"
#include "support/Bytes.h"
#include "support/ExtractChecks.h"

using namespace vro;
using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = BRINDLE_TEST_DATA "/corpus/rar/";

void CopyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

} // namespace

TEST(UnRar, LibraryIsBuiltBesideThePrograms) {
    ASSERT_TRUE(TUnRAR::LibraryLoaded()) << "unrar.so missing from " BRINDLE_BIN_DIR;
}

TEST(UnRar, RealArchivesExtractByteIdentical) {
    const std::vector<ExpectedFile> solid5 = {{"test1.bin", 4096, 0x7e13b2c6},
                                              {"test2.bin", 4096, 0xf166afcb},
                                              {"test3.bin", 4096, 0x9fb123d9},
                                              {"test4.bin", 4096, 0x10c43ed4}};
    const std::vector<ExpectedFile> subdirs = {{"sub/dir1/file1.txt", 6, 0xe229f704},
                                               {"sub/dir2/file2.txt", 6, 0xc904a4c7},
                                               {"sub/with space/long fn.txt", 8, 0x71b7247d},
                                               {"sub/üȵĩöḋè/file.txt", 5, 0x2fec89c1}};
    const std::vector<ExpectedFile> vols = {{"vols/bigfile.txt", 205000, 0x509ad74c},
                                            {"vols/smallfile.txt", 2050, 0xd08a1f86}};
    const std::vector<ExpectedFile> stest = {{"stest1.txt", 2048, 0xc5b7e6a2},
                                             {"stest2.txt", 2048, 0xc5b7e6a2}};
    struct Row {
        const char* archive;
        std::vector<ExpectedFile> files;
    };
    const Row rows[] = {
        {"libarchive_test_read_format_rar5_multiple_files_solid.rar", solid5},
        {"rarfile_rar3-subdirs.rar", subdirs}, // RAR 3 Unicode names
        {"rarfile_rar5-subdirs.rar", subdirs},
        {"rarfile_rar3-vols.part1.rar", vols},
        {"rarfile_rar5-vols.part1.rar", vols},
        {"rarfile_rar5-crc.sfx", stest},
        {"rarfile_rar3-solid.rar", stest}, // the second entry continues the first's history
        // PPM blocks, the second entry's continuing the first's model.
        {"rarfile_unicode.rar", {{"уииоотивл.txt", 2, 0x6751fc53}, {"𝐀𝐁𝐁𝐂.txt", 2, 0x6751fc53}}},
        {"rarfile_seektest.rar", stest}, // RAR 3 LZ through a standard filter
        {"rarfile_rar15-comment.rar",    // RAR 1.5 method, file comments inside the headers
         {{"FILE1.TXT", 7, 0xe27f07a9}, {"FILE2.TXT", 8, 0x3c4306f7}}},
        {"rarfile_rar2-unix-owner.rar", {{"file.txt", 4, 0x7e3265a8}}}, // RAR 2.0 method
        {"rarfile_rar3-comment-plain.rar", // solid comment blocks between the entries
         {{"file1.txt", 0, 0}, {"file2.txt", 0, 0}}},
        // 20 MB through the 4 MiB window, tables renewed block after block.
        {"libarchive_test_read_format_rar_multi_lzss_blocks.rar",
         {{"multi_lzss_blocks_test.txt", 20131111, 0x6ba21570}}},
        {"libarchive_test_read_format_rar_sfx.exe",
         {{"test.txt", 16, 0x97d612f1},
          {"testdir/test.txt", 16, 0x97d612f1},
          {"testshortcut.lnk", 441, 0x5b5cd737}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        TempDir dir;
        TUnRAR x;
        GrantVolumes(x);
        const ExtractLog log = RunExtractor(x, kCorpus + row.archive, dir / "out");
        EXPECT_TRUE(log.ok);
        EXPECT_TRUE(log.errors.empty());
        ExpectFiles(dir / "out", row.files);
        std::vector<std::string> want;
        for (const ExpectedFile& f : row.files)
            want.push_back(f.path);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(FilesBelow(dir / "out"), want);
        ASSERT_EQ(log.ends.size(), row.files.size());
        for (const auto& [fn, pass] : log.ends)
            EXPECT_TRUE(pass) << fn;
    }
}

TEST(UnRar, TestingChecksEveryEntryAndWritesNothing) {
    struct Row {
        const char* archive;
        const char* first;
        size_t entries;
        uint32_t lastCrc;
    };
    const Row rows[] = {
        {"rarfile_rar5-vols.part1.rar", "vols\\bigfile.txt", 2, 0xd08a1f86},
        // RAR 3 over four volumes: 240 MB switching between PPM and LZ blocks,
        // then entries of each kind.
        {"libarchive_test_read_format_rar_multivolume.part0001.rar",
         "ppmd_lzss_conversion_test.txt", 4, 0x5e05a663},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        TempDir dir;
        TUnRAR x;
        GrantVolumes(x);
        const ExtractLog log = RunExtractor(x, kCorpus + row.archive, dir / "out", true);
        EXPECT_TRUE(log.ok);
        ASSERT_EQ(log.ends.size(), row.entries);
        EXPECT_EQ(log.ends[0], std::make_pair(std::string(row.first), true));
        for (const auto& [fn, pass] : log.ends)
            EXPECT_TRUE(pass) << fn;
        EXPECT_FALSE(fs::exists(dir / "out"));
        // The data the library passed carried the entry's bytes: their CRC is the file's.
        EXPECT_EQ(~x.CrcRegister, row.lastCrc);
    }
}

// A solid RAR 5 set cut into twenty 8 KiB volumes: the second entry of the
// solid stream starts in the volume where the first one ends and crosses six
// more, and the last two continue the stream in the final volume.
TEST(UnRar, SolidVolumeSetEntriesCarryOnTheStream) {
    const std::string first =
        BRINDLE_TEST_DATA "/rar5/test_read_format_rar5_solid_split.part01.rar";
    const std::vector<ExpectedFile> files = {{"file2.bin", 102400, 0xf2a1a300},
                                             {"file4.bin", 51200, 0x00adcffe},
                                             {"file1.txt", 138, 0x776576e2},
                                             {"file3.txt", 276, 0x661bace1}};
    for (const bool testing : {false, true}) {
        SCOPED_TRACE(testing ? "test" : "extract");
        TempDir dir;
        TUnRAR x;
        GrantVolumes(x);
        const ExtractLog log = RunExtractor(x, first, dir / "out", testing);
        EXPECT_TRUE(log.ok);
        EXPECT_TRUE(log.errors.empty());
        // In stream order, each checked against its own CRC by the library.
        ASSERT_EQ(log.ends.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(fs::path(log.ends[i].first).filename(), files[i].path);
            EXPECT_TRUE(log.ends[i].second) << files[i].path;
        }
        if (testing)
            EXPECT_FALSE(fs::exists(dir / "out"));
        else
            ExpectFiles(dir / "out", files);
    }
}

TEST(UnRar, IntegrityTesterTestsRarArchives) {
    const TesterRun run =
        RunTester(kCorpus + "libarchive_test_read_format_rar5_multiple_files_solid.rar");
    EXPECT_TRUE(run.ok);
    ASSERT_EQ(run.status.size(), 4u);
    for (const auto& [fn, pass] : run.status)
        EXPECT_TRUE(pass) << fn;
}

// x.rar, x.r00, x.r01: the set of rarfile_rar3-vols under the older names.
TEST(UnRar, OlderVolumeNamesAreOfferedInTurn) {
    TempDir dir;
    const char* names[] = {"set.rar", "set.r00", "set.r01"};
    for (int i = 0; i < 3; ++i)
        CopyFile(kCorpus + "rarfile_rar3-vols.part" + std::to_string(i + 1) + ".rar",
                 dir / names[i]);
    TUnRAR x;
    std::vector<std::string> offered;
    x.OnNextVolume = [&](TZipCommon&, std::string& name, const std::string&, bool exists,
                         bool& cancel) {
        offered.push_back(fs::path(name).filename().string());
        cancel = !exists;
    };
    const ExtractLog log = RunExtractor(x, dir / "set.rar", dir / "out");
    EXPECT_TRUE(log.ok);
    EXPECT_EQ(offered, (std::vector<std::string>{"set.r00", "set.r01"}));
    EXPECT_EQ(FileCrc(dir / "out/vols/bigfile.txt"), 0x509ad74cu);
    EXPECT_EQ(FileCrc(dir / "out/vols/smallfile.txt"), 0xd08a1f86u);
}

// The host may answer with another file than the one offered.
TEST(UnRar, HostMayNameTheNextVolume) {
    TempDir dir;
    CopyFile(kCorpus + "rarfile_rar5-vols.part1.rar", dir / "a.part1.rar");
    CopyFile(kCorpus + "rarfile_rar5-vols.part2.rar", dir / "elsewhere-2");
    CopyFile(kCorpus + "rarfile_rar5-vols.part3.rar", dir / "elsewhere-3");
    TUnRAR x;
    int asked = 0;
    x.OnNextVolume = [&](TZipCommon&, std::string& name, const std::string&, bool, bool& cancel) {
        name = dir / ("elsewhere-" + std::to_string(++asked + 1));
        cancel = false;
    };
    const ExtractLog log = RunExtractor(x, dir / "a.part1.rar", dir / "out");
    EXPECT_TRUE(log.ok);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(FileCrc(dir / "out/vols/bigfile.txt"), 0x509ad74cu);
}

TEST(UnRar, RefusedVolumeStopsWithoutFalseSuccess) {
    for (const char* archive : {"rarfile_rar3-vols.part1.rar", "rarfile_rar5-vols.part1.rar"}) {
        SCOPED_TRACE(archive);
        TempDir dir;
        TUnRAR x;
        int asked = 0;
        RefuseVolumes(x, asked);
        const ExtractLog log = RunExtractor(x, kCorpus + archive, dir / "out");
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(log.ok);
        EXPECT_TRUE(log.Has(E_BROKENCHAIN));
        ASSERT_EQ(log.ends.size(), 1u); // the spanning file, which failed
        EXPECT_FALSE(log.ends[0].second);
        EXPECT_FALSE(fs::exists(dir / "out/vols/smallfile.txt"));
    }
}

// In a solid archive the entries before the one asked for are still decoded,
// unseen, for the history it continues.
TEST(UnRar, SinglePlainNameExtractsThatEntryOnly) {
    struct Row {
        const char* archive;
        const char* name;
        uint32_t crc;
    };
    const Row rows[] = {
        {"libarchive_test_read_format_rar5_multiple_files_solid.rar", "test3.bin", 0x9fb123d9},
        {"rarfile_rar3-solid.rar", "stest2.txt", 0xc5b7e6a2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        TempDir dir;
        TUnRAR x;
        x.SetFileSpec({row.name});
        x.SetArchiveFile(kCorpus + row.archive);
        x.SetExtractDir(dir / "out");
        EXPECT_TRUE(x.Extract());
        EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{row.name});
        EXPECT_EQ(FileCrc(dir / "out/" + std::string(row.name)), row.crc);
    }
}

// rarfile_rar3-comment-psw.rar, whose enciphered entries are empty, with its
// first entry claiming five bytes (the header's check made to match).
std::string EncipheredEntryWithData() {
    std::string bytes = ReadFileBytes(kCorpus + "rarfile_rar3-comment-psw.rar");
    const size_t header = bytes.find("file1.txt") - 32;
    bytes[header + 11] = 5; // low byte of the unpacked size
    const size_t size =
        static_cast<uint8_t>(bytes[header + 5]) | static_cast<uint8_t>(bytes[header + 6]) << 8;
    const uint32_t crc = ~Crc32Update(0xFFFFFFFF, bytes.data() + header + 2, size - 2);
    bytes[header] = static_cast<char>(crc & 0xFF);
    bytes[header + 1] = static_cast<char>((crc >> 8) & 0xFF);
    return bytes;
}

// The library cannot decipher RAR 3 data: whatever the password, an enciphered
// entry fails, leaves no file, and ends the run with "Invalid password".
TEST(UnRar, EncipheredEntriesNeverPass) {
    struct Row {
        const char* label;
        bool askHost;
        std::string answer;
        int wantAsked;
    };
    const Row rows[] = {
        {"no host to ask", false, "", 0},
        {"right password", true, "password", 3},
        {"wrong password", true, "nope", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        TUnRAR x;
        int asked = 0;
        if (row.askHost) AnswerPasswords(x, row.answer, asked);
        const ExtractLog log =
            RunExtractor(x, dir.Write("psw.rar", EncipheredEntryWithData()), dir / "out");
        EXPECT_EQ(asked, row.wantAsked);
        EXPECT_FALSE(log.ok);
        EXPECT_TRUE(log.Has(E_INVALIDPASSWORD));
        for (const auto& [fn, pass] : log.ends)
            EXPECT_FALSE(pass) << fn;
        EXPECT_TRUE(FilesBelow(dir / "out").empty());
        EXPECT_TRUE(x.Password.empty());
    }
}

// An enciphered entry without data has nothing to decipher: given a password,
// it extracts as the empty file it is.
TEST(UnRar, EmptyEncipheredEntriesExtractEmpty) {
    TempDir dir;
    TUnRAR x;
    x.OnGetPassword = [](TZipCommon&, const std::string&, std::string& password, bool&) {
        password = "password";
    };
    const ExtractLog log = RunExtractor(x, kCorpus + "rarfile_rar3-comment-psw.rar", dir / "out");
    EXPECT_TRUE(log.ok);
    EXPECT_EQ(FilesBelow(dir / "out"), (std::vector<std::string>{"file1.txt", "file2.txt"}));
    EXPECT_EQ(fs::file_size(dir / "out/file1.txt"), 0u);
}

// patool_p.rar: RAR 5, t/t.txt ("42") enciphered with "thereisnotry", with a
// password check value and its CRC stored as a MAC.
const std::string kRar5Password = "thereisnotry";
constexpr uint32_t kRar5FileCrc = 0x3224b088;
// Where its headers and the file header's fields start.
constexpr size_t kRar5MainHeader = 8, kRar5FileHeader = 0x18, kRar5FolderHeader = 0x7c,
                 kRar5EndHeader = 0x96;
constexpr size_t kRar5DataSize = 0x20, kRar5Compression = 0x30, kRar5Name = 0x34,
                 kRar5CheckValue = 0x60, kRar5Data = 0x6c;

// The bytes with `patch` put at `at` within the one-byte-sized RAR 5 header at
// `header`, whose CRC is made to match.
std::string PatchedRar5Header(std::string bytes, size_t header, size_t at,
                              const std::string& patch) {
    bytes.replace(at, patch.size(), patch);
    const size_t size = 1 + static_cast<uint8_t>(bytes[header + 4]);
    const uint32_t crc = ~Crc32Update(0xFFFFFFFF, bytes.data() + header + 4, size);
    for (int i = 0; i < 4; ++i)
        bytes[header + i] = static_cast<char>(crc >> (8 * i));
    return bytes;
}

std::string Rar5Enciphered() {
    return ReadFileBytes(kCorpus + "patool_p.rar");
}

// The check value damaged (its checksum no longer agrees): only the MAC can
// then tell the right password from a wrong one.
std::string Rar5WithoutCheckValue() {
    const std::string bytes = Rar5Enciphered();
    return PatchedRar5Header(bytes, kRar5FileHeader, kRar5CheckValue,
                             Flipped(bytes, kRar5CheckValue, 2).substr(kRar5CheckValue, 2));
}

// The folder's header first, then the file and the same file under another
// name: the password comes at an entry after a plain one, and serves the next.
std::string Rar5TwoFilesAfterTheFolder() {
    const std::string bytes = Rar5Enciphered();
    const std::string file = bytes.substr(kRar5FileHeader, kRar5FolderHeader - kRar5FileHeader);
    const std::string renamed = PatchedRar5Header(file, 0, kRar5Name + 2 - kRar5FileHeader, "u");
    return bytes.substr(0, kRar5FileHeader) +
           bytes.substr(kRar5FolderHeader, kRar5EndHeader - kRar5FolderHeader) + file + renamed +
           bytes.substr(kRar5EndHeader);
}

// Points the temporary folder at a fresh one for the scope's life.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

// A RAR 5 file opens with its password alone: the right one gives its bytes,
// a wrong one or none "Invalid password" and no file. The deciphered copy read
// meanwhile never shows in the temporary folder.
TEST(UnRar, Rar5EncipheredFilesNeedTheirPassword) {
    struct Row {
        const char* label;
        std::string archive;
        std::string answer; // empty: no host to ask
        bool testing;
        bool pass;
        int wantAsked;
        std::vector<std::string> files = {"t/t.txt"}; // each holding "42" when passed
    };
    const Row rows[] = {
        {"right password extracts", Rar5Enciphered(), kRar5Password, false, true, 1},
        {"plain entry first, two files",
         Rar5TwoFilesAfterTheFolder(),
         kRar5Password,
         false,
         true,
         1,
         {"t/t.txt", "t/u.txt"}},
        {"right password tests", Rar5Enciphered(), kRar5Password, true, true, 1},
        {"wrong password", Rar5Enciphered(), "nope", false, false, 3},
        {"wrong password tested", Rar5Enciphered(), "nope", true, false, 3},
        {"no host to ask", Rar5Enciphered(), "", false, false, 0},
        {"no check value, right password", Rar5WithoutCheckValue(), kRar5Password, false, true, 1},
        {"no check value, wrong password", Rar5WithoutCheckValue(), "nope", false, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        const TemporaryFolderAt tmp(dir / "tmp");
        TUnRAR x;
        int asked = 0;
        if (!row.answer.empty()) AnswerPasswords(x, row.answer, asked);
        const ExtractLog log =
            RunExtractor(x, dir.Write("p.rar", row.archive), dir / "out", row.testing);
        EXPECT_EQ(asked, row.wantAsked);
        EXPECT_EQ(log.ok, row.pass);
        EXPECT_EQ(AllPassed(log), row.pass);
        EXPECT_EQ(log.Has(E_INVALIDPASSWORD), !row.pass);
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        if (row.pass && row.testing) {
            EXPECT_EQ(~x.CrcRegister, kRar5FileCrc);
        }
        if (row.pass && !row.testing) {
            EXPECT_EQ(FilesBelow(dir / "out"), row.files);
            for (const std::string& name : row.files)
                EXPECT_EQ(FileCrc(dir / ("out/" + name)), kRar5FileCrc) << name;
        } else {
            EXPECT_TRUE(FilesBelow(dir / "out").empty());
        }
    }
}

// Enciphered RAR 5 archives damaged, lying or beyond what is read end in an
// error, never in a pass.
TEST(UnRar, Rar5EncipheredDamageNeverPasses) {
    const std::string good = Rar5Enciphered();
    // Marker, then an archive encryption header: version, flags, count, salt.
    std::string headersEnciphered = good.substr(0, 8) + std::string(4, '\0') + "\x15\x04" +
                                    std::string(3, '\0') + "\x0f" + std::string(16, 's');
    headersEnciphered = PatchedRar5Header(headersEnciphered, kRar5MainHeader, 12, "");
    struct Row {
        const char* label;
        std::string bytes;
        int32_t error;
    };
    const Row rows[] = {
        {"enciphered data overwritten", Flipped(good, kRar5Data + 2, 4), 0},
        {"data size beyond the file",
         PatchedRar5Header(good, kRar5FileHeader, kRar5DataSize, "\xf0\x7f"), 0},
        {"data size not whole cipher blocks",
         PatchedRar5Header(good, kRar5FileHeader, kRar5DataSize, "\x8f"), 0},
        {"cut in the enciphered data", good.substr(0, kRar5Data + 8), 0},
        {"headers enciphered", headersEnciphered, E_INVALIDARCTYPE},
        // Deciphered right, but not what the MAC was made of.
        {"stored data the MAC disagrees with",
         PatchedRar5Header(good, kRar5FileHeader, kRar5Compression + 1, std::string(1, '\0')), 0},
        {"one volume of a set", PatchedRar5Header(good, kRar5MainHeader, 16, "\x01"),
         E_INVALIDARCTYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        TUnRAR x;
        int asked = 0;
        AnswerPasswords(x, kRar5Password, asked);
        const ExtractLog log = RunExtractor(x, dir.Write("bad.rar", row.bytes), dir / "out", true);
        EXPECT_FALSE(log.ok && AllPassed(log) && log.errors.empty());
        EXPECT_FALSE(log.errors.empty());
        if (row.error) {
            EXPECT_TRUE(log.Has(row.error));
        }
    }
}

TEST(UnRar, PasswordSurvivesRunsUntilRejected) {
    TUnRAR x;
    x.Password = "kept";
    TempDir dir;
    RunExtractor(x, kCorpus + "rarfile_rar5-quick-open.rar", dir / "out");
    EXPECT_EQ(x.Password, "kept");
}

namespace {

std::string Vint(uint64_t value) {
    std::string out;
    for (; value >= 0x80; value >>= 7)
        out += static_cast<char>(value | 0x80);
    return out + static_cast<char>(value);
}

// A RAR 5 header: its CRC-32, its size, then the fields.
std::string Rar5Header(const std::string& fields) {
    const std::string body = Vint(fields.size()) + fields;
    return Le32(~Crc32Update(0xFFFFFFFF, body.data(), body.size())) + body;
}

struct StoredRar5File {
    std::string data;
    uint64_t unpackedSize;
    std::optional<uint32_t> crc;
    std::optional<TBlake2Digest> blake2; // in a hash record
};

// A RAR 5 archive of one stored file: marker, main header, the file's header
// and data, end header.
std::string StoredRar5(const StoredRar5File& f) {
    constexpr uint64_t kFileType = 2, kHasExtra = 0x01, kHasData = 0x02, kHasCrc = 0x04;
    std::string extra;
    if (f.blake2) {
        const std::string record =
            Vint(2) + Vint(0) + std::string(f.blake2->begin(), f.blake2->end());
        extra = Vint(record.size()) + record;
    }
    std::string fields = Vint(kFileType) + Vint(kHasData | (extra.empty() ? 0 : kHasExtra));
    if (!extra.empty()) fields += Vint(extra.size());
    fields += Vint(f.data.size()) + Vint(f.crc ? kHasCrc : 0) + Vint(f.unpackedSize) + Vint(0x20);
    if (f.crc) fields += Le32(*f.crc);
    fields += Vint(0) + Vint(0) + Vint(5) + "a.txt" + extra; // stored, made on Windows
    const std::string marker("Rar!\x1A\x07\x01\x00", 8);
    return marker + Rar5Header(Vint(1) + Vint(0) + Vint(0)) + Rar5Header(fields) + f.data +
           Rar5Header(Vint(5) + Vint(0) + Vint(0));
}

} // namespace

// The reader checks no stored RAR 5 file: our layer checks every file's data
// against the size, CRC-32 or BLAKE2sp digest its header states.
TEST(UnRar, Rar5FilesAreCheckedAgainstTheirHeaders) {
    const std::string data = "the stored bytes of a RAR 5 file";
    const std::string changed = Flipped(data, 5, 1);
    const uint32_t crc = ~Crc32Update(0xFFFFFFFF, data.data(), data.size());
    TBlake2sp hash;
    hash.Update(data.data(), data.size());
    const TBlake2Digest digest = hash.Final();
    struct Row {
        const char* label;
        StoredRar5File file;
        bool passes;
    } rows[] = {
        {"CRC-32 agrees", {data, data.size(), crc, {}}, true},
        {"a byte changed under a CRC-32", {changed, data.size(), crc, {}}, false},
        {"BLAKE2sp agrees", {data, data.size(), {}, digest}, true},
        {"a byte changed under a BLAKE2sp digest", {changed, data.size(), {}, digest}, false},
        {"the header declares more than its data", {data, data.size() + 100, crc, {}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const bool testing : {true, false}) {
            TempDir dir;
            TUnRAR x;
            const ExtractLog log =
                RunExtractor(x, dir.Write("a.rar", StoredRar5(row.file)), dir / "out", testing);
            ASSERT_EQ(log.ends.size(), 1u);
            EXPECT_EQ(log.ends.front().second, row.passes);
            EXPECT_EQ(log.errors.empty(), row.passes);
        }
    }
}

// Cut short or overwritten, an archive gives an error, never a crash or a pass.
TEST(UnRar, DamagedArchivesFailWithAnError) {
    const std::string good = ReadFileBytes(kCorpus + "rarfile_rar5-quick-open.rar");
    const std::string good3 = ReadFileBytes(kCorpus + "rarfile_rar3-subdirs.rar");
    const std::string filtered = ReadFileBytes(kCorpus + "rarfile_seektest.rar");
    const std::string rar2 = ReadFileBytes(kCorpus + "rarfile_rar2-unix-owner.rar");
    const std::string rar15 = ReadFileBytes(kCorpus + "rarfile_rar15-comment.rar");
    const std::string ppm = ReadFileBytes(kCorpus + "rarfile_unicode.rar");
    const std::string flipped = Flipped(good, good.size() / 2, 16);
    // Where each archive's first entry's packed data starts.
    const size_t filteredData = 64, rar2Data = 20 + 40, rar15Data = 51 + 72, ppmData = 74;
    struct Row {
        const char* label;
        std::string bytes;
    };
    const Row rows[] = {
        {"marker only", good.substr(0, 8)},
        {"cut in the first header", good.substr(0, 30)},
        {"cut in the data", good.substr(0, good.size() / 2)},
        {"cut before the end block", good.substr(0, good.size() - 8)},
        {"RAR 3 cut in a header", good3.substr(0, good3.size() / 3)},
        {"data overwritten", flipped},
        {"marker then noise", good.substr(0, 8) + std::string(300, '\xA5')},
        {"RAR 3 filtered data overwritten", Flipped(filtered, filteredData + 20, 8)},
        {"RAR 3 data cut", filtered.substr(0, filteredData + 40)},
        {"RAR 2.0 data overwritten", Flipped(rar2, rar2Data, 6)},
        {"RAR 1.5 data overwritten", Flipped(rar15, rar15Data, 4)},
        {"RAR 3 PPM data overwritten", Flipped(ppm, ppmData + 4, 6)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        TUnRAR x;
        const ExtractLog log = RunExtractor(x, dir.Write("bad.rar", row.bytes), dir / "out", true);
        EXPECT_FALSE(log.ok && AllPassed(log) && log.errors.empty());
        EXPECT_FALSE(log.errors.empty());
    }
}

TEST(UnRar, LinksAreNeitherMadeNorFollowed) {
    TempDir dir;
    // The archive holds "testlink" (a link to test.txt), test.txt and testdir/test.txt.
    const std::string archive = kCorpus + "libarchive_test_read_format_rar.rar";
    {
        TUnRAR x;
        const ExtractLog log = RunExtractor(x, archive, dir / "out");
        EXPECT_TRUE(log.ok);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/testlink")));
    }
    // A link already in the folder is not written through.
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "out2");
    fs::create_directory_symlink(dir / "outside", dir / "out2/testdir");
    TUnRAR x;
    x.OnFileExists = [](TZipCommon&, const std::string&, TDateTime, bool& accept) {
        accept = true;
    };
    RunExtractor(x, archive, dir / "out2");
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_TRUE(fs::exists(dir / "out2/test.txt"));
}
