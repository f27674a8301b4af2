// The archive's properties: where it is, its type name, size, entry count, overall
// compression and last change. The texts come from a plain function over the view
// model and the file, so a test checks them without a window.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "app/ArchiveView.h"

namespace brindle {

// The type name by the recorded kind, the file's own extension overriding it for
// the GZIP, TAR and encoded kinds; "" for any other archive.
std::string ArchiveTypeName(const std::string& kind, const std::string& fileName);

struct TZipPropTexts {
    std::string Path, ArcType, Name, Size, Files, Compression, DateTime;
};
TZipPropTexts ZipPropTexts(const TArchiveView& view);

class TZipPropForm : public wxDialog {
public:
    TZipPropForm(wxWindow* parent, const TZipPropTexts& texts);
};

} // namespace brindle
