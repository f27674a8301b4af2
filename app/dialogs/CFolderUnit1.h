// "Create Folder" of the folder chooser: the same form as the Extract dialog's,
// taking a name below the chooser's destination and making every missing level.
#pragma once

#include "app/dialogs/CFolderUnit2.h"

namespace brindle {

class TNFolderForm1 : public TNFolderForm2 {
public:
    using TNFolderForm2::TNFolderForm2;
};

} // namespace brindle
