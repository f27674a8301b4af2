// Listing documents. The HTML and text layouts are fixed line by line; the
// printed listing is a grid of cells measured in millimetres, drawn on whatever
// device context the printing framework hands over.
#include "app/ListingExport.h"

#include <wx/dc.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/ArchiveView.h"
#include "app/ViewTexts.h"

namespace brindle {

namespace fs = std::filesystem;

namespace {

// Every line of both documents ends in CR LF, and HtmlCommentLines writes the same ending after
// each break it inserts.
constexpr const char* kLineEnd = "\r\n";
const std::string kRule(80, '-');
// The labels line up with TextListing's padding: "File name" plus "Size" fill 27 characters, and
// "Comp. size" is right-aligned in the next 13.
constexpr const char* kTextHeader =
    "File name              Size   Comp. size         Date        Path             ";

// Only a count of exactly one is singular, so 0 gives "0 files." and 1 gives "1 file.".
std::string FileCountText(size_t count) {
    return FormatThousands(static_cast<int64_t>(count)) + (count == 1 ? " file." : " files.");
}

// Characters, not bytes, decide the text listing's columns.
size_t DisplayLength(const std::string& text) {
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
    // as one column.
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string PadLeft(const std::string& text, size_t width) {
    const size_t length = DisplayLength(text);
    // Text already as wide as width, or wider, comes back unchanged, so a long value pushes the
    // later columns right instead of being cut. For example, "12" padded to width 5 becomes "
    // 12".
    return length >= width ? text : std::string(width - length, ' ') + text;
}

// The link to the archive beside the page: a relative URI, so a name with
// spaces or "#" still points at the file.
std::string UriEscape(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Letters, digits and "-._~" stay as they are. Every other byte becomes "%" and two hex
    // digits, high nibble first: a space gives "%20" and "#" gives "%23".
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::strchr("-._~", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

// The rows come from the view's current ViewEntries through RowInfo, so the documents carry the
// same texts and order the list shows.
TListing MakeListing(const TArchiveView& view, const std::string& comment) {
    TListing l;
    l.ArchiveName = view.ArchiveName;
    l.ArchiveFileName = fs::path(view.ArchiveName).filename().string();
    l.PackedKb = view.PackedKbText;
    l.UnpackedKb = view.UnpackedKbText;
    l.RatioText = view.ArchiveRatioText;
    l.PackedTotal = view.PackedTotal;
    l.UnpackedTotal = view.UnpackedTotal;
    l.Comment = comment;
    for (size_t i = 0; i < view.ViewEntries.size(); ++i) {
        const tfile& entry = view.ViewEntries[i];
        if (entry.IsParentRow()) continue;
        const TRowInfo info = view.RowInfo(i);
        // Folder rows take the name column's text rather than the raw entry name, while file rows
        // keep entry.Name.
        l.Rows.push_back({entry.IsFolderRow() ? info.Texts[colName] : entry.Name,
                          info.Texts[colModified], info.Texts[colSize], info.Texts[colPacked],
                          info.Texts[colRatio], info.Texts[colPath], entry.Encrypted});
    }
    return l;
}

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte. The bytes of a multi-byte UTF-8 character never equal one of the five
    // marked characters, so they pass through unchanged.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

// A comment's own line breaks (CR LF, LF or CR) become visible breaks; a browser
// would run the lines together otherwise.
std::string HtmlCommentLines(const std::string& comment) {
    std::string html;
    for (size_t i = 0; i < comment.size(); ++i) {
        const char c = comment[i];
        if (c != '\r' && c != '\n') {
            html += HtmlEscape(std::string(1, c));
            continue;
        }
        // A CR followed directly by LF counts as one break because the LF is skipped. "a\r\nb"
        // gives one <BR>, while "a\n\nb" gives two.
        if (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') ++i;
        html += std::string("<BR>") + kLineEnd;
    }
    return html;
}

} // namespace

std::string HtmlListing(const TListing& l) {
    // The name is escaped once and reused for the title, the heading and the link text.
    const std::string name = HtmlEscape(l.ArchiveFileName);
    std::string html;
    const auto line = [&html](const std::string& text) { html += text + kLineEnd; };
    line("<html>");
    line("<head>");
    // Names are UTF-8; without this a browser guesses a legacy code page.
    line("<meta charset=utf-8>");
    line("<meta name=GENERATOR content=Brindle 2.7 HTML ZIP GENERATOR >");
    line("<title>" + name + "</title>");
    line("<body bgcolor=#E8FCDA>");
    // The href is URI-escaped first and then HTML-escaped, and it stays relative. "my file.zip"
    // becomes "my%20file.zip", which resolves when the page sits beside the archive.
    line("<H4>Content of archive: <a href=\"" + HtmlEscape(UriEscape(l.ArchiveFileName)) + "\"> " +
         name + "</a>,  archive size " + HtmlEscape(l.PackedKb) + " Kb, decompressed size: " +
         HtmlEscape(l.UnpackedKb) + " Kb, total " + FileCountText(l.Rows.size()));
    line("<HR SIZE=3>");
    line("<TABLE BORDER=0 cellpadding=1 cellspacing=1>");
    line("<TR><TD><H5>File name</H5></TD><TD ALIGN=RIGHT><H5>Size</H5></TD><TD "
         "ALIGN=RIGHT><H5>Compressed size</H5></TD><TD ALIGN=CENTER><H5>Date/Time</H5></TD><TD><H5>"
         "Path</H5></TD></TR></H3>");
    // Each listing row becomes one table row. Every field is escaped because names and paths come
    // from the archive; ratio and the encrypted flag are not shown here.
    for (const TListingRow& r : l.Rows)
        line("<TR><TD>" + HtmlEscape(r.Name) + "</TD><TD align=RIGHT>" + HtmlEscape(r.Size) +
             "</TD><TD align=RIGHT>" + HtmlEscape(r.Packed) + "</TD><TD ALIGN=CENTER>" +
             HtmlEscape(r.Date) + "</TD><TD ALIGN=LEFT>" + HtmlEscape(r.Path) + "</TD>");
    line("</TABLE>");
    line("<HR SIZE=3>");
    line("<H4>Archive comment:<BR></H4>");
    // The comment's own breaks are already turned into <BR>, and line() adds one more CR LF after
    // the whole comment.
    line(HtmlCommentLines(l.Comment));
    line("</body>");
    line("</html>");
    return html;
}

std::string TextListing(const TListing& l) {
    std::string text;
    const auto line = [&text](const std::string& s) { text += s + kLineEnd; };
    line("Content of archive: " + l.ArchiveFileName + ", archive size " + l.PackedKb +
         " Kb, decompressed size: " + l.UnpackedKb + " Kb, total " + FileCountText(l.Rows.size()));
    line("");
    line(kRule);
    line(kTextHeader);
    line(kRule);
    for (const TListingRow& r : l.Rows) {
        const size_t nameLength = DisplayLength(r.Name);
        // Name and size together fill 27 characters. A 10-character name leaves a width of 17 for
        // the right-aligned size; a name of 27 or more gives width 0, so the size follows the name
        // directly.
        const size_t sizeWidth = nameLength < 27 ? 27 - nameLength : 0;
        line(r.Name + PadLeft(r.Size, sizeWidth) + PadLeft(r.Packed, 13) + "  " + r.Date + "  " +
             r.Path);
    }
    line(kRule);
    line("");
    // The comment closes the text as it stands, keeping its own line breaks, with no line end
    // added after it.
    text += "Archive comment: " + l.Comment;
    return text;
}

std::string ProposedExportName(const std::string& archiveFileName, const std::string& ext) {
    // Cuts at the first dot. "backup.tar.gz" with ".html" gives "backup.html", a name with no dot
    // is kept whole, and a name starting with "." leaves only ext.
    return archiveFileName.substr(0, archiveFileName.find('.')) + ext;
}

std::string WithExportExtension(const std::string& chosen, const std::string& ext) {
    // Only the file-name part is checked, so a dot in a folder name does not count:
    // "/home/a.b/list" with ".txt" becomes "/home/a.b/list.txt".
    const std::string name = fs::path(chosen).filename().string();
    return name.find('.') == std::string::npos ? chosen + ext : chosen;
}

void WriteExport(const std::string& path, const std::string& text) {
    // The ".part" file sits in the target's own folder, so the target is only ever replaced by the
    // rename.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // The buffered text is flushed before the stream state is tested, so a failed write shows
        // up in the check.
        out.flush();
        if (!out) {
            // errno is read before fs::remove runs, since remove could change it.
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("Cannot write " + path + ": " + reason);
        }
    }
    std::error_code ec;
    // The rename replaces an existing file at path.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw std::runtime_error("Cannot write " + path + ": " + ec.message());
    }
}

int32_t PrintedPageCount(size_t rows) {
    // Ceiling division: 45 rows take 1 page, 46 take 2 and 90 take 2. An empty listing still
    // prints one page, with its header and totals.
    return rows == 0 ? 1 : static_cast<int32_t>((rows + kRowsPerPage - 1) / kRowsPerPage);
}

// ---------------------------------------------------------------------------
// Printed listing

namespace {

struct TCell {
    double WidthMm;
    int Align; // wxALIGN_LEFT, wxALIGN_CENTRE_HORIZONTAL or wxALIGN_RIGHT
};

constexpr double kRowHeightMm = 5.0;
constexpr double kMarginMm = 15.0;
// Column widths in millimetres add up to 170 in both grids. The totals grid's first 74 mm spans
// the name and date cells (38 + 36), so its remaining cells sit under Size, Ratio, Packed and
// Path.
constexpr std::array<TCell, 6> kGrid{{{38, wxALIGN_LEFT},
                                      {36, wxALIGN_CENTRE_HORIZONTAL},
                                      {24, wxALIGN_RIGHT},
                                      {10, wxALIGN_CENTRE_HORIZONTAL},
                                      {24, wxALIGN_RIGHT},
                                      {38, wxALIGN_LEFT}}};
constexpr std::array<TCell, 5> kTotalsGrid{{{74, wxALIGN_LEFT},
                                            {24, wxALIGN_RIGHT},
                                            {10, wxALIGN_CENTRE_HORIZONTAL},
                                            {24, wxALIGN_RIGHT},
                                            {38, wxALIGN_LEFT}}};
constexpr const char* kTitleLine =
    "Created with Brindle 2000 --- Great, powerful and totally FREE Archive Utility for Windows";
constexpr const char* kWebAddress = "https://brindle.example.org/";

class TListingPrintout : public wxPrintout {
public:
    // Only a reference is kept, so the listing must outlive the printout; PrintListing holds both
    // in one scope.
    explicit TListingPrintout(const TListing& listing)
        : wxPrintout("File listing"), listing_(listing) {}

    bool HasPage(int page) override { return page >= 1 && page <= PageCount(); }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = *from = 1;
        *maxPage = *to = PageCount();
    }
    bool OnPrintPage(int page) override;

private:
    int PageCount() const { return PrintedPageCount(listing_.Rows.size()); }
    // Rounds to the nearest device pixel. At 300 dpi (about 11.81 px per mm), the 15 mm margin
    // becomes 177 px.
    int Px(double mm) const { return static_cast<int>(mm * pxPerMm_ + 0.5); }
    void SetFont(wxFontFamily family, int points, bool bold = false);
    void DrawLine(double& y, const std::string& text);
    template <size_t N>
    void DrawRow(double& y, const std::array<TCell, N>& grid,
                 const std::array<std::string, N>& texts);

    const TListing& listing_;
    double pxPerMm_ = 1;
};

void TListingPrintout::SetFont(wxFontFamily family, int points, bool bold) {
    GetDC()->SetFont(wxFontInfo(points).Family(family).Bold(bold));
}

void TListingPrintout::DrawLine(double& y, const std::string& text) {
    GetDC()->DrawText(wxString::FromUTF8(text), Px(kMarginMm), Px(y));
    // Moves y down by the current font's line height, converted to millimetres, plus a 1 mm gap,
    // so the spacing follows whatever font was set last.
    y += GetDC()->GetCharHeight() / pxPerMm_ + 1;
}

template <size_t N>
void TListingPrintout::DrawRow(double& y, const std::array<TCell, N>& grid,
                               const std::array<std::string, N>& texts) {
    double x = kMarginMm;
    for (size_t i = 0; i < N; ++i) {
        const wxRect cell(Px(x), Px(y), Px(grid[i].WidthMm), Px(kRowHeightMm));
        // The old region is destroyed first because setting a region on a DC that already clips
        // intersects the two. Each label is then clipped to its own cell, so long text does not
        // run into the next cell.
        GetDC()->DestroyClippingRegion();
        GetDC()->SetClippingRegion(cell);
        GetDC()->DrawLabel(wxString::FromUTF8(texts[i]), cell,
                           grid[i].Align | wxALIGN_CENTRE_VERTICAL);
        x += grid[i].WidthMm;
    }
    // Clipping is cleared after the last cell so the text drawn afterwards, such as the footer, is
    // not cut.
    GetDC()->DestroyClippingRegion();
    y += kRowHeightMm;
}

bool TListingPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc) return false;
    int ppiX = 0, ppiY = 0, pageW = 0, pageH = 0, dcW = 0, dcH = 0, mmW = 0, mmH = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    GetPageSizePixels(&pageW, &pageH);
    GetPageSizeMM(&mmW, &mmH);
    dc->GetSize(&dcW, &dcH);
    // Device pixels per millimetre: printer dpi divided by 25.4, scaled by the DC width against
    // the page width when the two differ. At 600 dpi with equal widths this gives about 23.6.
    pxPerMm_ = ppiX / 25.4 * (pageW > 0 ? static_cast<double>(dcW) / pageW : 1.0);
    dc->SetTextForeground(*wxBLACK);

