// The File menu's listing exports: the rows currently in the list written as an
// HTML document, as a plain text file, or printed 45 rows to a page. The texts are
// made here from a plain snapshot of the view so tests check them without a
// window; the printout draws the same snapshot through wxWidgets' printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

namespace brindle {

class TArchiveView;

struct TListingRow {
    std::string Name; // a folder row without its trailing separator
    std::string Date, Size, Packed, Ratio, Path;
    bool Encrypted = false;
};

struct TListing {
    std::string ArchiveName;     // full path
    std::string ArchiveFileName; // its file-name part
    std::string PackedKb, UnpackedKb, RatioText;
    int64_t PackedTotal = 0, UnpackedTotal = 0;
    std::vector<TListingRow> Rows;
    std::string Comment;
};

// The rows the list shows, in list order; the parent row ("..") is no entry of
// the archive and is left out.
TListing MakeListing(const TArchiveView& view, const std::string& comment);

// Replaces the five characters that carry HTML markup with their entities, so a
// name from an archive is always shown as text and never read as a tag.
std::string HtmlEscape(const std::string& text);

// The documents, lines ending in CR LF.
std::string HtmlListing(const TListing& listing);
std::string TextListing(const TListing& listing);

// What the save dialogs propose: the archive file name up to its first "." plus
// ext (".html" or ".txt"); and the chosen name with ext appended when it has no ".".
std::string ProposedExportName(const std::string& archiveFileName, const std::string& ext);
std::string WithExportExtension(const std::string& chosen, const std::string& ext);

// Writes the document through a temporary file and a rename, so an existing file
// is replaced whole or not at all. Throws std::runtime_error with the system's
// message.
void WriteExport(const std::string& path, const std::string& text);

// Rows per printed page, and the pages a listing takes (at least one).
inline constexpr int32_t kRowsPerPage = 45;
int32_t PrintedPageCount(size_t rows);

// Prints through wxWidgets' printing framework: to the printer the user picks,
// or, when psFile is given, without a dialog into that PostScript file. False when
// printing failed or was cancelled.
bool PrintListing(wxWindow* parent, const TListing& listing, const std::string& psFile = {});

inline constexpr const char* kPrintedMessage = "File listing has been successfully printed.";

} // namespace brindle
