/*
 * Gathers the texts of the Zip Properties dialog from the open archive view and lays them out.
 * ArchiveTypeName names the format from the view's kind and the file name, and ZipPropTexts fills
 * every field from the view and the file on disk. TZipPropForm only passes the seven label and
 * value rows to BuildPropertyDialog, so every formatting rule lives in ZipPropTexts.
 */
#include "app/dialogs/ZipPropUnit.h"

#include <wx/datetime.h>
#include <wx/filename.h>

#include <filesystem>
#include <utility>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"

namespace fs = std::filesystem;

namespace brindle {

namespace names = dialog_names;

namespace {

struct TTypeRow {
    const char* Kind;
    const char* Name;
    // A row with a self-extracting name uses it only when the file itself ends in ".exe".
    const char* SelfExtracting; // nullptr: the kind has no self-extracting form
};
const TTypeRow kKindNames[] = {
    {".exe", "ZIP, SFX", nullptr},        {".zip", "ZIP", nullptr},    {".rar", "RAR", "RAR, SFX"},
    {".ace", "ACE", "ACE, SFX"},          {".arj", "ARJ", "ARJ, SFX"}, {".arc", "ARC", "ARC, SFX"},
    {".cab", "CAB", "CAB, SFX"},          {".zoo", "ZOO", "ZOO, SFX"}, {".lzh", "LHA", "LHA, SFX"},
    {".pk3", "Quake 3 PK3 file", nullptr}};

const std::pair<const char*, const char*> kExtensionNames[] = {
    {".z", "GZIP"},  {".gz", "GZIP"},       {".tgz", "GZIPed TAR"},
    {".tar", "TAR"}, {".xxe", "XXencoded"}, {".uue", "UUencoded"}};

std::string Extension(const std::string& fileName) {
    return Lower(fs::path(fileName).extension().string());
}

} // namespace

// The extension table wins over the kind: "a.tgz" is "GZIPed TAR" whatever the kind. Otherwise the
// kind row decides: kind ".rar" with "setup.exe" gives "RAR, SFX", while kind ".zip" with
// "setup.exe" gives "ZIP". An unknown kind gives an empty name.
std::string ArchiveTypeName(const std::string& kind, const std::string& fileName) {
    const std::string ext = Extension(fileName);
    for (const auto& [extension, name] : kExtensionNames)
        if (ext == extension) return name;
    for (const TTypeRow& row : kKindNames)
        if (kind == row.Kind)
            return ext == ".exe" && row.SelfExtracting ? row.SelfExtracting : row.Name;
    return {};
}

TZipPropTexts ZipPropTexts(const TArchiveView& view) {
    const fs::path path(view.ArchiveName);
    TZipPropTexts t;
    std::string folder = path.parent_path().string();
    // A bare file name has no parent, so the field shows "/".
    if (folder.empty()) folder = "/";
    // Both the path and the name are shown lowercased.
    t.Path = Lower(folder);
    t.ArcType = ArchiveTypeName(view.ArchiveKind, path.filename().string());
    t.Name = Lower(path.filename().string());
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // When the size cannot be read, the field is left empty rather than showing 0.
    t.Size = ec ? "" : FormatThousands(static_cast<int64_t>(size));
    t.Files = FormatThousands(view.FileCount);
    t.Compression = FormatThousands(view.ArchiveRatioText) + "%";
    const wxDateTime changed = wxFileName(ToWx(view.ArchiveName)).GetModificationTime();
    // An unreadable modification time leaves DateTime at its default.
    if (changed.IsValid())
        t.DateTime = (changed.FormatDate() + " " + changed.Format("%H:%M")).utf8_string();
    return t;
}

TZipPropForm::TZipPropForm(wxWindow* parent, const TZipPropTexts& texts)
    : wxDialog(parent, wxID_ANY, "Zip Properties") {
    BuildPropertyDialog(*this, {{"Path:", names::kPathText, texts.Path},
                                {"Archive type:", names::kArcTypeText, texts.ArcType},
                                {"Name:", names::kNameText, texts.Name},
                                {"File size:", names::kSizeText, texts.Size},
                                {"Files:", names::kFilesText, texts.Files},
                                {"Compression:", names::kCompressionText, texts.Compression},
                                {"Date/time:", names::kDateTimeText, texts.DateTime}});
}

} // namespace brindle
