// The command records TMarlin hands to the ZIP libraries, built from its
// properties. Each record owns every string and array it points to, so they live
// exactly as long as the call and are freed however it ends.
#pragma once

#include <string>
#include <vector>

#include "engine/libapi/vroZipDllApi.h"
#include "zipservice/Marlin.h"

namespace zipservice {

// ".gif:.png:..." for the members of the set, in the enumeration's order; "" for
// an empty set.
std::string StoreSuffixList(AddStoreExts suffixes);

class TZipCommandRecord {
public:
    // The add command from the component's properties for the archive the library
    // is to write; `deleting` changes it into the delete command.
    TZipCommandRecord(const TMarlin& marlin, const std::string& archive, TZipCallback callback,
                      bool deleting);
    TZipCommandRecord(const TZipCommandRecord&) = delete;
    TZipCommandRecord& operator=(const TZipCommandRecord&) = delete;
    TZipCommand& Command() { return command_; }

private:
    TZipCommand command_{};
    std::string password_, suffixes_, archive_, tempDir_, comment_;
    std::vector<std::string> specs_, excludes_;
    std::vector<TZipFileSpec> specRecords_;
    std::vector<char*> excludePointers_;
};

class TUnzCommandRecord {
public:
    // The extract command from the component's properties for the archive to read.
    TUnzCommandRecord(const TMarlin& marlin, const std::string& archive, TZipCallback callback);
    TUnzCommandRecord(const TUnzCommandRecord&) = delete;
    TUnzCommandRecord& operator=(const TUnzCommandRecord&) = delete;
    TUnzCommand& Command() { return command_; }

private:
    TUnzCommand command_{};
    std::string password_, archive_;
    std::vector<std::string> specs_;
    std::vector<TUnzFileSpec> specRecords_;
};

} // namespace zipservice
