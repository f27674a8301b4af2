// The row icons of the file list: a small image list filled from the desktop's
// icon theme by file type (MIME database), with the toolkit's stock images for
// folders, programs, read-me and set-up files and for types without an icon.
#pragma once

#include <wx/imaglist.h>

#include <map>
#include <string>

#include "app/ArchiveView.h"

namespace brindle {

class TWxIconSource : public TIconSource {
public:
    TWxIconSource();
    wxImageList& Images() { return images_; }

    int32_t FolderIcon() override { return folder_; }
    int32_t ProgramIcon() override { return program_; }
    int32_t ReadmeIcon() override { return readme_; }
    int32_t InstallIcon() override { return install_; }
    int32_t FileTypeIcon(const std::string& lowerExt) override;

private:
    int32_t AddArt(const wxString& artId);
    wxImageList images_;
    int32_t folder_, program_, readme_, install_, plainFile_;
    std::map<std::string, int32_t> byExtension_; // lives as long as the image list
};

// The folder tree's images: 0 a closed folder, 1 an open one.
wxImageList* MakeFolderImages();

} // namespace brindle
