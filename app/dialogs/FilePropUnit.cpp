/*
 * Builds the texts of the file properties dialog for one archive entry and shows them as labelled
 * rows. FilePropTexts picks name and type by row kind. A file's type comes from the passed lookup,
 * with "<ext> File" or "File" as the fallback. TFilePropForm only lays the texts out.
 */
#include "app/dialogs/FilePropUnit.h"

#include <wx/mimetype.h>

#include <memory>

#include "app/ViewTexts.h"
#include "app/dialogs/DialogIds.h"
#include "app/dialogs/DialogSupport.h"

namespace brindle {

std::string DesktopTypeName(const std::string& extension) {
    if (extension.empty()) return {};
    std::unique_ptr<wxFileType> type(
        wxTheMimeTypesManager->GetFileTypeFromExtension(ToWx(extension)));
    wxString description;
    if (!type || !type->GetDescription(&description)) return {};
    return description.utf8_string();
}

namespace {

// The extension as the type lookup wants it: the part after the last "." of the
// name, when that dot is not the name's first character.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz"; ".profile" and "README" give "".
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

std::string FileTypeText(const std::string& name, const TTypeNameLookup& typeName) {
    const std::string ext = ExtensionOf(name);
    // Only the lookup gets the lower-cased extension; the fallback keeps the name's case, so
    // "Photo.JPG" with no description gives "JPG File".
    if (std::string described = typeName(Lower(ext)); !described.empty()) return described;
    return ext.empty() ? "File" : ext + " File";
}

} // namespace

TFilePropTexts FilePropTexts(const tfile& entry, const TTypeNameLookup& typeName) {
    TFilePropTexts t;
    t.Path = entry.Path;
    if (entry.IsParentRow()) {
        t.Name = "..", t.Type = "Up Folder";
    } else if (entry.IsFolderRow()) {
        // A folder row's name loses its last character.
        t.Name = entry.Name.substr(0, entry.Name.size() - 1), t.Type = "Sub Folder";
    } else {
        t.Name = entry.Name;
        t.Type = FileTypeText(entry.Name, typeName);
        // Parent and folder rows leave both sizes empty; ratio, date and path are filled for every
        // row.
        t.Size = FormatThousands(entry.SizeText) + " bytes";
        t.Packed = FormatThousands(entry.PackedText) + " bytes";
    }
    t.Ratio = entry.RatioText;
    t.Modified = DosDateTimeText(entry.FileDate);
    return t;
}

TFilePropForm::TFilePropForm(wxWindow* parent, const TFilePropTexts& t)
    : wxDialog(parent, wxID_ANY, "File Properties") {
    const auto& n = dialog_names::kFilePropValues;
    // Each row pairs a caption with the control name from kFilePropValues at the same position.
    BuildPropertyDialog(*this, {{"Name:", n[0], t.Name},
                                {"Type:", n[1], t.Type},
                                {"File size:", n[2], t.Size},
                                {"Packed size:", n[3], t.Packed},
                                {"Ratio:", n[4], t.Ratio},
                                {"Modified:", n[5], t.Modified},
                                {"Path:", n[6], t.Path}});
}

} // namespace brindle
