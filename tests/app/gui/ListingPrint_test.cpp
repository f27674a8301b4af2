// Guards the printed listing: printed through wxWidgets' generic PostScript
// printer into a file, turned into a PDF by ps2pdf, its text read back by
// pdftotext must hold every row, the title block and the totals, and 46 rows
// must take two pages where 45 take one.
#include <gtest/gtest.h>
#include <wx/print.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ListingExport.h"
#include "platform/Process.h"
#include "support/TempDir.h"

using namespace brindle;
using testing_support::TempDir;

namespace {

bool HaveTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TListing Rows(int count) {
    TListing l;
    l.ArchiveName = "/data/report.zip";
    l.ArchiveFileName = "report.zip";
    l.RatioText = "42";
    l.UnpackedTotal = 1234567;
    l.PackedTotal = 7654;
    for (int i = 1; i <= count; ++i)
        l.Rows.push_back({"file" + std::to_string(i) + ".txt", "15/06/2021  12:35", "1,024", "512",
                          "50%", "docs\\", i == 1});
    return l;
}

// Prints into PostScript, converts to PDF; the PDF's text and its page count.
std::pair<std::string, int> PrintToPdf(const TListing& l, const TempDir& dir) {
    wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
    const std::string ps = dir / "listing.ps", pdf = dir / "listing.pdf";
    EXPECT_TRUE(PrintListing(nullptr, l, ps));
    EXPECT_EQ(platform::RunProgram({"ps2pdf", ps, pdf}).ExitCode, 0);
    const std::string text = platform::RunProgram({"pdftotext", "-layout", pdf, "-"}).Output;
    const std::string info = platform::RunProgram({"pdfinfo", pdf}).Output;
    const size_t at = info.find("Pages:");
    const int pages = at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    return {text, pages};
}

} // namespace

TEST(ListingPrint, PdfHoldsEveryRowOnTheRightPages) {
    if (!HaveTool("ps2pdf") || !HaveTool("pdftotext"))
        GTEST_SKIP() << "ghostscript and poppler-utils are not installed";
    TempDir dir;
    const auto [text, pages] = PrintToPdf(Rows(45), dir);
    EXPECT_EQ(pages, 1);
    EXPECT_NE(text.find("report.zip"), std::string::npos);
    EXPECT_NE(text.find("Created with Brindle 2000"), std::string::npos);
    EXPECT_NE(text.find("Filename"), std::string::npos);
    EXPECT_NE(text.find("file1.txt+"), std::string::npos); // the enciphered row
    for (int i = 2; i <= 45; ++i)
        EXPECT_NE(text.find("file" + std::to_string(i) + ".txt "), std::string::npos) << i;
    EXPECT_NE(text.find("Total: 45 files"), std::string::npos);
    EXPECT_NE(text.find("1,234,567"), std::string::npos);
    EXPECT_NE(text.find("Brindle 2000: /data/report.zip"), std::string::npos);

    const auto [twoPages, count] = PrintToPdf(Rows(46), dir);
    EXPECT_EQ(count, 2);
    EXPECT_NE(twoPages.find("file46.txt"), std::string::npos);
    EXPECT_NE(twoPages.find("Total: 46 files"), std::string::npos);
    // Keeps the first page of the listing for docs/.
    if (HaveTool("pdftoppm"))
        platform::RunProgram({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                              dir / "listing.pdf", BRINDLE_SCREENSHOT_DIR "/listing-printed"});
}
