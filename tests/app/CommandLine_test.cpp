// Guards the command-line grammar the file-manager actions rely on (a wrong
// reading extracts into the wrong place or opens a window where none belongs),
// the "-aZ" list file, and the hand-over encoding that must keep each argument
// whole across two processes.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;

// Each case runs one parameter list through ParseCommandLine and checks kind, archive and list
// file together. A case therefore also pins which fields stay empty: "notes.txt" is Refused with
// an empty Archive rather than keeping the name.
TEST(CommandLine, Grammar) {
    struct Case {
        const char* what;
        std::vector<std::string> params;
        TStartKind kind;
        std::string archive, listFile;
    };
    // The extension check ignores case (".ZIP", ".z") and takes ".exe" as an archive, while
    // switches must match exactly, so "-E" is refused. A path split into two words is refused
    // rather than joined, and an extraction switch needs exactly one archive after it.
    const Case cases[] = {
        {"no parameters", {}, TStartKind::Normal, "", ""},
        {"archive", {"/a/Report.ZIP"}, TStartKind::OpenArchive, "/a/Report.ZIP", ""},
        {"lower-case .z", {"x.z"}, TStartKind::OpenArchive, "x.z", ""},
        {"self-extractor", {"setup.exe"}, TStartKind::OpenArchive, "setup.exe", ""},
        {"unknown extension", {"notes.txt"}, TStartKind::Refused, "", ""},
        {"path split at a space", {"my", "files.zip"}, TStartKind::Refused, "", ""},
        {"extract here", {"-e", "a b.zip"}, TStartKind::ExtractHere, "a b.zip", ""},
        {"extract to new folder", {"-es", "r.zip"}, TStartKind::ExtractNew, "r.zip", ""},
        {"extract to chosen", {"-et", "r.lzh"}, TStartKind::ExtractTo, "r.lzh", ""},
        {"switch without archive", {"-e"}, TStartKind::Refused, "", ""},
        {"switch with two archives", {"-e", "a.zip", "b.zip"}, TStartKind::Refused, "", ""},
        {"context add", {"-a"}, TStartKind::ContextAdd, "", ""},
        {"context add with files", {"-a", "x", "y z"}, TStartKind::ContextAdd, "", ""},
        {"list compress", {"-aZ"}, TStartKind::AddList, "", ""},
        {"list compress with list", {"-aZ", "/t/l.dat"}, TStartKind::AddList, "", "/t/l.dat"},
        {"switches are case-sensitive", {"-E", "a.zip"}, TStartKind::Refused, "", ""},
        {"to sfx", {"-tosfx", "a.zip"}, TStartKind::ToSfx, "a.zip", ""},
        {"to zip", {"-tozip", "a.exe"}, TStartKind::ToZip, "a.exe", ""},
        {"unknown switch", {"-x", "a.zip"}, TStartKind::Refused, "", ""},
    };
    // The description is streamed into each failure so that a broken row names itself.
    for (const Case& c : cases) {
        const TStartCommand got = ParseCommandLine(c.params);
        EXPECT_EQ(got.Kind, c.kind) << c.what;
        EXPECT_EQ(got.Archive, c.archive) << c.what;
        EXPECT_EQ(got.ListFile, c.listFile) << c.what;
    }
    // Files is checked apart: after "-a" every later parameter is kept whole and in order, blanks
    // included, while Archive and ListFile stay empty.
    EXPECT_EQ(ParseCommandLine({"-a", "x", "y z"}).Files, (std::vector<std::string>{"x", "y z"}));
}

