// Dragging rows out of the main window to a file manager or the desktop: the
// selected file rows are extracted, without their folders, into a folder of
// their own inside the temporary folder and offered to the drop target as files
// (a URI list). The copies go with the archive's other temporary files when it
// closes.
#pragma once

#include <string>
#include <vector>

#include "app/ArchiveView.h"

namespace brindle {

class TMainForm;

// The rows a drag takes: the selected rows that are files; folder rows are never
// dragged.
std::vector<size_t> DraggedRows(const std::vector<tfile>& rows);

// The extracted copies of rows that may be offered from folder: each entry's file
// once, and only a plain name's regular file, so a name such as ".." can never
// hand over a folder outside the drag's own.
std::vector<std::string> DraggedFiles(const std::vector<tfile>& rows,
                                      const std::vector<size_t>& dragged,
                                      const std::string& folder);

// The list's begin-drag handler: asks for the drag password when an encrypted
// row of a ZIP-like archive needs one, extracts the rows and runs the drag (Shift
// offers a move).
void DragOutSelection(TMainForm& form);

// True while a drag out runs: the window's own drop target turns it away, so
// rows dropped back on the list are not added to the archive they came from.
bool DragOutRunning();

} // namespace brindle
