// Guards the shared helpers against off-by-one faults: ratio rounding and
// scaling, octal field placement, name reads past the end of a file, and
// separators lost or doubled in names and paths.
#include "engine/base/vroHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/vroErrors.h"
#include "platform/Stream.h"
#include "support/TempDir.h"

namespace vro {
namespace {

// Each row pins one case of the saving shown as a whole percent: a zero size on either side, or no
// saving, gives 0, while any real saving gives at least 1. The 100 of 1000000 row is an exact
// saving of 99.99% and expects 99, so it rounds down. The last row's exact saving is about 99.90%
// (99 of 100199) but expects 100, so it pins the result of the scaled path rather than the exact
// arithmetic.
TEST(Ratio, RoundsDownButShowsAnySaving) {
    struct Row {
        const char* name;
        int64_t packed, unpacked;
        uint8_t expected;
    };
    const Row rows[] = {
        {"nothing packed", 0, 1000, 0},
        {"nothing unpacked", 10, 0, 0},
        {"no saving", 1000, 1000, 0},
        {"grew", 1200, 1000, 0},
        {"a tenth of a percent shows as 1", 999, 1000, 1},
        {"half", 500, 1000, 50},
        {"large saving scaled by 100 first", 100, 1000000, 99},
        {"saving at the limit is not scaled", 1, 100001, 99},
        {"scaled sizes can show 100", 99, 100199, 100},
    };
    // The row name is streamed into each failure so a broken case can be told apart inside the
    // loop.
    for (const Row& row : rows)
        EXPECT_EQ(Ratio(row.packed, row.unpacked), row.expected) << row.name;
}

// The exact numbers 17, 0 and 18 are pinned, so any reordering inside the helper shows up here,
// and -1 stands for no match. The lookup ignores case but needs the leading dot.
TEST(ArchiveExtensionIndex, FindsAnyCaseAndRefusesOthers) {
    EXPECT_EQ(ArchiveExtensionIndex(".jar"), 17);
    EXPECT_EQ(ArchiveExtensionIndex(".JaR"), 17);
    EXPECT_EQ(ArchiveExtensionIndex(".UUE"), 0);
    EXPECT_EQ(ArchiveExtensionIndex(".ace"), 18);
    EXPECT_EQ(ArchiveExtensionIndex(".7z"), -1);
    EXPECT_EQ(ArchiveExtensionIndex("ZIP"), -1); // the dot is part of the extension
}

// Only a missing trailing backslash is added, and an empty string gets none. Only one is removed,
// so a doubled one leaves a single backslash behind. Both converters rewrite every separator, the
// trailing one included.
TEST(StoredNames, SeparatorsAndPieces) {
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("dir"), "dir\\");
    EXPECT_EQ(AddTrailingBackslash("dir\\"), "dir\\");
    EXPECT_EQ(RemoveTrailingBackslash("dir\\\\"), "dir\\");
    EXPECT_EQ(RemoveTrailingBackslash("dir"), "dir");
    EXPECT_EQ(ToBackslashes("a/b\\c/"), "a\\b\\c\\");
    EXPECT_EQ(ToSlashes("a\\b/c\\"), "a/b/c/");

