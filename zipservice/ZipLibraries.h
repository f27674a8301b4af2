// Loading the two ZIP libraries at run time. The handles are process-wide and
// shared by every TMarlin instance; an operation that finds a library unloaded
// loads it and unloads it again when it ends, one that finds it loaded leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/libapi/vroZipDllApi.h"

namespace zipservice {

enum class TZipLibraryKind { Zip, Unz };

// The folder the library is loaded from: `dllDirectory` when the library's file
// is there, else the program's own folder (where the program ships it).
std::string ZipLibraryFolder(TZipLibraryKind kind, const std::string& dllDirectory);

// One operation's use of a library. Failures record their message through
// `record` (not found, entry points missing; "loaded" too when tracing).
class TZipLibraryUse {
public:
    TZipLibraryUse(TZipLibraryKind kind, const std::string& dllDirectory, bool trace,
                   const std::function<void(int32_t id)>& record);
    ~TZipLibraryUse();
    TZipLibraryUse(const TZipLibraryUse&) = delete;
    TZipLibraryUse& operator=(const TZipLibraryUse&) = delete;

    bool Ready() const;
    int32_t Version() const;
    TZipDllExec ZipExec() const;
    TUnzDllExec UnzExec() const;

private:
    int32_t Load(const std::string& dllDirectory, bool trace,
                 const std::function<void(int32_t)>& record);

    TZipLibraryKind kind_;
    bool loadedHere_ = false;
};

} // namespace zipservice
