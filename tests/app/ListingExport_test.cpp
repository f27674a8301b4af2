// Guards the listing documents: the HTML must show every name as text (a name
// from a stranger's archive must not run script in the browser the program opens
// it in), the text layout must match its columns, and the pages must split where
// the printed listing does. The HTML of a real archive is also rendered by
// headless Chromium, when it is installed, into docs/.
#include "app/ListingExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ArchiveView.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

using namespace brindle;
using testing_support::TempDir;
using testing_support::ZipBuilder;

namespace {

namespace fs = std::filesystem;

// Every icon is 0, so a listing can be built without a real icon set.
class TNoIcons : public TIconSource {
public:
    int32_t FolderIcon() override { return 0; }
    int32_t ProgramIcon() override { return 0; }
    int32_t ReadmeIcon() override { return 0; }
    int32_t InstallIcon() override { return 0; }
    int32_t FileTypeIcon(const std::string&) override { return 0; }
};

// The view is built from settings and icons, so they are declared before it and already exist when
// it is constructed.
class ListingTest : public testing::Test {
protected:
    TSettings settings;
    TNoIcons icons;
    TArchiveView view{settings, icons};
    TempDir dir;

    // ExplorerStyle is set to 0 before opening. The listing is then built from the filled view and
    // the archive's own comment.
    TListing Open(const std::string& path) {
        settings.ExplorerStyle = 0;
        EXPECT_EQ(view.OpenArchive(path), TOpenResult::Opened);
        EXPECT_TRUE(view.FillFileList());
        return MakeListing(view, view.Marlin.ArchiveComment());
    }
};

// Binary mode keeps CR LF endings unchanged for byte comparisons.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A name made of markup, which would become live tags if it were written into the page unescaped.
const char* kHostileName = "<img src=x onerror=alert(1)>&<b>x.txt";

} // namespace

// The archive file name, both entry names and the comment all carry markup, and the page must hold
// all of it only as entities.
TEST_F(ListingTest, HtmlShowsHostileNamesAsText) {
    const std::string zip =
        dir.Write("x<b>.zip", ZipBuilder()
                                  .Add({.name = kHostileName, .data = "boo"})
                                  .Add({.name = "<svg onload=alert(2)>\"'/a.txt", .data = "a"})
                                  .Comment("</body><script>alert(3)</script>\r\nsecond\nthird")
                                  .Build());
    const std::string html = HtmlListing(Open(zip));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("<TR><TD>&lt;img src=x onerror=alert(1)&gt;&amp;&lt;b&gt;x.txt</TD>"),
              std::string::npos);
    // Comment lines ending in either CR LF or LF each become text followed by "<BR>" and CR LF.
    // The last line has no "<BR>" before "</body>".
    EXPECT_NE(html.find("&lt;/body&gt;&lt;script&gt;alert(3)&lt;/script&gt;<BR>\r\nsecond<BR>\r\n"
                        "third\r\n</body>"),
              std::string::npos);
    EXPECT_NE(html.find("<title>x&lt;b&gt;.zip</title>"), std::string::npos);
    // The link target percent-encodes the file name, while the visible text uses entities.
    EXPECT_NE(html.find("<a href=\"x%3Cb%3E.zip\"> x&lt;b&gt;.zip</a>"), std::string::npos);
    // The second entry's name ends in "/a.txt", so its folder part shows in the path column with
    // the separator turned into a backslash and both quote kinds escaped.
    EXPECT_NE(html.find("<TD ALIGN=LEFT>&lt;svg onload=alert(2)&gt;&quot;&#39;\\</TD>"),
              std::string::npos);
    EXPECT_EQ(html.find("<svg"), std::string::npos);
    // Every line ends in CR LF.
    EXPECT_EQ(html.find('\n'), html.find("\r\n") + 1);
}

// On a real archive, the header carries the listing's packed and unpacked sizes and its row count,
// and every row's name cell is followed by its size cell.
TEST_F(ListingTest, HtmlLinesOfARealArchive) {
    const TListing l = Open(BRINDLE_TEST_DATA "/corpus/zip/infozip_comments.zip");
    const std::string html = HtmlListing(l);
    // rfind from position 0 is a prefix check.
    EXPECT_EQ(html.rfind("<html>\r\n<head>\r\n", 0), 0u);
    EXPECT_NE(html.find("<H4>Content of archive: <a href=\"infozip_comments.zip\"> "
                        "infozip_comments.zip</a>,  archive size " +
                        l.PackedKb + " Kb, decompressed size: " + l.UnpackedKb + " Kb, total " +
                        std::to_string(l.Rows.size()) + " files.\r\n"),
              std::string::npos);
    for (const TListingRow& r : l.Rows)
        EXPECT_NE(html.find("<TR><TD>" + r.Name + "</TD><TD align=RIGHT>" + r.Size),
                  std::string::npos)
            << r.Name;
    EXPECT_TRUE(html.ends_with("</body>\r\n</html>\r\n"));
}