// A relative archive is resolved against the working folder passed in ("/cwd"). ExtractHere gives
// the archive's folder, and ExtractNew gives that folder plus the name with its last extension
// taken away, so "sub/a.b.tar" becomes "/cwd/sub/a.b".
TEST(CommandLine, ExtractDestinations) {
    struct Case {
        TStartKind kind;
        const char* archive;
        const char* expected;
    };
    const Case cases[] = {
        {TStartKind::ExtractHere, "/d/report.zip", "/d"},
        {TStartKind::ExtractHere, "report.zip", "/cwd"},
        {TStartKind::ExtractNew, "/d/report.zip", "/d/report"},
        {TStartKind::ExtractNew, "sub/a.b.tar", "/cwd/sub/a.b"},
        // Shorter than four characters after the dot: the name, not a cut-off.
        {TStartKind::ExtractNew, "/d/x.gz", "/d/x"},
        // Nothing left after taking the extension away: never the archive's folder.
        {TStartKind::ExtractNew, "/d/.zip", "/d/.zip_files"},
        {TStartKind::ExtractNew, "/d/README", "/d/README_files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractDestination(c.kind, c.archive, "/cwd"), c.expected) << c.archive;
}

// The list file is a count line followed by one path per line. CR LF and bare LF endings both
// work, and blanks inside a path are kept.
TEST(CommandLine, AddListFileAndArchiveName) {
    TempDir dir;
    const std::string list = dir.Write("brndce.dat", "3\r\n/h/a b.txt\r\n/h/docs\n/h/c\n");
    EXPECT_EQ(ReadAddList(list), (std::vector<std::string>{"/h/a b.txt", "/h/docs", "/h/c"}));
    // Only the last extension is replaced with ".zip", a folder's trailing slash is dropped, and a
    // name that starts with a dot counts as having no extension, so "/h/.profile" gets ".zip"
    // appended.
    EXPECT_EQ(AddListArchiveName("/h/a b.txt"), "/h/a b.zip");
    EXPECT_EQ(AddListArchiveName("/h/v1.2.tar.gz"), "/h/v1.2.tar.zip");
    EXPECT_EQ(AddListArchiveName("/h/docs/"), "/h/docs.zip");
    EXPECT_EQ(AddListArchiveName("/h/.profile"), "/h/.profile.zip");

    // A missing file, fewer paths than the count ("2" with one path) and a first line that is not
    // a count all throw runtime_error instead of giving a partial list.
    EXPECT_THROW(ReadAddList(dir / "missing.dat"), std::runtime_error);
    EXPECT_THROW(ReadAddList(dir.Write("short.dat", "2\n/h/a\n")), std::runtime_error);
    EXPECT_THROW(ReadAddList(dir.Write("nocount.dat", "/h/a\n")), std::runtime_error);
}

// Each list must come back identical after encoding and decoding, including an empty list, an
// empty argument, quotes, a line break, a colon and non-ASCII bytes.
TEST(CommandLine, ArgumentsSurviveTheHandOver) {
    const std::vector<std::vector<std::string>> lines{
        {},
        {"/home/u/My Files/a b.zip"},
        {"-e", "x\"y'z.zip"},
        {"line\nbreak.zip", "", "12:34", "ünïcode.zip"},
    };
    for (const auto& args : lines) {
        const auto back = DecodeArguments(EncodeArguments(args));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, args);
    }
    // These decode to nullopt: a length longer than the text after it, a non-numeric or empty
    // length, no colon at all, and a length far beyond the data.
    for (const char* broken : {"5:abc", "x:abc", ":abc", "3abc", "99999999999:a"})
        EXPECT_FALSE(DecodeArguments(broken).has_value()) << broken;
}

// Relative archive paths are joined to the working folder, while switches and absolute paths pass
// through unchanged.
TEST(CommandLine, ParametersForTheRunningWindowAreAbsolute) {
    EXPECT_EQ(AbsoluteParameters({"a.zip"}, "/w"), std::vector<std::string>{"/w/a.zip"});
    EXPECT_EQ(AbsoluteParameters({"-e", "d/a.zip", "/abs.zip"}, "/w"),
              (std::vector<std::string>{"-e", "/w/d/a.zip", "/abs.zip"}));
}

// With setting 0 the tip shows for no parameters or a plain archive, but not for an ".exe" or a
// switch. With 1 it shows only for no parameters, and with 2 it never shows.
TEST(CommandLine, TipOfTheDayAtStart) {
    struct Case {
        int tip;
        std::vector<std::string> params;
        bool shown;
    };
    const Case cases[] = {
        {0, {}, true}, {0, {"a.zip"}, true},  {0, {"a.exe"}, false}, {0, {"-e", "a.zip"}, false},
        {1, {}, true}, {1, {"a.zip"}, false}, {2, {}, false},        {2, {"a.zip"}, false},
    };
    // The message carries the setting and the first parameter so that a failing row can be told
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(ShowTipAtStart(c.tip, c.params), c.shown)
            << c.tip << " " << (c.params.empty() ? "" : c.params[0]);
}
