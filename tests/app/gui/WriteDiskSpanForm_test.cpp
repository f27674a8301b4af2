// The span dialogs through their widgets: OK follows the two names (never onto
// the source under another spelling), a split with a chosen size gives volumes no
// larger than it that the read dialog joins back into the same entries, refused
// sources say why and keep the dialog open, and the Tools menu opens both and
// reports the outcome.
#include <gtest/gtest.h>
#include <wx/choice.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "DialogDriver.h"
#include "WindowFixture.h"
#include "app/MainIds.h"
#include "app/dialogs/WriteDiskSpanForm.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Three stored entries of 60000 bytes that do not repeat, so 100 kb volumes split them.
std::string Source(const TempDir& dir) {
    // Each entry comes from a linear congruential sequence, seeded 12345, 12346 and 12347, keeping
    // its top byte, so the entries differ from one another. The 3 x 60000 = 180000 bytes need at
    // least two volumes of 102400 bytes.
    ZipBuilder b;
    for (int i = 0; i < 3; ++i) {
        std::string data(60000, '\0');
        uint32_t x = 12345 + i;
        for (char& c : data)
            c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        b.Add({.name = "part" + std::to_string(i) + ".bin", .data = data});
    }
    return dir.Write("src.zip", b.Build());
}

// Lists the name and CRC of every entry, sorted, so two archives compare equal when they hold the
// same contents in any order.
std::vector<std::string> Names(const std::string& archive) {
    zipservice::TMarlin zip;
    zip.SetZipFileName(archive);
    std::vector<std::string> names;
    for (const auto& e : zip.DirEntries())
        names.push_back(e.FileName + ":" + std::to_string(e.CRC32));
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the folder's file paths, sorted; the tests take the last one as the volume handed to the
// read dialog.
std::vector<std::string> Volumes(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found;
}

void ChooseSize(wxWindow& d, int item) {
    // SetSelection raises no event; the size is read when OK is pressed.
    auto* box = Child<wxChoice>(d, "SpanningMode");
    box->SetSelection(item);
}

TEST(SpanForms, SplitIntoChosenSizeAndJoinBack) {
    TempDir dir;
    const std::string source = Source(dir);
    fs::create_directories(dir / "out");

    TWriteSpanForm writer(nullptr, source);
    WhenShown<TWriteSpanForm>([&](TWriteSpanForm& d) {
        // The defaults: Spanned.zip beside the source, Automatic size, and OK enabled.
        EXPECT_EQ(Child<wxTextCtrl>(d, "ToArc")->GetValue().utf8_string(), dir / "Spanned.zip");
        EXPECT_EQ(Child<wxChoice>(d, "SpanningMode")->GetStringSelection(), "Automatic");
        EXPECT_TRUE(Child(d, "OKButt")->IsEnabled());
        SaveShot(d, "WriteDiskSpanForm");
        // OK stays disabled while the target is the source under another letter case, and while
        // the target is empty.
        Type(d, "ToArc", dir / "SRC.ZIP"); // the source under another spelling
        EXPECT_FALSE(Child(d, "OKButt")->IsEnabled());
        Type(d, "ToArc", "");
        EXPECT_FALSE(Child(d, "OKButt")->IsEnabled());
        Type(d, "ToArc", dir / "out/s.zip");
        // Item 1 is 100 kb, so each volume may hold at most 100 x 1024 = 102400 bytes.
        ChooseSize(d, 1); // "100 kb"
        Press(d, wxID_OK);
    });
    ASSERT_EQ(writer.ShowModal(), wxID_OK);
    EXPECT_TRUE(writer.Outcome().Done) << writer.Outcome().Text;
    EXPECT_EQ(writer.Outcome().Text, "File " + source + " successfully spanned.");
    const std::vector<std::string> volumes = Volumes(dir / "out");
    ASSERT_GE(volumes.size(), 2u);
    for (const std::string& v : volumes)
        EXPECT_LE(fs::file_size(v), 102400u) << v;

    // The read dialog is given the last volume and proposes Converted.zip in that volume's folder.
    TReadSpanForm reader(nullptr, volumes.back());
    WhenShown<TReadSpanForm>([&](TReadSpanForm& d) {
        EXPECT_EQ(Child<wxTextCtrl>(d, "ToArc")->GetValue().utf8_string(),
                  dir / "out/Converted.zip");
        Type(d, "ToArc", dir / "joined.zip");
        Press(d, wxID_OK);
    });
    ASSERT_EQ(reader.ShowModal(), wxID_OK);
    EXPECT_EQ(reader.Outcome().Text, "File " + (dir / "joined.zip") + " successfully created.");
    // Joining must give back every entry with its CRC, so the split lost nothing.
    EXPECT_EQ(Names(dir / "joined.zip"), Names(source));
}

// One refused source: which dialog opens it, how the source is made, and the message expected.
struct RefusalCase {
    const char* name;
    bool writing;
    const char* source; // "plain", "span" or a file name written as is
    const char* said;
};

const RefusalCase kRefusals[] = {
    {"NotZip", false, "notes.txt",
     "The is not ZIP archive (this operation can only be done on ZIP files)."},
    {"NotSpanned", false, "plain", "The file to convert is not a spanned archive."},
    {"AlreadySpanned", true, "span", "The file to convert is already spanned archive."},
};

class SpanRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(SpanRefusals, SayWhyAndKeepTheDialogOpen) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    std::string from = Source(dir);
    // "span" writes a real spanned archive with TMarlin directly, in 102400-byte volumes, and uses
    // its last volume. Any name other than "plain" becomes a small text file.
    if (std::string(c.source) == "span") {
        zipservice::TMarlin zip;
        zip.MaxVolumeSize = zip.MinFreeVolumeSize = 102400;
        fs::create_directories(dir / "out");
        ASSERT_EQ(zip.WriteSpan(from, dir / "out/s.zip"), 0) << zip.LastMessage;
        from = Volumes(dir / "out").back();
    } else if (std::string(c.source) != "plain") {
        from = dir.Write(c.source, "text");
    }
    // The write form is held through a TReadSpanForm pointer, so both dialogs go through the same
    // lambda type.
    std::unique_ptr<TReadSpanForm> form(c.writing ? new TWriteSpanForm(nullptr, from)
                                                  : new TReadSpanForm(nullptr, from));
    WhenShown<TReadSpanForm>([&](TReadSpanForm& d) {
        Type(d, "ToArc", dir / "target.zip");
        std::string said;
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(d.IsModal());
        Press(d, wxID_CANCEL);
    });
    EXPECT_EQ(form->ShowModal(), wxID_CANCEL);
    // A refused source must leave no target file behind.
    EXPECT_FALSE(fs::exists(dir / "target.zip"));
}

