// Guards the archive converter against losing or corrupting data: a chain of
// conversions must give back the files it started from; a damaged entry must be
// left out rather than packed half-written; an existing output (or the input
// itself) must never be touched unless the host accepts; and whatever ends a
// run (success, error, cancel) no temporary folder or staged file may remain.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/vroErrors.h"
#include "engine/extract/vroExtractors.h"
#include "engine/write/vroArcToArc.h"
#include "engine/write/vroTar.h"
#include "support/ExtractLog.h"
#include "support/TempDir.h"
#include "support/WriterTools.h"
#include "support/ZipBuilder.h"

using namespace vro;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Folder names two levels deep come back whole only when the converter keeps
// every folder of a path, and "a.txt" twice only when it keeps folders at all.
const Files kTree = {{"a.txt", "alpha\n"},
                     {"sub/deeper/noise.bin", RandomBytes(70000)},
                     {"sub/empty", ""},
                     {"other/a.txt", "a second a.txt in another folder"}};

// Tests turn the fixed tree kTree, or a tree of their own, into a ZIP built in memory, convert it
// with TArc2Arc through the fixture's Convert, and read the outcome back through ConvertLog, which
// collects the converter's error, extract, integrity and removal events. Contents then unpacks any
// output with the extractor chosen from its detected type. The fixture's ScopedTmpDir points
// TMPDIR into the test's own folder for the fixture's lifetime, so ExpectNoLeftovers can prove
// that a run, whatever ended it, left no temporary folder or staged file behind.
std::string ZipOf(const Files& files, const TempDir& dir) {
    ZipBuilder zip;
    for (const auto& [path, data] : files)
        zip.Add({.name = path, .data = data});
    return dir.Write("in.zip", zip.Build());
}

