// The main window's View command: the View dialog chooses how the focused entry
// is shown, then the entry is taken out into the program's temporary folder and
// shown that way.
#pragma once

namespace brindle {

class TMainForm;

// "&View": a folder row or no focused row is said, nothing else happens.
void RunViewCommand(TMainForm& form);

} // namespace brindle