    double y = kMarginMm;
    // Only the first page carries the title block; every page repeats the column header.
    if (page == 1) {
        SetFont(wxFONTFAMILY_ROMAN, 16, true);
        DrawLine(y, listing_.ArchiveFileName);
        SetFont(wxFONTFAMILY_ROMAN, 10);
        DrawLine(y, kTitleLine);
        DrawLine(y, kWebAddress);
        y += 3;
    }
    SetFont(wxFONTFAMILY_SWISS, 9, true);
    DrawRow<6>(y, kGrid, {"Filename", "Modified", "Size", "Ratio", "Packed", "Path"});
    SetFont(wxFONTFAMILY_SWISS, 8);
    // Page 2 covers rows 45 to 89. The last page stops at the final row.
    const size_t first = static_cast<size_t>(page - 1) * kRowsPerPage;
    const size_t last = std::min(listing_.Rows.size(), first + kRowsPerPage);
    for (size_t i = first; i < last; ++i) {
        const TListingRow& r = listing_.Rows[i];
        DrawRow<6>(y, kGrid,
                   {r.Name + (r.Encrypted ? "+" : ""), r.Date, r.Size, r.Ratio, r.Packed, r.Path});
    }
    // The totals row follows the last page's rows, and the ratio text gets "%" appended.
    if (page == PageCount()) {
        const size_t n = listing_.Rows.size();
        SetFont(wxFONTFAMILY_SWISS, 8, true);
        DrawRow<5>(y, kTotalsGrid,
                   {n == 1 ? std::string("Total: 1 file")
                           : "Total: " + FormatThousands(static_cast<int64_t>(n)) + " files",
                    FormatThousands(listing_.UnpackedTotal), listing_.RatioText + "%",
                    FormatThousands(listing_.PackedTotal), ""});
    }
    SetFont(wxFONTFAMILY_SWISS, 7);
    // The footer line is placed one margin above the page's bottom edge, in millimetres, on every
    // page.
    double footer = mmH - kMarginMm;
    DrawLine(footer, "Brindle 2000: " + listing_.ArchiveName);
    return true;
}

} // namespace

bool PrintListing(wxWindow* parent, const TListing& listing, const std::string& psFile) {
    wxPrintDialogData data;
    if (!psFile.empty()) {
        data.GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
        data.GetPrintData().SetFilename(wxString::FromUTF8(psFile));
    }
    wxPrinter printer(&data);
    TListingPrintout printout(listing);
    // The print dialog is shown only when no PostScript file is given; with a file, print mode and
    // file name are set before printing.
    return printer.Print(parent, &printout, psFile.empty());
}

} // namespace brindle