// The layout is compared byte for byte with a stored file that covers a 27-character name, a
// non-ASCII name and folder paths.
TEST(ListingText, MatchesItsFixture) {
    TListing l;
    l.ArchiveFileName = "report.zip";
    l.PackedKb = "1,234";
    l.UnpackedKb = "5,678";
    l.Rows = {{"a.txt", "15/06/2021  12:35", "1,024", "512", "50%", ""},
              {"abcdefghijklmnopqrstuvwxyz0", "15/06/2021  12:36", "9", "9", "00%", "docs\\"},
              {"ünï.txt", "15/06/2021  12:37", "1,234,567", "1", "99%", "x\\"}};
    l.Comment = "Line one";
    EXPECT_EQ(TextListing(l), ReadFile(BRINDLE_TEST_DATA "/listing/report.txt"));

    // With one row the header says "file" instead of "files", and a "?" size is written as it
    // stands.
    l.Rows.resize(1);
    l.PackedKb = "?";
    const std::string one = TextListing(l);
    EXPECT_EQ(one.substr(0, one.find("\r\n")),
              "Content of archive: report.zip, archive size ? Kb, decompressed size: 5,678 Kb, "
              "total 1 file.");
}

// Even an empty listing has the header lines, and the fourth is 78 characters wide. getline splits
// on LF only, so the CR remains in the string.
TEST(ListingText, HeaderIsItsStoredWidth) {
    TListing l;
    std::istringstream lines(TextListing(l));
    std::string line;
    for (int i = 0; i < 4; ++i)
        std::getline(lines, line);
    EXPECT_EQ(line.size(), 78u + 1); // the CR before the line feed
}

// "v1.2.zip" gives "v1", so more than the last extension is taken away. WithExportExtension adds
// the extension only when the last path part has none, ignores dots in folder names, and keeps an
// existing extension even when it differs.
TEST(ListingExport, NamesPagesAndFiles) {
    EXPECT_EQ(ProposedExportName("v1.2.zip", ".html"), "v1.html");
    EXPECT_EQ(WithExportExtension("/d/list", ".txt"), "/d/list.txt");
    EXPECT_EQ(WithExportExtension("/d.x/list", ".txt"), "/d.x/list.txt");
    EXPECT_EQ(WithExportExtension("/d/list.htm", ".html"), "/d/list.htm");
    // A page holds 45 rows: 0 to 45 rows give one page, and 46 to 90 give two.
    EXPECT_EQ(PrintedPageCount(0), 1);
    EXPECT_EQ(PrintedPageCount(45), 1);
    EXPECT_EQ(PrintedPageCount(46), 2);
    EXPECT_EQ(PrintedPageCount(90), 2);

    TempDir dir;
    const std::string path = dir / "out.txt";
    WriteExport(path, "new");
    EXPECT_EQ(ReadFile(path), "new");
    // Writing into a folder that does not exist throws runtime_error.
    EXPECT_THROW(WriteExport(dir / "missing/out.txt", "x"), std::runtime_error);
}

// Chromium loads the page of a real archive and its text shows every row; the
// screenshot is kept as docs/listing-html.png.
TEST_F(ListingTest, ChromiumRendersEveryRow) {
    // "command -v" exits non-zero when the browser is absent, so the test is skipped rather than
    // failed.
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh --peers)";
    const TListing l = Open(BRINDLE_TEST_DATA "/corpus/zip/infozip_comments.zip");
    const std::string page = dir / "listing.html";
    WriteExport(page, HtmlListing(l));
    // A profile folder inside the temporary folder keeps the run out of any user profile. The
    // other flags turn off network, update and sync traffic.
    const std::string flags =
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir=" +
        dir / "profile" + " ";
    const std::string text = dir / "dom.html";
    // --dump-dom prints the page as the browser parsed it. The browser writes tags in lower case,
    // hence the search for "<table" and "<td>" even though the page uses upper case.
    ASSERT_EQ(
        std::system((flags + "--dump-dom file://" + page + " > " + text + " 2>/dev/null").c_str()),
        0);
    const std::string dom = ReadFile(text);
    ASSERT_NE(dom.find("<table"), std::string::npos);
    for (const TListingRow& r : l.Rows)
        EXPECT_NE(dom.find("<td>" + r.Name + "</td>"), std::string::npos) << r.Name;
    const std::string png = dir / "listing.png";
    ASSERT_EQ(std::system((flags + "--window-size=1000,700 --screenshot=" + png + " file://" +
                           page + " >/dev/null 2>&1")
                              .c_str()),
              0);
    // A file over 1000 bytes is taken as a real screenshot rather than an empty image.
    ASSERT_GT(fs::file_size(png), 1000u);
    // The copy into docs reports failure through ec, so it never fails the test.
    std::error_code ec;
    fs::copy_file(png, BRINDLE_TEST_DATA "/../../docs/listing-html.png",
                  fs::copy_options::overwrite_existing, ec);
}