// The converter's temporary folders go below a folder of the test's own, so a
// test sees whether one was left behind.
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const fs::path& dir) {
        // The comma expression stores the old value and records that one existed, so the
        // destructor can tell an empty TMPDIR apart from an unset one.
        if (const char* old = ::getenv("TMPDIR")) old_ = old, hadOld_ = true;
        fs::create_directories(dir);
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    // Puts back the exact earlier state, so tests that run later see the environment as it was
    // before.
    ~ScopedTmpDir() {
        if (hadOld_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

// Events are only appended, so each list keeps the order in which the converter reported them.
struct ConvertLog {
    bool ok = false;
    std::vector<int32_t> errors;
    std::vector<std::pair<std::string, bool>> extracted, tested;
    std::vector<std::string> removed;

    bool Has(int32_t code) const {
        return std::find(errors.begin(), errors.end(), code) != errors.end();
    }
};

class ArcToArc : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, so it is built after dir exists and destroyed before it, restoring
    // TMPDIR while the folder is still there.
    ScopedTmpDir tmp{dir.path() / "tmp"};

    // Converts input into output; configure may change the converter first.
    ConvertLog Convert(const std::string& input, const std::string& output, TOutArcType type,
                       const std::function<void(TArc2Arc&)>& configure = {}) {
        ConvertLog log;
        TArc2Arc conv;
        conv.SetArchiveFile(input);
        conv.OutArchiveFile = output;
        conv.OutArcType = type;
        // Keeps folder paths by default; kTree's two a.txt files only survive when this stays 1.
        conv.SaveDir = 1;
        conv.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                           int32_t code) { log.errors.push_back(code); };
        conv.OnExtractEnd = [&](TZipCommon&, const std::string& fn, bool pass) {
            log.extracted.emplace_back(fn, pass);
        };
        conv.OnIntegrityStatus = [&](TZipCommon&, const std::string& fn, bool pass) {
            log.tested.emplace_back(fn, pass);
        };
        conv.OnRemoveTempfile = [&](TZipCommon&, const std::string& fn) {
            log.removed.push_back(fn);
        };
        // Applied last, so a test can override SaveDir or replace any of the handlers set above.
        if (configure) configure(conv);
        log.ok = conv.Convert();
        return log;
    }

    // What our own extractor of the archive's type unpacks from it.
    Files Contents(const std::string& archive) {
        const fs::path out = dir.path() / "unpacked";
        fs::remove_all(out);
        TvroMain probe;
        probe.SetArchiveFile(archive);
        // The extractor is chosen from the type detected in the file itself, not from the
        // requested output type; when none is found the test fails and gets an empty tree.
        std::unique_ptr<TUnBase> x = MakeExtractor(probe.ArcType());
        EXPECT_TRUE(x) << archive;
        if (!x) return {};
        const ExtractLog log = RunExtractor(*x, archive, out.string());
        EXPECT_TRUE(log.ok && log.errors.empty()) << archive;
        return Snapshot(out);
    }

    // Nothing may remain of a run: no temporary folder, no staged output.
    void ExpectNoLeftovers() {
        // The tmp folder exists from the fixture's start, so it must be empty rather than absent.
        EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
        EXPECT_TRUE(LeftoverTemps(dir.path()).empty());
    }
};

// Keeps the names whose result equals pass and sorts them, so comparisons do not depend on the
// order of events.
std::vector<std::string> Names(const std::vector<std::pair<std::string, bool>>& results,
                               bool pass) {
    std::vector<std::string> names;
    for (const auto& [name, passed] : results)
        if (passed == pass) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(ArcToArc, ChainThroughEveryWriterGivesBackTheFiles) {
    struct Step {
        const char* output;
        TOutArcType type;
        size_t tested; // entries the integrity phase reports
    };
    // The tester takes a compressed TAR as one stream, checked by its CRC, and
    // does not read cabinets back (the host leaves the check off for them).
    const Step chain[] = {{"step1.tar", tyTar, kTree.size()},
                          {"step2.tgz", tyGzipTar, 1},
                          {"step3.lha", tyLzh, kTree.size()},
                          {"step4.bh", tyBh, kTree.size()},
                          {"step5.cab", tyCab, 0},
                          {"step6.jar", tyJar, kTree.size()},
                          {"out.zip", tyZip, kTree.size()}};
    std::string input = ZipOf(kTree, dir);
    for (const Step& step : chain) {
        const std::string output = dir / step.output;
        const ConvertLog log = Convert(input, output, step.type,
                                       [&](TArc2Arc& c) { c.IntegrityCheck = step.tested > 0; });
        ASSERT_TRUE(log.ok) << step.output;
        EXPECT_TRUE(log.errors.empty()) << step.output;
        // Every step must extract each of the four kTree entries, including the empty file.
        EXPECT_EQ(Names(log.extracted, true).size(), kTree.size()) << step.output;
        EXPECT_EQ(Names(log.tested, true).size(), step.tested) << step.output;
        EXPECT_TRUE(Names(log.tested, false).empty()) << step.output;
        ExpectNoLeftovers();
        // Each output becomes the next step's input; after the last step the final ZIP must unpack
        // to kTree.
        input = output;
    }
    EXPECT_EQ(Contents(input), kTree);
}

TEST_F(ArcToArc, EveryTemporaryFileIsReportedAsRemoved) {
    const ConvertLog log = Convert(ZipOf(kTree, dir), dir / "out.tar", tyTar);
    ASSERT_TRUE(log.ok);
    ASSERT_FALSE(log.removed.empty());
    // "VROxxxxxx/sub/deeper/noise.bin": the temporary folder's name, then the path.
    const std::string folder = log.removed.back();
    EXPECT_TRUE(folder.starts_with("VRO") && folder.ends_with("/")) << folder;
    std::vector<std::string> files;
    for (const std::string& name : log.removed)
        if (!name.ends_with("/")) files.push_back(name.substr(folder.size()));
    std::sort(files.begin(), files.end());
    std::vector<std::string> want;
    for (const auto& [path, data] : kTree)
        want.push_back(path);
    EXPECT_EQ(files, want);
    // Each subfolder must be reported on its own, with a trailing slash, under the temporary
    // folder's name.
    for (const char* sub : {"sub/deeper/", "sub/", "other/"})
        EXPECT_NE(std::find(log.removed.begin(), log.removed.end(), folder + sub),
                  log.removed.end())
            << sub;
    ExpectNoLeftovers();
}

TEST_F(ArcToArc, SaveDirZeroStoresBareNames) {
    const Files tree = {{"x/one.txt", "1"}, {"y/z/two.txt", "2"}};
    const std::string output = dir / "flat.tar";
    // With SaveDir 0 x/one.txt becomes one.txt and y/z/two.txt becomes two.txt.
    ASSERT_TRUE(Convert(ZipOf(tree, dir), output, tyTar, [](TArc2Arc& c) { c.SaveDir = 0; }).ok);
    EXPECT_EQ(Contents(output), (Files{{"one.txt", "1"}, {"two.txt", "2"}}));
}

TEST_F(ArcToArc, OutputNamedAsTheInputIsRefused) {
    const std::string input = ZipOf(kTree, dir);
    const std::string before = ReadFileBytes(input);
    fs::create_directories(dir.path() / "link");
    fs::create_symlink(input, dir.path() / "link/alias.zip");
    // The same file spelled three ways: as given, through ./ and through a symlink; each must be
    // recognised as the input.
    for (const std::string& output : {input, dir / "./in.zip", dir / "link/alias.zip"}) {
        bool asked = false;
        const ConvertLog log = Convert(input, output, tyZip, [&](TArc2Arc& c) {
            c.OnFileExists = [&](TZipCommon&, const std::string&, TDateTime, bool& accept) {
                asked = accept = true;
            };
        });
        EXPECT_FALSE(log.ok) << output;
        EXPECT_TRUE(log.Has(E_SAMEFILENAMES)) << output;
        // The refusal has to come before the host is asked, since the handler would accept.
        EXPECT_FALSE(asked) << output;
        EXPECT_EQ(ReadFileBytes(input), before) << output;
    }
    ExpectNoLeftovers();
}

TEST_F(ArcToArc, ExistingOutputChangesOnlyWhenTheHostAccepts) {
    struct Case {
        const char* name;
        bool handler, accept;
        TOutArcMethod method;
        TOutArcType type;
        // An empty want also means the run must fail; the check below uses ok exactly when want is
        // not empty.
        Files want; // empty: the output stays as it was
    };
    const Files tree = {{"new.txt", "new"}};
    const Case cases[] = {
        {"no handler", false, false, amCreateNew, tyTar, {}},
        {"declined", true, false, amCreateNew, tyTar, {}},
        {"replaced", true, true, amCreateNew, tyTar, tree},
        {"added to", true, true, amAddToArc, tyTar, {{"old.txt", "old"}, {"new.txt", "new"}}},
        // The cabinet writer starts afresh: adding would drop what is there.
        {"added to by a cabinet", true, true, amAddToArc, tyCab, {}},
    };
    const std::string input = ZipOf(tree, dir);
    for (const Case& c : cases) {
        const std::string output = dir / "existing.tar";
        // Removed and rebuilt for each case, so every case starts from the same one-entry TAR.
        fs::remove(output);
        {
            TTar tar;
            tar.SetArchiveFile(output);
            tar.SetFileSpec({dir.Write("old/old.txt", "old")});
            // sdNone stores the file as old.txt without its old/ folder, matching the expected
            // contents.
            tar.StoredDirNames = sdNone;
            ASSERT_TRUE(RunCompress(tar).ok);
        }
        const std::string before = ReadFileBytes(output);
        const ConvertLog log = Convert(input, output, c.type, [&](TArc2Arc& conv) {
            conv.OutArcMethod = c.method;
            if (c.handler)
                conv.OnFileExists = [&](TZipCommon&, const std::string&, TDateTime, bool& accept) {
                    accept = c.accept;
                };
        });
        // With no handler, or a declined one, the run fails and the earlier bytes must remain.
        EXPECT_EQ(log.ok, !c.want.empty()) << c.name;
        if (c.want.empty())
            EXPECT_EQ(ReadFileBytes(output), before) << c.name;
        else
            EXPECT_EQ(Contents(output), c.want) << c.name;
        ExpectNoLeftovers();
    }
}

TEST_F(ArcToArc, DamagedEntryIsLeftOutOfTheOutput) {
    ZipBuilder zip;
    zip.Add({.name = "good.txt", .data = "fine"});
    // The stored CRC is deliberately not the CRC of the data, so only bad.txt fails its check.
    zip.Add({.name = "bad.txt", .data = "damaged", .crc = 0x12345678});
    const std::string output = dir / "out.tar";
    const ConvertLog log = Convert(dir.Write("in.zip", zip.Build()), output, tyTar);
    // One damaged entry does not fail the whole run; it is reported as a failed extraction and
    // left out of the output.
    EXPECT_TRUE(log.ok);
    EXPECT_EQ(Names(log.extracted, false), std::vector<std::string>{"bad.txt"});
    EXPECT_EQ(Contents(output), (Files{{"good.txt", "fine"}}));
    ExpectNoLeftovers();
}

TEST_F(ArcToArc, UnreadableInputWritesNothing) {
    const std::string zip = ZipBuilder().Add({.name = "a.txt", .data = RandomBytes(1000)}).Build();
    const std::pair<const char*, std::string> inputs[] = {
        {"not an archive", "just some text, no archive at all"},
        {"cut inside the only entry", zip.substr(0, 100)},
    };
    for (const auto& [what, bytes] : inputs) {
        const std::string output = dir / "out.tar";
        const ConvertLog log = Convert(dir.Write("in.bin", bytes), output, tyTar);
        EXPECT_FALSE(log.ok) << what;
        EXPECT_FALSE(log.errors.empty()) << what;
        // The output must not even be created when the input cannot be read.
        EXPECT_FALSE(fs::exists(output)) << what;
        ExpectNoLeftovers();
    }
}

TEST_F(ArcToArc, CancelFromAnEventLeavesNoOutput) {
    struct Case {
        const char* phase;
        std::function<void(TArc2Arc&)> arm; // makes an event of that phase cancel
    };
    const Case cases[] = {
        {"extract",
         [](TArc2Arc& c) {
             // c is the converter passed by reference to arm, and it outlives the run, so the
             // handler can cancel it.
             c.OnExtractBegin = [&c](TZipCommon&, const std::string&, int32_t, bool&) {
                 c.SetCancel(true);
             };
         }},
        {"compress",
         [](TArc2Arc& c) {
             c.OnCompressBegin = [&c](TZipCommon&, const std::string&, int32_t, bool&) {
                 c.SetCancel(true);
             };
         }},
    };
    for (const Case& c : cases) {
        const std::string output = dir / "out.tar";
        const ConvertLog log = Convert(ZipOf(kTree, dir), output, tyTar, c.arm);
        EXPECT_FALSE(log.ok) << c.phase;
        EXPECT_FALSE(fs::exists(output)) << c.phase;
        // A cancelled run still removes its temporary files and reports each removal.
        EXPECT_FALSE(log.removed.empty()) << c.phase << ": clean-up still reported";
        ExpectNoLeftovers();
    }
}
