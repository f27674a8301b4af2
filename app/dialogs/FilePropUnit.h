// One entry's properties: name, type, sizes, ratio, date and folder inside the
// archive. Folder and parent rows say what they are; a file's type comes from the
// desktop's description of its extension, else "<EXT> File".
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "app/ArchiveView.h"

namespace brindle {

// The desktop's type description for a lower-case extension without its dot
// ("" when it knows none).
using TTypeNameLookup = std::function<std::string(const std::string& extension)>;
std::string DesktopTypeName(const std::string& extension);

struct TFilePropTexts {
    std::string Name, Type, Size, Packed, Ratio, Modified, Path;
};
TFilePropTexts FilePropTexts(const tfile& entry, const TTypeNameLookup& typeName);

class TFilePropForm : public wxDialog {
public:
    TFilePropForm(wxWindow* parent, const TFilePropTexts& texts);
};

} // namespace brindle
