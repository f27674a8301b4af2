// The main window's commands that reach outside it: the listing exports and
// printing, the help pages, the archive shortcut, the menu and desktop entries
// and "Reuse Windows". One call binds them all to the window, and keeps their
// enabled and checked states current as menus open.
#pragma once

#include <string>

class wxWindow;

namespace brindle {

class TMainForm;

void BindShellCommands(TMainForm& form);
// Whether id is one of the commands BindShellCommands binds (they keep their own
// states, so the window's enabling table leaves them alone).
bool IsShellCommand(int id);

// The program file every entry and action starts: this executable.
std::string ProgramPath();

// Opens a help page in the desktop's browser. The window goes on at once: the
// browser's start is judged meanwhile, and "Error loading HELP." follows over the
// main window when it failed (at once, over parent, when the page is missing).
void OpenHelpPage(wxWindow* parent, const std::string& page);

} // namespace brindle
