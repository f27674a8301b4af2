// The main window's whole-file tool commands that open a dialog: each shows it
// over the window and carries out what it chose.
#pragma once

namespace brindle {

class TMainForm;

// "&UUencode...": the open archive encoded as UU or XX text.
void RunUUEncodeCommand(TMainForm& form);
// "Read ZIP disk span..." and "Write ZIP disk span...": the span dialogs, then a
// box with what became of the conversion.
void RunReadSpanCommand(TMainForm& form);
void RunWriteSpanCommand(TMainForm& form);

} // namespace brindle
