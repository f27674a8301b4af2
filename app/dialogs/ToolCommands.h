// The main window's whole-file tool commands that open a dialog: each shows it
// over the window and carries out what it chose.
#pragma once

namespace brindle {

class TMainForm;

// "&UUencode...": the open archive encoded as UU or XX text.
void RunUUEncodeCommand(TMainForm& form);

} // namespace brindle
