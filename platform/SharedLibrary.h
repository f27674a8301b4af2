// Libraries loaded at run time from the program's own folder, the way a desktop
// program loads the DLLs shipped beside it. A missing file is not an error here:
// the caller asks IsLoaded() and binds its own placeholders.
#pragma once

#include <string>

namespace platform {

class TSharedLibrary {
public:
    // Loads `fileName` (no folder) from ProgramFolder(); failures leave it unloaded.
    explicit TSharedLibrary(const std::string& fileName);
    // Loads `fileName` from the given folder instead.
    TSharedLibrary(const std::string& folder, const std::string& fileName);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of an exported symbol, or nullptr (also when not loaded).
    void* Symbol(const char* name) const;

    // Binds a typed entry point; false (and `fn` untouched) when it is missing.
    template <typename Fn> bool Bind(const char* name, Fn*& fn) const {
        void* address = Symbol(name);
        if (!address) return false;
        fn = reinterpret_cast<Fn*>(address);
        return true;
    }

private:
    void* handle_ = nullptr;
};

// The folder of the running executable (from /proc/self/exe), with no trailing "/".
std::string ProgramFolder();

} // namespace platform
