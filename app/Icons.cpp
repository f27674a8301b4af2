#include "app/Icons.h"

#include <wx/artprov.h>
#include <wx/iconloc.h>
#include <wx/log.h>
#include <wx/mimetype.h>

namespace brindle {

namespace {

constexpr int kIconSize = 16;

wxBitmap Art(const wxString& artId) {
    return wxArtProvider::GetBitmap(artId, wxART_LIST, wxSize(kIconSize, kIconSize));
}

// The theme's icon for files of an extension; an invalid bitmap when the desktop
// knows none (a bare system without icon themes, say).
wxBitmap TypeBitmap(const std::string& lowerExt) {
    if (lowerExt.size() < 2) return {};
    wxLogNull quiet; // unknown types and unreadable icon files are normal here
    std::unique_ptr<wxFileType> type(
        wxTheMimeTypesManager->GetFileTypeFromExtension(wxString::FromUTF8(lowerExt.substr(1))));
    wxIconLocation location;
    if (!type || !type->GetIcon(&location) || !location.IsOk()) return {};
    wxImage image;
    if (!image.LoadFile(location.GetFileName()) || !image.IsOk()) return {};
    return wxBitmap(image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
}

} // namespace

TWxIconSource::TWxIconSource() : images_(kIconSize, kIconSize, true) {
    folder_ = AddArt(wxART_FOLDER);
    program_ = AddArt(wxART_EXECUTABLE_FILE);
    readme_ = AddArt(wxART_HELP_PAGE);
    install_ = AddArt(wxART_HARDDISK);
    plainFile_ = AddArt(wxART_NORMAL_FILE);
}

int32_t TWxIconSource::AddArt(const wxString& artId) {
    return images_.Add(Art(artId));
}

int32_t TWxIconSource::FileTypeIcon(const std::string& lowerExt) {
    auto [it, added] = byExtension_.emplace(lowerExt, plainFile_);
    if (added) {
        const wxBitmap bitmap = TypeBitmap(lowerExt);
        if (bitmap.IsOk()) it->second = images_.Add(bitmap);
    }
    return it->second;
}

wxImageList* MakeFolderImages() {
    auto* list = new wxImageList(kIconSize, kIconSize, true);
    list->Add(Art(wxART_FOLDER));
    list->Add(Art(wxART_FOLDER_OPEN));
    return list;
}

} // namespace brindle