// The case name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Sources, SpanRefusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog answered the way OK does, before it shows.
class SpanAnswer : public wxExpectModalBase<TReadSpanForm> {
public:
    SpanAnswer(std::string target, int size) : target_(std::move(target)), size_(size) {}

protected:
    // Runs in place of the shown dialog. It fills the target, picks a size when one is given (-1
    // keeps the default), and calls Convert as OK would, returning wxID_OK only when Convert
    // succeeds.
    int OnInvoked(TReadSpanForm* d) const override {
        Type(*d, "ToArc", target_);
        if (size_ >= 0) ChooseSize(*d, size_);
        return d->Convert() ? wxID_OK : wxID_CANCEL;
    }

private:
    std::string target_;
    int size_;
};

class SpanCommands : public WindowFixture {};

TEST_F(SpanCommands, ToolsMenuSplitsTheOpenArchiveAndReportsIt) {
    const std::string source = Source(dir_);
    ShowWindow();
    ASSERT_TRUE(form_->OpenArchiveFile(source));
    fs::create_directories(dir_ / "out");
    std::string said;
    // The two expectations are met in order: the span dialog first, then the message box that
    // reports the outcome.
    wxTEST_DIALOG(Command(idWriteSpan), SpanAnswer(dir_ / "out/s.zip", 1), ExpectMessage(&said));
    EXPECT_EQ(said, "File " + source + " successfully spanned.");
    const size_t volumes = Volumes(dir_ / "out").size();
    EXPECT_GE(volumes, 2u);

    // Cancelling the read dialog must write nothing, so the number of volumes stays the same.
    WhenShown<TReadSpanForm>([](TReadSpanForm& d) { Press(d, wxID_CANCEL); });
    Command(idReadSpan);
    EXPECT_EQ(Volumes(dir_ / "out").size(), volumes);
}

} // namespace
