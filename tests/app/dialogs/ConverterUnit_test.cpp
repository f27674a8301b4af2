// The converter dialog's run without a window: the log lines of every phase, the
// question about an existing output and its answer, a cancel in the middle that
// leaves neither output nor temporary files, and the output names per type.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/dialogs/ConverterUnit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Answers for the user and keeps what the run said.
class ScriptedHost : public TConverterHost {
public:
    // Each list records, in order, what the run sent to the host: log lines, error messages and
    // questions.
    std::vector<std::string> log, messages, questions;
    std::string status;
    bool yes = false;
    // Called after each log line is stored, so a test can act in the middle of a run, for example
    // cancelling at the first "Processing: " line.
    std::function<void(const std::string&)> onLog;

    void Log(const std::string& line) override {
        log.push_back(line);
        if (onLog) onLog(line);
    }
    void Status(const std::string& text) override { status = text; }
    void Progress(int, int) override {}
    void Message(const std::string& text) override { messages.push_back(text); }
    // Records the question and answers with `yes`. It is false unless a test sets it, so an
    // existing output is kept by default.
    bool Confirm(const std::string& question) override {
        questions.push_back(question);
        return yes;
    }
    // Password and volume prompts always refuse; the test archive needs neither.
    bool AskPassword(std::string&) override { return false; }
    bool AskVolume(const std::string&, const std::string&, std::string&) override { return false; }
};

class ConversionTest : public testing::Test {
protected:
    // The input holds one file at the top and one in the folder "d". The output goes into an "out"
    // folder that does not exist yet, under the name "in.ZIP".
    void SetUp() override {
        input_ = dir_.Write("in.zip", ZipBuilder()
                                          .Add({.name = "b.txt", .data = "bee"})
                                          .Add({.name = "d/a.txt", .data = "ay"})
                                          .Build());
        request_.Input = input_;
        request_.Output = dir_ / "out/in.ZIP";
    }
    // Nothing of a run is left in the temporary folder.
    bool TempIsEmpty() const { return fs::is_empty(dir_ / "tmp"); }

    TempDir dir_;
    // The comma expression creates dir_/tmp before ScopedEnv points TMPDIR at it. This works only
    // because dir_ is declared, and so built, before tmp_.
    const ScopedEnv tmp_{"TMPDIR", (fs::create_directory(dir_ / "tmp"), dir_ / "tmp")};
    std::string input_;
    TConvertRequest request_;
    ScriptedHost host_;
};

} // namespace

TEST_F(ConversionTest, LogsEveryPhaseAndRemovesItsFolder) {
    TConversion run(host_);
    ASSERT_EQ(run.Run(request_), TConvertOutcome::coConverted);
    EXPECT_TRUE(fs::is_regular_file(request_.Output));
    EXPECT_TRUE(host_.messages.empty());
    const std::string rule = TConversion::kRule;
    // The separator line is exactly 76 characters long.
    ASSERT_EQ(rule.size(), 76u);
    const std::string ok = TConversion::kOk;
    // The run's temporary folder is named in the removal lines.
    ASSERT_GT(host_.log.size(), 3u);
    // The last log line is the removal of the run's temporary folder. substr(10) drops the 10
    // characters of " Removed: ", leaving the folder with its final separator, which is also the
    // prefix of every per-file removal line.
    const std::string removedFolder = host_.log.back();
    ASSERT_TRUE(removedFolder.starts_with(" Removed: VRO")) << removedFolder;
    const std::string temp = removedFolder.substr(10); // "VROxxxxxx/"
    // Extraction logs archive paths such as "d/a.txt", while compressing and verifying log only
    // the file name "a.txt"; verify lines carry a leading space and two spaces after the colon.
    // Removal runs from files to the subfolder "d/" and ends with the temporary folder itself.
    const std::vector<std::string> expected = {rule,
                                               "ArchiveFile: " + input_,
                                               rule, //
                                               "Processing: b.txt",
                                               ok,
                                               "Processing: d/a.txt",
                                               ok, //
                                               "Extracting done.",
                                               "", //
                                               rule,
                                               "New Archive --> " + request_.Output,
                                               rule, //
                                               "Compressing: b.txt",
                                               ok,
                                               "Compressing: a.txt",
                                               ok, //
                                               "Compressing Done.",
                                               "", //
                                               rule,
                                               "Verifing: " + request_.Output,
                                               rule, //
                                               " Verifying:  b.txt",
                                               ok,
                                               " Verifying:  a.txt",
                                               ok, //
                                               "Testing done.",
                                               "", //
                                               " Removed: " + temp + "b.txt",
                                               " Removed: " + temp + "d/a.txt", //
                                               " Removed: " + temp + "d/",
                                               removedFolder};
    EXPECT_EQ(host_.log, expected);
    EXPECT_TRUE(TempIsEmpty());
}

