// Guards AES-encrypted ZIP entries through the ZIP extractor: archives made by
// 7-Zip (AE-2, 128/192/256-bit keys, stored and deflated) extract with the
// password; a wrong password is refused before anything is written; a changed
// byte of the data or of the authentication code fails its entry even where no
// CRC is kept; truncated and malformed AES entries are reported, not trusted.
//
// Fixtures (tests/data/zip_aes/), made with p7zip 16.02 from notes.txt (3890
// bytes of words) and tiny.txt ("hi\n"):
//   7z a -tzip -mem=AES256 -pSECRET aes256.zip notes.txt tiny.txt
//   7z a -tzip -mem=AES192 -pSECRET aes192.zip notes.txt
//   7z a -tzip -mem=AES128 -mx=0 -pSECRET aes128_stored.zip notes.txt
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/base/vroErrors.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroZipAes.h"
#include "engine/extract/vroUnZip.h"
#include "engine/formats/vroZipExtra.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace vro;
using testing_support::ExtractLog;
using testing_support::ReadFileBytes;
using testing_support::RunExtractor;
using testing_support::TempDir;
using testing_support::ZipBuilder;
using testing_support::ZipEntrySpec;

namespace {

const std::string kFixtures = BRINDLE_TEST_DATA "/zip_aes/";
constexpr uint32_t kNotesCrc = 0x012011F4;
constexpr size_t kNotesSize = 3890;
constexpr int64_t kDataStart = 50; // notes.txt's data in every fixture: header 30, name 9, extra 11

uint32_t Crc32(const std::string& s) {
    return ~Crc32Update(0xFFFFFFFF, s.data(), s.size());
}

std::string Fixture(const std::string& name) {
    return ReadFileBytes(kFixtures + name);
}

// An AES entry made with our cipher: salt, verifier, enciphered plain bytes
// (stored), authentication code; AE-1, so the CRC is kept and checked too.
ZipEntrySpec AesEntry(const std::string& name, const std::string& plain, const std::string& pw) {
    const TZipAesStrength strength = TZipAesStrength::Aes256;
    std::string salt(ZipAesSaltSize(strength), '\x5A');
    TZipAesCipher cipher;
    const TZipAesVerifier verifier =
        cipher.Init(pw, strength, {reinterpret_cast<const uint8_t*>(salt.data()), salt.size()});
    std::string data = plain;
    cipher.Encrypt(reinterpret_cast<uint8_t*>(data.data()), data.size());
    const TZipAesMac mac = cipher.AuthenticationCode();
    return {
        .name = name,
        .data = salt + std::string(verifier.begin(), verifier.end()) + data +
                std::string(mac.begin(), mac.end()),
        .flags = 1,
        .extra = WithZipExtraField(
            {}, kZipAesExtraId, ZipAesExtraBody({.Version = 1, .Strength = strength, .Method = 0})),
        .crc = Crc32(plain),
        .method = kZipAesMethod,
        .unpackedSize = static_cast<int64_t>(plain.size())};
}

} // namespace

TEST(ZipAes, PeerArchivesExtractAndTest) {
    for (const char* fixture : {"aes256.zip", "aes192.zip", "aes128_stored.zip"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        TUnZIP x;
        const ExtractLog r = RunExtractor(x, kFixtures + fixture, dir / "out", false, {"SECRET"});
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.errors.empty());
        const std::string notes = ReadFileBytes(dir / "out/notes.txt");
        EXPECT_EQ(notes.size(), kNotesSize);
        EXPECT_EQ(Crc32(notes), kNotesCrc);
        for (const auto& [fn, pass] : r.ends)
            EXPECT_TRUE(pass) << fn;
        TUnZIP t;
        const ExtractLog tested = RunExtractor(t, kFixtures + fixture, {}, true, {"SECRET"});
        EXPECT_TRUE(tested.ok);
        EXPECT_TRUE(tested.errors.empty());
    }
    TempDir dir;
    TUnZIP x;
    RunExtractor(x, kFixtures + "aes256.zip", dir / "out", false, {"SECRET"});
    EXPECT_EQ(ReadFileBytes(dir / "out/tiny.txt"), "hi\n");
}

