// Moving a file to the desktop's trash, where the user can restore it: what
// deleting with undo allowed means here.
#pragma once

#include <string>

namespace brindle {

// False when the file could not be moved there (it is left where it was).
bool MoveToTrash(const std::string& path);

} // namespace brindle