// With an existing output, the add-to-archive method asks "add files?"; answering no gives
// coNotConverted and leaves "keep" untouched. The create-new method asks "overwrite?", and a yes
// replaces the file. Both questions separate their parts with "\r\r".
TEST_F(ConversionTest, ExistingOutputIsAskedAboutAndKeptOnNo) {
    dir_.Write("out/in.ZIP", "keep");
    request_.Method = vro::amAddToArc;
    TConversion run(host_);
    EXPECT_EQ(run.Run(request_), TConvertOutcome::coNotConverted);
    ASSERT_EQ(host_.questions.size(), 1u);
    EXPECT_EQ(host_.questions[0],
              "Filename: " + request_.Output + "\r\rFile already exists, add files?");
    EXPECT_EQ(ReadFileBytes(request_.Output), "keep");

    host_.yes = true;
    request_.Method = vro::amCreateNew;
    EXPECT_EQ(run.Run(request_), TConvertOutcome::coConverted);
    EXPECT_EQ(host_.questions.back(),
              "Filename: " + request_.Output + "\r\rFile already exists, overwrite?");
    EXPECT_NE(ReadFileBytes(request_.Output), "keep");
}

// The cancel arrives from inside the log callback during extraction. The run must report
// coCancelled, stop running, leave no output and empty its temporary folder.
TEST_F(ConversionTest, CancelDuringExtractionLeavesNothing) {
    TConversion run(host_);
    host_.onLog = [&run](const std::string& line) {
        if (line.starts_with("Processing: ")) run.Cancel();
    };
    EXPECT_EQ(run.Run(request_), TConvertOutcome::coCancelled);
    EXPECT_FALSE(run.Running());
    EXPECT_FALSE(fs::exists(request_.Output));
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_TRUE(host_.messages.empty()); // a cancel is no error
}

// With output equal to input and overwrite allowed, the error text is the input path, "\r\rError#:
// " and a code, then the message and the event line. The input must still start with "PK", so it
// was not overwritten or truncated.
TEST_F(ConversionTest, ErrorsAreShownWithCodeAndMessage) {
    request_.Output = input_; // onto itself
    host_.yes = true;
    TConversion run(host_);
    EXPECT_EQ(run.Run(request_), TConvertOutcome::coNotConverted);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_TRUE(host_.messages[0].starts_with(input_ + "\r\rError#: ")) << host_.messages[0];
    EXPECT_TRUE(host_.messages[0].ends_with("\r\rError: Same input and output file-names\r\r"
                                            "OnError event..."))
        << host_.messages[0];
    EXPECT_EQ(ReadFileBytes(input_).substr(0, 2), "PK");
}

// The whole archive extension is replaced, so ".tar.gz" becomes ".ZIP", yet "x.y.arj" keeps ".y"
// and loses only ".arj". A name without an extension gets the new one appended, and every new
// extension is upper case.
TEST(ConvertedExtension, ReplacesTheWholeArchiveExtension) {
    struct Case {
        const char* path;
        vro::TOutArcType type;
        const char* expected;
    } cases[] = {
        {"/a/x.zip", vro::tyLzh, "/a/x.LHA"},         {"/a/x.tar.gz", vro::tyZip, "/a/x.ZIP"},
        {"/a/x.y.arj", vro::tyGzipTar, "/a/x.y.TGZ"}, {"/a/noext", vro::tyBh, "/a/noext.BH"},
        {"/a/x.ZIP", vro::tyCab, "/a/x.CAB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithConvertedExtension(c.path, c.type), c.expected) << c.path;
}
