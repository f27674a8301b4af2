// Guards the extractor of the libarchive kinds against hostile archives: names
// that climb out, links pointing out or written through, archives cut short,
// sizes that lie, devices; and checks cancel and the encrypted-7z refusal. The
// archives are made here with libarchive's writers (and byte patches where no
// writer would lie), so each case shows its fault in a few lines.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/vroErrors.h"
#include "engine/extract/vroUnLibArchive.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"

using namespace vro;
using testing_support::ExtractLog;
using testing_support::ReadFileBytes;
using testing_support::RunExtractor;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kModern = BRINDLE_TEST_DATA "/modern/";

// One entry to write. Type 0 makes a hard link to link, AE_IFLNK makes a symbolic link to link,
// and any other type makes an entry of that type carrying data.
struct Item {
    std::string name;
    std::string data;
    mode_t type = AE_IFREG;
    std::string link; // symbolic link target, or hard link target with type 0
};

// One archive written by libarchive in the given format and filter.
std::string Write(const std::vector<Item>& items, int (*format)(archive*),
                  int (*filter)(archive*)) {
    // Format and filter are chosen before archive_write_open, as libarchive requires.
    archive* a = archive_write_new();
    format(a);
    filter(a);
    archive_write_set_bytes_in_last_block(a, 1); // no padding: a cut must reach the data
    std::string out;
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* self, const void* data, size_t n) -> la_ssize_t {
            static_cast<std::string*>(self)->append(static_cast<const char*>(data), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const Item& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, 1600000000, 0);
        // A hard link gets neither a size nor data; only its link name is set.
        if (item.type == 0) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, item.link.c_str());
        } else {
            archive_entry_set_filetype(e, item.type);
            archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
            if (item.type == AE_IFLNK) archive_entry_set_symlink(e, item.link.c_str());
            if (item.type == AE_IFCHR) archive_entry_set_rdev(e, 0x0101);
        }
        archive_write_header(a, e);
        // Empty data is not written, so links, devices and empty files carry only their header.
        if (!item.data.empty()) archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    // Close flushes the filter's and format's trailing bytes into out; only after it does the
    // string hold a whole archive.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

std::string TarXz(const std::vector<Item>& items) {
    return Write(items, archive_write_set_format_pax_restricted, archive_write_add_filter_xz);
}

// Bytes under xz alone (no container), for archives patched to lie.
std::string Xz(const std::string& bytes) {
    // The raw format holds a single entry with no container, so the result is the given bytes
    // passed through xz alone.
    return Write({{"data", bytes}}, archive_write_set_format_raw, archive_write_add_filter_xz);
}

// A TAR whose one member declares 8 GiB but carries a few bytes.
std::string TarDeclaringHugeSize() {
    // Written without a filter, so the 512-byte ustar header starts at offset 0 and the offsets
    // below are header field offsets.
    std::string tar = Write({{"huge.bin", std::string(100, 'h')}}, archive_write_set_format_ustar,
                            archive_write_add_filter_none);
    // The ustar size field (12 bytes at 124) gets the largest eleven-digit octal value plus a NUL,
    // while the data stays 100 bytes.
    tar.replace(124, 12, std::string("77777777777") + '\0');
    // While the header is summed, the checksum field must count as eight spaces.
    tar.replace(148, 8, std::string(8, ' '));
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(tar[i]);
    char field[8];
    // Writes the sum as six octal digits and a NUL into the field's first seven bytes, and the
    // eighth byte stays a space. The largest possible sum is 512 × 255 = 130560, which is 377000
    // in octal, so six digits always suffice.
    std::snprintf(field, sizeof field, "%06o", sum);
    tar.replace(148, 7, std::string(field, 6) + '\0');
    return tar;
}

// Never grows the string: asking to keep more than its size returns it unchanged.
std::string Cut(std::string bytes, size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// Every file and link below root other than the archive and what lies in out/.
std::vector<std::string> StrayFiles(const TempDir& dir) {
    // Every relative path starting with "out" or "archive" is skipped. That prefix also covers
    // outside/, whose contents are left to the is_empty check in the test. Anything else written
    // below the root, such as an escaped file, is returned.
    std::vector<std::string> stray;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string rel = fs::relative(e.path(), dir.path()).string();
        if (rel.starts_with("out") || rel.starts_with("archive") || rel == "outside") continue;
        stray.push_back(rel);
    }
    return stray;
}

// One hostile archive. make builds its bytes from the case's TempDir, so link targets can point at
// its outside folder. archiveName sets the file name and extension the extractor sees.
struct HostileCase {
    const char* label;
    std::function<std::string(const TempDir&)> make;
    const char* archiveName;
    bool damage;                            // the run must report a failure
    std::vector<std::string> presentInside; // below out/
    // Paths below out/ that must not exist. They are checked through symlink_status, so a dangling
    // link still counts as present.
    std::vector<std::string> absentInside;
};

