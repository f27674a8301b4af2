#include "app/commands/WorkFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "app/BrndUnit.h"

namespace brindle {

TWorkFolder::TWorkFolder(TMainForm& form) {
    // A name of this run alone: a folder another window is using is never
    // extracted into, nor removed afterwards.
    std::string pattern = form.Model().TempFolder() + "BRXXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    path_ = pattern;
    TExtractRequest request;
    request.Specs = {"*.*"};
    request.Destination = path_;
    request.Overwrite = true;
    extracted_ = form.RunOperation([&] { return form.Operations().Extract(request); });
}

TWorkFolder::~TWorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace brindle
