// The ZIP route: add, delete, extract and test for the ZIP-like kinds, with the
// properties, option sets and events of the ZIP service, carried out by the
// engine's own ZIP extractor, tester and writer. The window and its dialogs talk
// to this one class, so moving them onto the ZIP service's own operations changes
// this module only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/component/vroBase.h"
#include "zipservice/Marlin.h"

namespace brindle {

// Whether a stored name ("dir\\a.txt") is one the patterns name, folder part
// included (the engine's own masks look at the file-name part only, so "a\\x.txt"
// would also pick "b\\x.txt"). No patterns select everything.
bool SpecsSelect(const std::vector<std::string>& specs, const std::string& storedName);
// The stored name behind an output file the extractor announces: its path below
// the extraction folder, with "\\" separators.
std::string StoredNameBelow(const std::string& outputName, const std::string& folder);

class TZipRoute {
public:
    using Sender = TZipRoute&;

    // ---- Properties, as the ZIP service names them ---------------------------
    std::string ZipFileName;
    std::vector<std::string> FSpecArgs; // stored names or masks ("dir\a.txt", "*.*")
    std::string ExtrBaseDir;
    zipservice::ExtrOpts ExtrOptions;
    zipservice::AddOpts AddOptions;
    int32_t AddCompLevel = 9;
    std::string Password;
    std::string TempDir;
    bool CancelRequested = false;

    // ---- State after a run -------------------------------------------------
    int32_t EntryCount = 0;     // entries the run looked at
    int32_t ProcessedCount = 0; // entries it completed without error
    bool Busy() const { return busy_; }

    // ---- Events --------------------------------------------------------------
    std::function<void(Sender, zipservice::ProgressType, const std::string& Filename,
                       int64_t FileSize)>
        OnProgress;
    std::function<void(Sender, int32_t ErrCode, const std::string& Message)> OnMessage;
    std::function<void(Sender, const std::string& ForFile, bool IsOlder, bool& DoOverwrite)>
        OnExtractOverwrite;
    // A password for ForFile: NewPassword empty gives up on the file.
    std::function<void(Sender, std::string& NewPassword, const std::string& ForFile)>
        OnPasswordError;

    // ---- Operations; false when the run was refused or failed as a whole ----
    // Extracts (or, with ExtrTest, tests) the entries FSpecArgs names.
    bool Extract();
    // Adds the host paths of FSpecArgs (files, or folders with AddRecurseDirs).
    bool Add();
    // Deletes the entries FSpecArgs names; the archive is rewritten through a
    // temporary file.
    bool Delete();

private:
    void WireCommon(vro::TZipCommon& c);
    bool Filters() const;
    bool busy_ = false;
};

} // namespace brindle