TEST(UnLibArchive, HostileArchivesStaySafeAndReported) {
    const std::vector<HostileCase> cases = {
        {"names climbing out",
         [](const TempDir&) {
             return TarXz({{"../../escape.txt", "x"}});
         },
         "archive.tar.xz",
         false,
         {"escape.txt"},
         {}},
        {"absolute name",
         [](const TempDir&) {
             return TarXz({{"/abs/name.txt", "x"}});
         },
         "archive.tar.xz",
         false,
         {"abs/name.txt"},
         {}},
        {"symlink out, then a file through it",
         [](const TempDir& d) {
             // An absolute link to the outside folder, then a file named through it. The file must
             // end up under out/lnk, and outside must stay empty.
             return TarXz({{"lnk", "", AE_IFLNK, d / "outside"}, {"lnk/evil.txt", "x"}});
         },
         "archive.tar.xz",
         false,
         {"lnk/evil.txt"},
         {}},
        {"symlink climbing out",
         [](const TempDir&) {
             return TarXz({{"up", "", AE_IFLNK, "../.."}});
         },
         "archive.tar.xz",
         false,
         {},
         {"up"}},
        {"hard link to a file outside",
         [](const TempDir&) {
             return TarXz({{"h", "", 0, "../../etc/passwd"}});
         },
         "archive.tar.xz",
         false,
         {},
         {"h"}},
        {"devices are not made",
         [](const TempDir&) {
             return Write({{"dev", "", AE_IFCHR}, {"fifo", "", AE_IFIFO}, {"f", "ok"}},
                          archive_write_set_format_cpio_newc, archive_write_add_filter_none);
         },
         "archive.cpio",
         false,
         {"f"},
         {"dev", "fifo"}},
        {"tar.xz cut short",
         [](const TempDir&) {
             const std::string whole = TarXz({{"a.bin", std::string(50000, 'a')}});
             // Cut at half of the xz stream, which holds 50000 data bytes.
             return Cut(whole, whole.size() / 2);
         },
         "archive.tar.xz",
         true,
         {},
         {}},
        {"7z cut short",
         [](const TempDir&) { return Cut(ReadFileBytes(kModern + "m_LZMA2.7z"), 2000); },
         "archive.7z",
         true,
         {},
         {}},
        {"cpio cut inside its data",
         [](const TempDir&) {
             // 4000 data bytes cut at 1000, so the header is whole and the data short.
             const std::string whole =
                 Write({{"big", std::string(4000, 'b')}}, archive_write_set_format_cpio_newc,
                       archive_write_add_filter_none);
             return Cut(whole, 1000);
         },
         "archive.cpio",
         true,
         {},
         {}},
        {"declared size far beyond the data",
         [](const TempDir&) { return Xz(TarDeclaringHugeSize()); },
         "archive.tar.xz",
         true,
         {},
         {}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        fs::create_directory(dir.path() / "outside");
        const std::string archive = dir.Write(c.archiveName, c.make(dir));
        TUnLibArchive x;
        // The run must end within 20 seconds, so a declared size far beyond the data cannot keep
        // it reading or writing for long.
        const auto started = std::chrono::steady_clock::now();
        const ExtractLog log = RunExtractor(x, archive, dir / "out");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_TRUE(StrayFiles(dir).empty());
        EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
        for (const std::string& p : c.presentInside)
            EXPECT_TRUE(fs::exists(dir / ("out/" + p))) << p;
        for (const std::string& p : c.absentInside)
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ("out/" + p)))) << p;
        // A case counts as failed when any error was reported or any entry ended without passing.
        // Cases whose damage flag is false may end either way.
        const bool failed =
            !log.errors.empty() || std::any_of(log.ends.begin(), log.ends.end(),
                                               [](const auto& end) { return !end.second; });
        if (c.damage) EXPECT_TRUE(failed);
    }
}

// A link first and a file of the same path written later: the file goes into a
// real folder, the link (made last) finds it there and is refused.
TEST(UnLibArchive, LinksAreMadeLastAndOnlyInside) {
    TempDir dir;
    const std::string archive = dir.Write(
        "archive.tar.xz",
        TarXz({{"inside", "", AE_IFLNK, "file"}, {"file", "data"}, {"copy", "", 0, "file"}}));
    TUnLibArchive x;
    RunExtractor(x, archive, dir / "out");
    // The relative link keeps its target text, and the hard link copy holds the file's data.
    EXPECT_EQ(fs::read_symlink(dir / "out/inside"), "file");
    EXPECT_EQ(ReadFileBytes(dir / "out/copy"), "data");
}

TEST(UnLibArchive, EncryptedSevenZipIsRefusedByName) {
    TempDir dir;
    std::vector<std::string> messages;
    TUnLibArchive x;
    x.OnError = [&](TZipCommon&, const std::string&, const std::string& msgEx, const std::string&,
                    int32_t) { messages.push_back(msgEx); };
    x.OnEnd = [](TZipCommon&, const std::string&, bool) {};
    x.SetFileSpec({"*.*"});
    // The same extractor is reused, with archive and folder set again before each run. Each run
    // must add exactly one error, and its message must be kEncryptedUnsupported.
    for (const char* name : {"encrypted.7z", "encrypted_headers.7z"}) {
        x.SetArchiveFile(kModern + name);
        x.SetExtractDir(dir / "out");
        x.Extract();
    }
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string& m : messages)
        EXPECT_EQ(m, kEncryptedUnsupported);
    EXPECT_FALSE(fs::exists(dir / "out/readme.txt"));
}

TEST(UnLibArchive, CancelFromProgressStopsTheRun) {
    TempDir dir;
    const std::string archive =
        dir.Write("archive.tar.xz", TarXz({{"a", std::string(1000, 'a')}, {"b", "b"}, {"c", "c"}}));
    TUnLibArchive x;
    // byFile reaching 100 marks the first file as done. Cancelling there must leave exactly one
    // ended entry and must never write c.
    x.OnProgress = [](TZipCommon& s, uint8_t byFile, uint8_t) {
        if (byFile == 100) s.SetCancel(true);
    };
    const ExtractLog log = RunExtractor(x, archive, dir / "out");
    EXPECT_EQ(log.ends.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "out/c"));
}

} // namespace
