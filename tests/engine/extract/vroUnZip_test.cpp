// Guards the extraction driver and the ZIP extractor: which entries are chosen,
// where they land, the file-exists and begin handshakes, passwords, dates and
// attributes, overlapping-entry bombs, damaged data failing only its entry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/extract/vroUnZip.h"
#include "engine/extract/vroZipCheck.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace vro;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::ZipBuilder;
using testing_support::ZipEntrySpec;

namespace {

// Holds one ExtractZip run: ok is Extract's result, ends holds each OnEnd as (name, pass) in
// order, errors holds each OnError code, and begins counts OnBegin calls.
struct ExtractionLog {
    bool ok = false;
    std::vector<std::pair<std::string, bool>> ends; // (FN, CRC_PASS)
    std::vector<int32_t> errors;
    int begins = 0;
};

// Extracts into dir/out with the given masks; configure runs before the archive is set.
ExtractionLog ExtractZip(const TempDir& dir, const std::string& zip, std::vector<std::string> masks,
                         const std::function<void(TUnZIP&)>& configure = {}) {
    ExtractionLog r;
    TUnZIP x;
    x.SetFileSpec(std::move(masks));
    x.OnEnd = [&](TZipCommon&, const std::string& fn, bool pass) { r.ends.emplace_back(fn, pass); };
    // The counting OnBegin leaves its bool untouched, unlike the refusing handler further down.
    x.OnBegin = [&](TZipCommon&, const std::string&, int32_t, bool&) { ++r.begins; };
    x.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                    int32_t code) { r.errors.push_back(code); };
    // configure runs after the default handlers are set, so it can replace them. A replaced
    // OnBegin no longer counts begins.
    if (configure) configure(x);
    // The archive is always written as a.zip, so calls sharing one TempDir overwrite each other's
    // archive but keep each other's output.
    x.SetArchiveFile(dir.Write("a.zip", zip));
    x.SetExtractDir(dir / "out");
    r.ok = x.Extract();
    return r;
}

// Three stored entries, one inside a folder, so a mask naming b2.txt has to match the name part of
// sub/b2.txt.
std::string ThreeFiles() {
    return ZipBuilder()
        .Add({.name = "b1.txt", .data = "one"})
        .Add({.name = "sub/b2.txt", .data = "two"})
        .Add({.name = "c.dat", .data = "three"})
        .Build();
}

// A stored entry enciphered with the traditional cipher under password.
// Whether password passes the one-byte check of an entry's encryption header.
bool PassesCheckByte(const std::string& data, uint32_t crc, const std::string& password) {
    // Decrypts only the 12-byte encryption header, using a fresh cipher keyed by password, and
    // compares its last byte with the CRC's top byte. For a CRC of 0x1234ABCD that byte must be
    // 0x12.
    TZipCipher cipher;
    cipher.Init(password);
    std::string header = data.substr(0, 12);
    cipher.Decrypt(reinterpret_cast<uint8_t*>(header.data()), header.size());
    return static_cast<uint8_t>(header[11]) == crc >> 24;
}

// The header's random bytes let a wrong password pass the check byte one time in
// 256; entries are made again until none of the tests' wrong passwords does, so
// that every run takes the same path.
ZipEntrySpec Encrypted(const std::string& name, const std::string& plain, const std::string& pw) {
    // Every wrong password used by the tests below must be listed here, or a run could open an
    // entry with it by chance.
    static const char* const kWrongPasswords[] = {"wrong", "old", "no"};
    const uint32_t crc = ZipBuilder::Crc32(plain);
    std::string data;
    do {
        TZipCipher cipher;
        // The same cipher object that made the header then enciphers the data. A fresh cipher each
        // round gives new random header bytes.
        const TZipEncryptionHeader header = MakeZipEncryptionHeader(cipher, pw, crc);
        data = plain;
        cipher.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
        data.insert(0, std::string(header.begin(), header.end()));
    } while (std::any_of(std::begin(kWrongPasswords), std::end(kWrongPasswords),
                         [&](const char* wrong) { return PassesCheckByte(data, crc, wrong); }));
    // Flag bit 0 marks the entry encrypted. unpackedSize is the plain length, while data is 12
    // header bytes longer.
    return {.name = name,
            .data = data,
            .flags = 1,
            .crc = crc,
            .unpackedSize = static_cast<int64_t>(plain.size())};
}

} // namespace

