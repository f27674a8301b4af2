// Test: the report goes to the output window, which is shown when the run ends.
#include "app/BrndUnit.h"
#include "app/commands/Commands.h"
#include "app/dialogs/MsgUnit.h"

namespace brindle {

void TestCommand(TMainForm& form) {
    if (!form.Model().IsOpen()) return;
    form.EnableViewLastOutput();
    form.Output().Clear();
    form.RunOperation([&] { return form.Operations().Test() == 0; });
    form.Output().ShowModal();
}

void ViewLastOutputCommand(TMainForm& form) {
    form.Output().ShowModal();
}

} // namespace brindle
