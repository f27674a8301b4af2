#include "app/commands/WorkFolder.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "app/BrndUnit.h"
#include "platform/FileSystem.h"

namespace brindle {

TWorkFolder::TWorkFolder(TMainForm& form) {
    std::mt19937 random(std::random_device{}());
    path_ = form.Model().TempFolder() + "BR" +
            std::to_string(std::uniform_int_distribution(0, 100)(random));
    platform::ForceDirectories(path_);
    TExtractRequest request;
    request.Specs = {"*.*"};
    request.Destination = path_;
    request.Overwrite = true;
    extracted_ = form.RunOperation([&] { return form.Operations().Extract(request); });
}

TWorkFolder::~TWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace brindle
