/*
 * Wraps dlopen, dlsym and dlclose: a library is opened once at construction, its handle is kept
 * until destruction, and a failed open leaves it null.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

TSharedLibrary::TSharedLibrary(const std::string& fileName)
    : TSharedLibrary(ProgramFolder(), fileName) {}

TSharedLibrary::TSharedLibrary(const std::string& folder, const std::string& fileName) {
    const std::string path = folder + "/" + fileName;
    // RTLD_NOW makes a library with unresolved symbols fail to load here instead of at a later
    // call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

TSharedLibrary::~TSharedLibrary() {
    if (handle_) dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::string ProgramFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

} // namespace platform