TEST(ZipAes, WrongPasswordIsRefusedBeforeAnyOutput) {
    TempDir dir;
    TUnZIP x;
    int asked = 0;
    x.OnGetPassword = [&](TZipCommon&, const std::string&, std::string& pw, bool&) {
        ++asked, pw = "secret"; // case matters
    };
    const ExtractLog r = RunExtractor(x, kFixtures + "aes256.zip", dir / "out", false, {"wrong"});
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(r.errors, (std::vector<int32_t>{E_INVALIDPASSWORD, E_INVALIDPASSWORD,
                                              E_INVALIDPASSWORD, E_PASSWORDFAILED}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/tiny.txt"));
}

// AE-2 keeps no CRC: only the authentication code can tell a changed byte.
TEST(ZipAes, ChangedBytesFailTheirEntry) {
    struct Case {
        const char* name;
        const char* fixture;
        int64_t offset; // from the end when negative
    };
    const Case cases[] = {
        {"stored data byte", "aes128_stored.zip", kDataStart + 8 + 2 + 1000},
        {"deflated data, last byte", "aes256.zip", kDataStart + 588 - 11},
        {"authentication code", "aes256.zip", kDataStart + 588 - 1},
        {"verifier", "aes256.zip", kDataStart + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string bytes = Fixture(c.fixture);
        bytes[static_cast<size_t>(c.offset)] ^= 0x01;
        TUnZIP x;
        const ExtractLog r =
            RunExtractor(x, dir.Write("a.zip", bytes), dir / "out", false, {"SECRET"});
        ASSERT_FALSE(r.ends.empty());
        EXPECT_EQ(r.ends[0].first.ends_with("notes.txt"), true);
        EXPECT_FALSE(r.ends[0].second);
        for (size_t i = 1; i < r.ends.size(); ++i)
            EXPECT_TRUE(r.ends[i].second) << r.ends[i].first; // tiny.txt is untouched
    }
}

// Cut inside the salt, and inside the enciphered data.
TEST(ZipAes, TruncatedEntriesAreReported) {
    const std::string whole = Fixture("aes256.zip");
    for (int64_t cut : {kDataStart + 9, kDataStart + 300}) {
        SCOPED_TRACE(cut);
        TempDir dir;
        TUnZIP x;
        const ExtractLog r =
            RunExtractor(x, dir.Write("a.zip", whole.substr(0, static_cast<size_t>(cut))),
                         dir / "out", true, {"SECRET"});
        EXPECT_FALSE(r.errors.empty());
        ASSERT_FALSE(r.ends.empty());
        EXPECT_TRUE(r.ends[0].first.ends_with("notes.txt"));
        EXPECT_FALSE(r.ends[0].second);
    }
}

// Our own AE-1 entries: the CRC is checked as well as the code; a missing or
// malformed AES field and data shorter than the cipher's overhead are refused.
TEST(ZipAes, OwnEntriesAndMalformedFields) {
    ZipEntrySpec good = AesEntry("good.txt", "an AE-1 entry keeps its CRC", "pw");
    ZipEntrySpec badCrc = AesEntry("badcrc.txt", "the header's CRC is wrong", "pw");
    badCrc.crc ^= 1;
    ZipEntrySpec noField = AesEntry("nofield.txt", "no AES field", "pw");
    noField.extra.clear();
    ZipEntrySpec otherVendor = AesEntry("vendor.txt", "another vendor", "pw");
    otherVendor.extra[6] = 'X';
    ZipEntrySpec tooShort = AesEntry("short.txt", "", "pw");
    tooShort.data.resize(20); // under 16 + 2 + 10
    const std::string zip =
        ZipBuilder().Add(good).Add(badCrc).Add(noField).Add(otherVendor).Add(tooShort).Build();
    TempDir dir;
    TUnZIP x;
    const ExtractLog r = RunExtractor(x, dir.Write("a.zip", zip), dir / "out", false, {"pw"});
    const std::vector<std::pair<std::string, bool>> expected = {
        {"good.txt", true},    {"badcrc.txt", false}, {"nofield.txt", false},
        {"vendor.txt", false}, {"short.txt", false},
    };
    ASSERT_EQ(r.ends.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(r.ends[i].first.ends_with(expected[i].first)) << r.ends[i].first;
        EXPECT_EQ(r.ends[i].second, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(ReadFileBytes(dir / "out/good.txt"), "an AE-1 entry keeps its CRC");
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), E_BADHEADER), 3);
}