    struct Row {
        std::string path, name, folder, ext;
    };
    // The extension is taken from the last dot of the name only: ".gz" from "file.tar.gz", and
    // nothing from "dir.x\file", whose dot sits in the folder. A drive prefix such as "C:" counts
    // as the folder.
    const Row rows[] = {
        {"C:\\dir\\file.tar.gz", "file.tar.gz", "C:\\dir\\", ".gz"},
        {"dir.x\\file", "file", "dir.x\\", ""},
        {"C:file.txt", "file.txt", "C:", ".txt"},
        {"plain", "plain", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ExtractFileName(row.path), row.name) << row.path;
        EXPECT_EQ(ExtractFilePath(row.path), row.folder) << row.path;
        EXPECT_EQ(ExtractFileExt(row.path), row.ext) << row.path;
    }
    // Only ASCII letters change case. The bytes 0xE4 and 0xC4 pass through untouched.
    EXPECT_EQ(UpperCase("abz\xE4"), "ABZ\xE4");
    EXPECT_EQ(LowerCase("ABZ\xC4"), "abz\xC4");
}

// Reading a stored name turns "/" into "\" and converts CP437 bytes to UTF-8. The literal is split
// after \x81 because a hex escape would otherwise swallow the hex digits "be" that follow.
TEST(StoredNames, ArchiveNamesConvertCodePageAndSeparators) {
    // CP437 0x81 is u-umlaut (UTF-8 C3 BC).
    EXPECT_EQ(FromArchiveName("dir/\x81"
                              "ber.txt"),
              "dir\\\xC3\xBC"
              "ber.txt");
    // Writing reverses both steps: UTF-8 back to the CP437 byte and "/" to "\". The literal is
    // split for the same hex-escape reason.
    EXPECT_EQ(ToArchiveName("dir/\xC3\xBC"
                            "ber.txt"),
              "dir\\\x81"
              "ber.txt");
}

// BaseNameLength counts the bytes before the last dot, or the whole name when there is no dot, so
// ".profile" has a base of 0. AllDigits is true for an empty string.
TEST(TextHelpers, BaseNameDigitsAndSplit) {
    EXPECT_EQ(BaseNameLength("readme.txt"), 6);
    EXPECT_EQ(BaseNameLength("readme"), 6);
    EXPECT_EQ(BaseNameLength(".profile"), 0);
    EXPECT_TRUE(AllDigits(""));
    EXPECT_TRUE(AllDigits("0123456789"));
    EXPECT_FALSE(AllDigits("12a"));

    // SplitAt moves the text before the first separator into head and drops the separator itself.
    // When no separator is found, head takes everything and text is left empty.
    std::string text = "one,two,three", head;
    SplitAt(text, ',', head);
    EXPECT_EQ(head, "one");
    EXPECT_EQ(text, "two,three");
    text = "last";
    SplitAt(text, ',', head);
    EXPECT_EQ(head, "last");
    EXPECT_EQ(text, "");
}

// Spaces and a trailing zero byte between digits are skipped: " 12 3" reads as 1*64 + 2*8 + 3 =
// 83. Input with no octal digit, such as "89", gives 0.
TEST(Octal, ParsesSkippingNoiseAndFillsFieldsRightAligned) {
    EXPECT_EQ(OctalToNumber("0000755 "), 493);
    EXPECT_EQ(OctalToNumber(std::string_view(" 12 3\0", 6)), 83);
    EXPECT_EQ(OctalToNumber("89"), 0);

    // Digits are right-aligned and followed by one space. With zero termination the digits shift
    // left one place and the last byte becomes a zero. For example, 1234567 is 4553207 in octal: 7
    // digits plus the space, padded with 4 spaces to width 12.
    struct Row {
        const char* name;
        int64_t value;
        int width;
        bool zeroTerminate;
        std::string expected;
    };
    const Row rows[] = {
        {"mode field", 493, 8, false, "    755 "},
        {"zero-terminated", 493, 8, true, std::string("   755 \0", 8)},
        {"zero still writes a digit", 0, 4, false, "  0 "},
        {"filling every place", 4095, 5, false, "7777 "},
        {"size field", 1234567, 12, false, "    4553207 "},
    };
    for (const Row& row : rows) {
        // The field is pre-filled with 'x' so any byte the helper fails to write shows up in the
        // comparison.
        std::string field(row.width, 'x');
        NumberToOctalField(row.value, row.width, row.zeroTerminate, field.data());
        EXPECT_EQ(field, row.expected) << row.name;
    }
}

// The 17 bytes hold "first", a zero, "second", a zero and "tail". A zero-terminated read moves pos
// past the zero, so "first" leaves it at 6. A final name with no zero still advances by its length
// plus one: 13 + 4 + 1 = 18.
TEST(NameReads, StopAtTheZeroOrTheEndOfTheFile) {
    const std::string bytes = std::string("first\0second\0tail", 17);
    platform::TMemoryStream file(bytes.data(), bytes.size());

    int64_t pos = 0;
    EXPECT_EQ(ReadZeroTerminatedName(file, pos), "first");
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(ReadZeroTerminatedName(file, pos), "second");
    EXPECT_EQ(pos, 13);
    EXPECT_EQ(ReadZeroTerminatedName(file, pos), "tail"); // no zero before the end
    EXPECT_EQ(pos, 18);

    // A counted read advances by exactly the count, whatever was actually read: "tail" from 13
    // with a count of 10 leaves pos at 23. Reading from 23, past the end, gives an empty name.
    pos = 6;
    EXPECT_EQ(ReadCountedName(file, pos, 6), "second");
    EXPECT_EQ(pos, 12);
    pos = 13;
    EXPECT_EQ(ReadCountedName(file, pos, 10), "tail"); // short read keeps what was there
    EXPECT_EQ(pos, 23);
    EXPECT_EQ(ReadCountedName(file, pos, 5), "");
}

// With no zero in 300 bytes the name stops at 256 bytes, and pos still moves one further, to 257.
TEST(NameReads, ZeroTerminatedNameIsCutAt256Bytes) {
    const std::string bytes(300, 'n');
    platform::TMemoryStream file(bytes.data(), bytes.size());
    int64_t pos = 0;
    EXPECT_EQ(ReadZeroTerminatedName(file, pos).size(), 256u);
    EXPECT_EQ(pos, 257);
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // The old value is saved before overwriting, and an unset variable is remembered as unset.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // The variable is restored to the saved value, or removed when it had been unset, rather than
    // left holding an empty value.
    ~ScopedEnv() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The string literals used here
    // do.
    const char* name_;
    std::optional<std::string> previous_;
};

// Declaration order matters here. `missing` is destroyed before `tmp`, so TMPDIR goes back to the
// temporary folder and then to its first value, all before `dir` is removed.
TEST(HostFiles, TemporaryFilesAndTheirFailure) {
    testing_support::TempDir dir;
    ScopedEnv tmp("TMPDIR", dir.path().string());
    // The directory comes back exactly as TMPDIR holds it, with no separator added.
    EXPECT_EQ(TemporaryDirectory(), dir.path().string());
    const std::string name = TemporaryFileName();
    // The file is actually created, not just named, and each call gives a new name.
    EXPECT_TRUE(std::filesystem::is_regular_file(name));
    EXPECT_EQ(std::filesystem::path(name).parent_path(), dir.path());
    EXPECT_NE(TemporaryFileName(), name);

    ScopedEnv missing("TMPDIR", dir / "no-such-folder");
    // When TMPDIR names a folder that does not exist, the failure surfaces as an EVroError
    // carrying E_FOPEN.
    try {
        TemporaryFileName();
        FAIL() << "expected an error";
    } catch (const EVroError& e) {
        EXPECT_EQ(e.Code, E_FOPEN);
        EXPECT_STREQ(e.what(), "Error opening file");
    }
}

TEST(HostFiles, ForceDirectoriesCreatesParentsAndRefusesEmpty) {
    testing_support::TempDir dir;
    // The trailing slash is accepted, and every missing parent is created.
    ForceDirectories(dir / "a/b/c/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));

    // ADD_FAILURE is used instead of FAIL because FAIL returns from the test, which would skip the
    // second bad input. That input is a path below a regular file, so no folder can be made there.
    for (const std::string& bad : {std::string(), dir.Write("file", "x") + "/sub"}) {
        try {
            ForceDirectories(bad);
            ADD_FAILURE() << "expected an error for '" << bad << "'";
        } catch (const EVroError& e) {
            EXPECT_EQ(e.Code, E_UNABLETOCREATEDIR);
            EXPECT_STREQ(e.what(), "Unable to create directory");
        }
    }
}

TEST(HostFiles, ExistenceAndPlainFileTests) {
    testing_support::TempDir dir;
    const std::string plain = dir.Write("plain.txt", "x");
    const std::string hidden = dir.Write(".hidden", "x");
    const std::string readOnly = dir.Write("locked.txt", "x");
    ::chmod(readOnly.c_str(), 0444);
    std::filesystem::create_directory(dir / "sub");

    EXPECT_TRUE(FileOrWildcardExists(plain));
    // The wildcard "*.TXT" matches the lower-case "plain.txt", so the match ignores case.
    EXPECT_TRUE(FileOrWildcardExists(dir / "*.TXT"));
    EXPECT_FALSE(FileOrWildcardExists(dir / "*.zip"));

    // An empty path counts as a directory.
    EXPECT_TRUE(IsDirectory(""));
    EXPECT_TRUE(IsDirectory(dir / "sub"));
    EXPECT_FALSE(IsDirectory(plain));

    EXPECT_TRUE(IsPlainFile(plain));
    // A name starting with a dot, a directory, a missing path and a read-only file are all refused
    // as plain files.
    EXPECT_FALSE(IsPlainFile(hidden));
    EXPECT_FALSE(IsPlainFile(dir / "sub"));
    EXPECT_FALSE(IsPlainFile(dir / "missing"));
    if (::geteuid() != 0) { // root may write anything, so nothing reads as read-only
        EXPECT_FALSE(IsPlainFile(readOnly));
    }
}

} // namespace
} // namespace vro
