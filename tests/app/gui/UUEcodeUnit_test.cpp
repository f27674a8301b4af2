// The UUEncode / XXEncode dialog through its widgets: the destination follows the
// method, OK hands over the chosen volume size and method, a destination that
// cannot be created is refused with the dialog left open, and what the encoder
// then writes decodes back to the archive with the system's uudecode.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DialogDriver.h"
#include "app/dialogs/UUEcodeUnit.h"
#include "support/TempDir.h"

using namespace brindle;
using namespace testing_support;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// No Settle follows: ProcessWindowEvent runs the radio box's handler at once, and the destination
// text is read straight after.
void ChooseMethod(wxWindow& d, int item) {
    auto* box = Child<wxRadioBox>(d, "RadioGroup1");
    box->SetSelection(item);
    wxCommandEvent e(wxEVT_RADIOBOX, box->GetId());
    e.SetInt(item);
    e.SetEventObject(box);
    box->ProcessWindowEvent(e);
}

TEST(UUEncodeForm, MethodSetsExtensionAndOKEncodesDecodably) {
    TempDir dir;
    std::string data(5000, '\0');
    // Byte i is i*7 + i/13 cut to a char, for example 92 for i = 13. The values vary and include
    // zero, so the round trip covers binary data rather than text.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 13);
    const std::string source = dir.Write("pack.zip", data);

    TUUEncodeForm form(nullptr, source);
    WhenShown<TUUEncodeForm>([&](TUUEncodeForm& d) {
        // The destination is the source's folder and stem with .uue. Method 1 swaps it to .xxe,
        // and going back to method 0 restores .uue.
        EXPECT_EQ(Child<wxTextCtrl>(d, "DestFile")->GetValue().utf8_string(), dir / "pack.uue");
        EXPECT_FALSE(Child(d, "SourceFile")->IsEnabled());
        ChooseMethod(d, 1);
        EXPECT_EQ(Child<wxTextCtrl>(d, "DestFile")->GetValue().utf8_string(), dir / "pack.xxe");
        SaveShot(d, "UUEcodeUnit");
        ChooseMethod(d, 0);
        // SpanningMode item 1 becomes KBytesPerVolume 100 in the request.
        Child<wxChoice>(d, "SpanningMode")->SetSelection(1);
        Press(d, wxID_OK);
    });
    ASSERT_EQ(form.ShowModal(), wxID_OK);
    const TUUEncodeRequest& request = form.Request();
    EXPECT_FALSE(request.XXEncode);
    EXPECT_EQ(request.KBytesPerVolume, 100);
    EXPECT_EQ(request.Destination, dir / "pack.uue");

    std::string outName, error;
    // EncodeArchive writes what the dialog asked for and names its file in outName; uudecode must
    // then give back the archive's exact bytes.
    ASSERT_TRUE(EncodeArchive(request, outName, error)) << error;
    const std::string decoded = dir / "decoded.bin";
    ASSERT_EQ(std::system(("uudecode -o '" + decoded + "' '" + outName + "'").c_str()), 0);
    EXPECT_EQ(Slurp(decoded), data);
}

TEST(UUEncodeForm, UncreatableDestinationIsRefusedAndDialogStays) {
    TempDir dir;
    const std::string source = dir.Write("pack.zip", "PK");
    TUUEncodeForm form(nullptr, source);
    const std::string target = dir / "missing/pack.uue";
    WhenShown<TUUEncodeForm>([&](TUUEncodeForm& d) {
        // The folder "missing" does not exist, so OK must show the message and leave the dialog
        // modal instead of closing it.
        Type(d, "DestFile", target);
        std::string said;
        wxTEST_DIALOG(Press(d, wxID_OK), ExpectMessage(&said));
        EXPECT_EQ(said, "Can't create file: " + target);
        EXPECT_TRUE(d.IsModal());
    });
    EXPECT_EQ(form.ShowModal(), wxID_CANCEL);
}

} // namespace
