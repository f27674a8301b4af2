// The desktop's trash, where the undoable deletes go: the home trash of the
// freedesktop.org trash layout ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash). A trashed file keeps its bytes under Trash/files and a
// Trash/info/NAME.trashinfo record of where it came from and when.
#pragma once

#include <string>

namespace platform {

// The home trash folder ("…/Trash"), from the environment of this moment.
std::string HomeTrashFolder();

// Moves a file (or folder) into the home trash. Returns false, leaving the file
// where it was, when that cannot be done; errno tells why.
bool MoveToTrash(const std::string& path);

} // namespace platform
