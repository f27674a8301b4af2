// The self-extractor dialog opened from its command over a ZIP open in the main
// window: what it proposes, that OK builds a program which extracts itself (the
// Linux stub run unattended) with the settings chosen, and that Cancel writes
// nothing. The dialog is also rendered to docs/dialogs.
#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include <cstdlib>
#include <filesystem>

#include "WindowFixture.h"
#include "app/MainIds.h"
#include "app/dialogs/ExeFormUnit.h"
#include "support/ZipBuilder.h"
#include "zipservice/Marlin.h"

using namespace brindle;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Answers the message boxes raised while it lives with No and keeps the last
// one's text; other dialogs are left to their steps.
class AnswerBoxesNo : public wxModalDialogHook {
public:
    explicit AnswerBoxesNo(std::string* text) : text_(text) { Register(); }
    ~AnswerBoxesNo() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box) return wxID_NONE;
        *text_ = box->GetMessage().utf8_string();
        return wxID_NO;
    }
    void Exit(wxDialog*) override {}

private:
    std::string* text_;
};

std::string Text(wxWindow& d, const char* name) {
    return Child<wxTextCtrl>(d, name)->GetValue().utf8_string();
}

class ExeFormTest : public WindowFixture {
protected:
    void SetUp() override {
        archive_ = dir_.Write("Pack.zip", ZipBuilder()
                                              .Add({.name = "docs/readme.txt", .data = "hello"})
                                              .Add({.name = "data.bin", .data = "0123456789"})
                                              .Comment("Unpacks the docs")
                                              .Build());
        ShowWindow();
        ASSERT_TRUE(form_->OpenArchiveFile(archive_));
        Settle();
    }
    std::string archive_;
};

} // namespace

TEST_F(ExeFormTest, OKBuildsAProgramThatExtractsItselfWithTheChosenSettings) {
    const std::string exe = dir_ / "Pack.exe";
    WhenShown<TEXEForm>([&](TEXEForm& d) {
        EXPECT_EQ(Text(d, "ArchiveName"), exe);
        EXPECT_EQ(Text(d, "UnZIPTo"), "%temp%");
        EXPECT_EQ(Text(d, "Caption"), "");
        EXPECT_EQ(Child<wxCheckBox>(d, "CheckBox1")->Get3StateValue(), wxCHK_UNDETERMINED);
        EXPECT_TRUE(Child<wxCheckBox>(d, "CheckBox3")->GetValue());
        EXPECT_FALSE(Child<wxCheckBox>(d, "AutoRun")->GetValue());
        SaveShot(d, "ExeFormUnit");
        Type(d, "Caption", "Docs installer");
        Type(d, "UnZIPTo", dir_ / "default");
        Child<wxCheckBox>(d, "CheckBox1")->Set3StateValue(wxCHK_CHECKED);
        Child<wxCheckBox>(d, "CheckBox3")->SetValue(false);
        Press(d, wxID_OK);
    });
    std::string said;
    {
        const AnswerBoxesNo answer(&said);
        Command(idMakeExe);
    }
    EXPECT_EQ(said, "'" + exe + "' has been created from \n'" + archive_ +
                        "'.\nBefore distributing the EXE file, please be sure to test it in all "
                        "target enviroments.\n\nDo you want to test it now?");
    ASSERT_TRUE(fs::exists(exe));
    EXPECT_TRUE(fs::exists(archive_)); // the archive stays open and whole
    EXPECT_EQ(form_->Model().ArchiveName, archive_);

    zipservice::TMarlin back;
    back.HowToDelete = zipservice::htdFinal;
    back.SetZipFileName(exe);
    // The program unpacks into the folder it proposes, unattended.
    ASSERT_EQ(std::system(("'" + exe + "' -y >/dev/null").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "default/docs/readme.txt"), "hello");
    EXPECT_EQ(ReadFileBytes(dir_ / "default/data.bin"), "0123456789");
    ASSERT_EQ(back.StripSfx(), 0) << back.LastMessage;
    EXPECT_EQ(back.SFXCaption, "Docs installer");
    EXPECT_EQ(back.SFXMessage, "Unpacks the docs");
    EXPECT_EQ(back.SFXOverWriteMode, zipservice::OvrAlways);
    EXPECT_TRUE(back.SFXOptions.Contains(zipservice::SFXNoSuccessMsg));
}

TEST_F(ExeFormTest, CancelWritesNothing) {
    WhenShown<TEXEForm>([](TEXEForm& d) {
        Type(d, "Caption", "never built");
        Press(d, wxID_CANCEL);
    });
    const std::string before = ReadFileBytes(archive_);
    Command(idMakeExe);
    EXPECT_FALSE(fs::exists(dir_ / "Pack.exe"));
    EXPECT_EQ(ReadFileBytes(archive_), before);
}