TEST(Extract, MasksChooseTheEntries) {
    struct Row {
        const char* label;
        std::vector<std::string> masks;
        std::vector<std::string> files;
    } rows[] = {
        {"one plain pattern takes the first match only", {"b?.txt"}, {"b1.txt"}},
        {"a pattern with a star takes all", {"b*.txt"}, {"b1.txt", "sub/b2.txt"}},
        {"several patterns", {"b2.txt", "c.dat"}, {"sub/b2.txt", "c.dat"}},
        {"no pattern takes nothing", {}, {}},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const ExtractionLog r = ExtractZip(dir, ThreeFiles(), row.masks);
        // Even the row with no masks, which extracts nothing, expects Extract to succeed.
        EXPECT_TRUE(r.ok) << row.label;
        std::vector<std::string> got;
        for (const auto& [fn, pass] : r.ends) {
            EXPECT_TRUE(pass) << fn;
            // Names are made relative to dir/out, so the folder of sub/b2.txt stays in the
            // comparison and the temp path does not.
            got.push_back(std::filesystem::relative(fn, dir / "out").string());
        }
        EXPECT_EQ(got, row.files) << row.label;
    }
}

TEST(Extract, ContentsDatesAndAttributes) {
    TempDir dir;
    // The attribute 0x21 includes the DOS read-only bit 0x01, and empty.txt has no data at all.
    const ExtractionLog r =
        ExtractZip(dir,
                   ZipBuilder()
                       .Add({.name = "ro.txt", .data = "locked", .externalAttr = 0x21})
                       .Add({.name = "empty.txt"})
                       .Build(),
                   {"*.*"});
    ASSERT_EQ(r.ends.size(), 2u);
    EXPECT_EQ(ReadFileBytes(dir / "out/ro.txt"), "locked");
    EXPECT_TRUE(r.ends[1].second); // a 0-byte stored entry passes
    EXPECT_EQ(std::filesystem::file_size(dir / "out/empty.txt"), 0u);
    struct stat st;
    ASSERT_EQ(::stat((dir / "out/ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u); // read-only clears every write bit
    uint32_t dos = 0;
    ASSERT_TRUE(platform::FileDosDateTime(dir / "out/empty.txt", dos));
    EXPECT_EQ(dos, 0x52CF6479u);
}

TEST(Extract, ExistingTargetsAndTheBeginHandshake) {
    TempDir dir;
    dir.Write("out/b1.txt", "old");
    dir.Write("out/.hidden", "keep");
    // b1.txt is made owner-read-only before any run, so the first run has to overwrite a file that
    // lacks write permission.
    std::filesystem::permissions(dir / "out/b1.txt", std::filesystem::perms::owner_read);
    const std::string zip = ZipBuilder()
                                .Add({.name = "b1.txt", .data = "new"})
                                .Add({.name = ".hidden", .data = "x"})
                                .Build();
    // Without OnFileExists an existing read-only file is overwritten; a hidden one is not.
    const ExtractionLog plain = ExtractZip(dir, zip, {"*.*"});
    EXPECT_EQ(ReadFileBytes(dir / "out/b1.txt"), "new");
    EXPECT_EQ(ReadFileBytes(dir / "out/.hidden"), "keep");
    // This single E_FOPEN is the only reported failure of the run; b1.txt was replaced without an
    // error.
    EXPECT_EQ(plain.errors, std::vector<int32_t>{E_FOPEN});

    // Declining the overwrite skips silently: no OnBegin, no OnEnd.
    const ExtractionLog declined = ExtractZip(dir, zip, {"b1.txt"}, [](TUnZIP& x) {
        x.OnFileExists = [](TZipCommon&, const std::string&, TDateTime, bool& accept) {
            accept = false;
        };
    });
    EXPECT_EQ(declined.begins, 0);
    EXPECT_TRUE(declined.ends.empty());

    // OnBegin saying no skips without OnEnd.
    const ExtractionLog refused = ExtractZip(dir, ThreeFiles(), {"c.dat"}, [](TUnZIP& x) {
        x.OnBegin = [](TZipCommon&, const std::string&, int32_t, bool& extract) {
            extract = false;
        };
    });
    EXPECT_TRUE(refused.ends.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "out/c.dat"));
}

TEST(Extract, HostileNamesStayInsideAndAreReported) {
    TempDir dir;
    const ExtractionLog r = ExtractZip(dir,
                                       ZipBuilder()
                                           .Add({.name = "../../escape.txt", .data = "x"})
                                           .Add({.name = "/abs/path.txt", .data = "y"})
                                           .Build(),
                                       {"*.*"});
    // Parent references and the leading slash are removed, leaving both files under out.
    EXPECT_TRUE(std::filesystem::exists(dir / "out/escape.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/abs/path.txt"));
    // Nothing is written at the place ../../ from out resolves to, the folder holding the temp
    // dir.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.txt"));
    // Exactly one invalid-name error is expected for the two names.
    EXPECT_EQ(r.errors, std::vector<int32_t>{E_INVALIDFILENAME});
}

TEST(Extract, OverlappingEntriesAreRefused) {
    // Two central entries share one local header: the second copy's data would
    // overlap the first's, the shape of a ratio bomb.
    std::string zip = ZipBuilder()
                          .Add({.name = "a.txt", .data = "aaaa"})
                          .Add({.name = "b.txt", .data = "bbbb"})
                          .Build();
    // The last central directory header belongs to b.
    const size_t secondCentral = zip.rfind("PK\1\2");
    // Offset 42 of a central directory header holds its local header's offset. Four zero bytes
    // point b at a's local header, which starts the archive.
    zip.replace(secondCentral + 42, 4, std::string(4, '\0')); // b's local offset -> a's
    TempDir dir;
    const ExtractionLog r = ExtractZip(dir, zip, {"*.*"});
    // Both entries are still reported: a passes, and the copy read through b fails instead of
    // being written as good.
    ASSERT_EQ(r.ends.size(), 2u);
    EXPECT_TRUE(r.ends[0].second);
    EXPECT_FALSE(r.ends[1].second);
}

TEST(Extract, DamagedDataFailsOnlyItsEntry) {
    TempDir dir;
    const ExtractionLog r =
        ExtractZip(dir,
                   ZipBuilder()
                       .Add({.name = "bad.txt", .data = "damaged", .crc = 0x12345678})
                       .Add({.name = "good.txt", .data = "fine"})
                       .Build(),
                   {"*.*"});
    ASSERT_EQ(r.ends.size(), 2u);
    // The stored CRC of bad.txt does not match its data, so that entry fails but the run goes on
    // to good.txt.
    EXPECT_FALSE(r.ends[0].second);
    EXPECT_EQ(ReadFileBytes(dir / "out/bad.txt"), "damaged"); // partial output is kept
    EXPECT_TRUE(r.ends[1].second);
}

TEST(Passwords, CandidatesAndTheHost) {
    const std::string zip = ZipBuilder()
                                .Add(Encrypted("one.txt", "first secret", "pw"))
                                .Add(Encrypted("two.txt", "second secret", "pw"))
                                .Build();
    {
        TempDir dir;
        int asked = 0;
        const ExtractionLog r = ExtractZip(dir, zip, {"*.*"}, [&](TUnZIP& x) {
            // Candidates are tried in order. Encrypted makes sure wrong fails the check byte, so
            // pw opens both entries and the host is never asked.
            x.SetPasswords({"wrong", "pw"});
            x.OnGetPassword = [&](TZipCommon&, const std::string&, std::string&, bool&) {
                ++asked;
            };
        });
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(ReadFileBytes(dir / "out/two.txt"), "second secret");
    }
    {
        TempDir dir;
        int asked = 0;
        std::vector<std::string> learned;
        ExtractZip(dir, zip, {"*.*"}, [&](TUnZIP& x) {
            // The only candidate, old, fails, so the host is asked once, for one.txt, and answers
            // pw.
            x.SetPasswords({"old"});
            x.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& pw, bool&) {
                ++asked, pw = "pw";
            };
            // Reads the password list at the end of the run, after the host's answer has been
            // added.
            x.OnDeactivate = [&](TZipCommon& s) { learned = s.Passwords(); };
        });
        EXPECT_EQ(asked, 1); // the second entry uses what the host gave for the first
        // The host's answer is placed ahead of the earlier candidate.
        EXPECT_EQ(learned, (std::vector<std::string>{"pw", "old"}));
        EXPECT_EQ(ReadFileBytes(dir / "out/one.txt"), "first secret");
    }
}

TEST(Passwords, ThreeWrongAnswersEndTheRun) {
    const std::string zip = ZipBuilder()
                                .Add(Encrypted("one.txt", "first secret", "pw"))
                                .Add(Encrypted("two.txt", "second secret", "pw"))
                                .Build();
    TempDir dir;
    const ExtractionLog r = ExtractZip(dir, zip, {"*.*"}, [](TUnZIP& x) {
        // The host always answers no, which Encrypted made sure fails the check byte of these
        // entries.
        x.OnGetPassword = [](TZipCommon&, const std::string&, std::string& pw, bool&) {
            pw = "no";
        };
    });
    // Three refused answers for one.txt, then one failure that ends the run.
    EXPECT_EQ(r.errors, (std::vector<int32_t>{E_INVALIDPASSWORD, E_INVALIDPASSWORD,
                                              E_INVALIDPASSWORD, E_PASSWORDFAILED}));
    // Only one.txt is reported; two.txt is never reached.
    ASSERT_EQ(r.ends.size(), 1u);
    EXPECT_FALSE(r.ends[0].second);
}

TEST(Passwords, DataDescriptorEntriesCheckTheTimeByte) {
    // Flag bit 3: the check byte is the top byte of the DOS time, not of the CRC.
    ZipEntrySpec e = Encrypted("d.txt", "payload", "pw");
    // A fresh cipher keyed with pw recovers the plain encryption header.
    TZipCipher cipher;
    std::string header = e.data.substr(0, 12);
    cipher.Init("pw");
    cipher.Decrypt(reinterpret_cast<uint8_t*>(header.data()), 12);
    // Byte 11 becomes bits 8 to 15 of dosDateTime, the high byte of the time word.
    header[11] = static_cast<char>((e.dosDateTime >> 8) & 0xFF);
    // Re-encipher header and data in one stream with the new check byte.
    std::string plain = header + "payload";
    // Keying again starts the stream over, so header and payload are enciphered in the order the
    // extractor decrypts them.
    cipher.Init("pw");
    cipher.Encrypt(reinterpret_cast<uint8_t*>(plain.data()), plain.size());
    e.data = plain;
    // Bit 3 is added to the encryption bit, while the spec keeps its CRC, so the check byte now
    // comes from the time rather than from that CRC.
    e.flags = 1 | 8;
    TempDir dir;
    ExtractZip(dir, ZipBuilder().Add(e).Build(), {"*.*"},
               [](TUnZIP& x) { x.SetPasswords({"pw"}); });
    EXPECT_EQ(ReadFileBytes(dir / "out/d.txt"), "payload");
}

TEST(Extract, CancelFromProgressStopsBeforeTheNextEntry) {
    TempDir dir;
    bool deactivated = false;
    const ExtractionLog r = ExtractZip(dir, ThreeFiles(), {"*.*"}, [&](TUnZIP& x) {
        x.ProgressNotify = Five;
        x.OnProgress = [](TZipCommon& s, uint8_t byFile, uint8_t) {
            // Cancelling when the first file reaches 100 percent lets that entry finish and stops
            // the run before the second one.
            if (byFile == 100) s.SetCancel(true);
        };
        x.OnDeactivate = [&](TZipCommon&) { deactivated = true; };
    });
    EXPECT_EQ(r.ends.size(), 1u);
    // OnDeactivate is still called after a cancelled run.
    EXPECT_TRUE(deactivated);
}

TEST(IntegrityTest, RefusesWhatItCannotTest) {
    TempDir dir;
    struct Row {
        const char* label;
        std::string path;
        bool assignStatus;
        int32_t code;
    } rows[] = {
        {"not an archive", dir.Write("x.txt", std::string(64, 'x')), true, E_INVALIDARCTYPE},
        {"UU text", dir.Write("x.uue", "begin 644 x\n`\nend\n"), true, E_INVALIDARCTYPE},
        {"no OnStatus", dir.Write("a.zip", ThreeFiles()), false, E_REQUIREDEVENT},
    };
    for (const Row& row : rows) {
        TZipCheck check;
        std::vector<int32_t> errors;
        check.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                            int32_t code) { errors.push_back(code); };
        // The first two rows get a do-nothing OnStatus, so their refusal comes from the archive
        // type. The third leaves it unset, so a valid ZIP is refused for the missing event.
        if (row.assignStatus) check.OnStatus = [](TZipCommon&, const std::string&, bool) {};
        check.SetArchiveFile(row.path);
        EXPECT_FALSE(check.TestArchive()) << row.label;
        EXPECT_EQ(errors, std::vector<int32_t>{row.code}) << row.label;
    }
}

TEST(IntegrityTest, ReportsEachEntry) {
    TempDir dir;
    TZipCheck check;
    check.SetFileSpec({"*.*"});
    std::vector<std::pair<std::string, bool>> status;
    check.OnStatus = [&](TZipCommon&, const std::string& fn, bool pass) {
        status.emplace_back(fn, pass);
    };
    check.SetArchiveFile(dir.Write("t.zip", ZipBuilder()
                                                .Add({.name = "ok.txt", .data = "fine"})
                                                .Add({.name = "bad.txt", .data = "x", .crc = 1})
                                                .Build()));
    // TestArchive succeeds even though bad.txt fails, because each entry's result goes through
    // OnStatus.
    EXPECT_TRUE(check.TestArchive());
    EXPECT_EQ(status,
              (std::vector<std::pair<std::string, bool>>{{"ok.txt", true}, {"bad.txt", false}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "ok.txt")); // a test writes nothing
}
