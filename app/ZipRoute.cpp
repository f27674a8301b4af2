// The ZIP route over the engine: the ZIP extractor for Extract (its test run for
// ExtrTest) and the ZIP writer for Add and Delete. Engine events become the ZIP
// service's: a file start and byte counts as OnProgress, errors as OnMessage, the
// file-exists handshake as OnExtractOverwrite, the password request as
// OnPasswordError. CancelRequested is looked at on every event, so a request made
// while window messages run stops the run at the engine's next check.
#include "app/ZipRoute.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/vroMasks.h"
#include "engine/extract/vroExtractors.h"
#include "engine/extract/vroUnZip.h"
#include "engine/write/vroZipIT.h"
#include "platform/FileSystem.h"

namespace brindle {

using zipservice::AddDirNames;
using zipservice::AddEncrypt;
using zipservice::AddMove;
using zipservice::AddRecurseDirs;
using zipservice::ExtrDirNames;
using zipservice::ExtrOverWrite;
using zipservice::ExtrTest;

namespace {

// Clears the busy mark however the run ends.
struct TBusyMark {
    explicit TBusyMark(bool& busy) : busy_(busy) { busy_ = true; }
    ~TBusyMark() { busy_ = false; }
    bool& busy_;
};

} // namespace

bool SpecsSelect(const std::vector<std::string>& specs, const std::string& storedName) {
    return specs.empty() || std::any_of(specs.begin(), specs.end(), [&](const std::string& s) {
               return vro::WildcardMatch(s, storedName, false);
           });
}

std::string StoredNameBelow(const std::string& outputName, const std::string& folder) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string stored = outputName.starts_with(base) ? outputName.substr(base.size()) : outputName;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return stored;
}

void TZipRoute::WireCommon(vro::TZipCommon& c) {
    c.OnError = [this](vro::TZipCommon&, const std::string& fn, const std::string& msgEx,
                       const std::string&, int32_t code) {
        if (!OnMessage) return;
        std::string text = vro::ErrorMessage(code);
        if (!fn.empty()) text += ": " + fn;
        if (!msgEx.empty()) text += " (" + msgEx + ")";
        OnMessage(*this, code, text);
    };
    c.OnBegin = [this](vro::TZipCommon& sender, const std::string& fn, int32_t, bool& extract) {
        if (CancelRequested) {
            extract = false;
            sender.SetCancel(true);
            return;
        }
        ++EntryCount;
        if (OnProgress)
            OnProgress(*this, zipservice::pgFileStart, fn, sender.EntryInfo.UnpackedSize);
    };
    c.OnProgress = [this, last = int64_t{0}](vro::TZipCommon& sender, uint8_t,
                                             uint8_t byArchive) mutable {
        if (CancelRequested) sender.SetCancel(true);
        const int64_t total = sender.EntryInfo.UnpackedSize;
        const int64_t done = total * byArchive / 100;
        if (OnProgress && done > last) OnProgress(*this, zipservice::pgBytesDone, {}, done - last);
        last = byArchive == 100 ? 0 : done;
    };
}

bool TZipRoute::Extract() {
    TBusyMark mark(busy_);
    EntryCount = ProcessedCount = 0;
    CancelRequested = false;
    vro::TUnZIP unzip;
    WireCommon(unzip);
    unzip.SetZipCmntBufSize(vro::kCatalogueCommentWindow);
    unzip.SetArchiveFile(ZipFileName);
    unzip.SetFileSpec(FSpecArgs.empty() ? std::vector<std::string>{"*.*"} : FSpecArgs);
    unzip.UseStoredDirs = ExtrOptions.Contains(ExtrDirNames);
    if (!ExtrBaseDir.empty()) unzip.SetExtractDir(ExtrBaseDir);
    if (!Password.empty()) unzip.SetPasswords({Password});
    const auto beginEntry = unzip.OnBegin;
    unzip.OnBegin = [this, beginEntry](vro::TZipCommon& sender, const std::string& fn,
                                       int32_t recNum, bool& extract) {
        extract = !Filters() || SpecsSelect(FSpecArgs, StoredNameBelow(fn, ExtrBaseDir));
        if (extract) beginEntry(sender, fn, recNum, extract);
    };
    unzip.OnFileExists = [this](vro::TZipCommon&, const std::string& fn, vro::TDateTime,
                                bool& accept) {
        accept = ExtrOptions.Contains(ExtrOverWrite);
        if (Filters() && !SpecsSelect(FSpecArgs, StoredNameBelow(fn, ExtrBaseDir))) {
            accept = false;
            return;
        }
        if (!accept && !CancelRequested && OnExtractOverwrite)
            OnExtractOverwrite(*this, fn, false, accept);
    };
    unzip.OnGetPassword = [this](vro::TZipCommon&, const std::string& fn, std::string& password,
                                 bool& tryAgain) {
        std::string entered;
        if (OnPasswordError) OnPasswordError(*this, entered, fn);
        tryAgain = !entered.empty();
        if (tryAgain) password = entered;
    };
    unzip.OnEnd = [this](vro::TZipCommon& sender, const std::string& fn, bool pass) {
        if (pass) ++ProcessedCount;
        // An entry cut short by a cancel leaves no partial file behind.
        if (!pass && sender.Cancel() && !ExtrOptions.Contains(ExtrTest)) {
            std::error_code ignored;
            std::filesystem::remove(fn, ignored);
        }
        if (ExtrOptions.Contains(ExtrTest) && OnMessage)
            OnMessage(*this, 0, (pass ? "  testing: " : "  failed: ") + fn);
    };
    const bool ran = ExtrOptions.Contains(ExtrTest) ? unzip.Test() : unzip.Extract();
    if (OnProgress) OnProgress(*this, zipservice::pgBatchEnd, {}, 0);
    return ran && !CancelRequested;
}

// Entries are told apart by their folders only when the output keeps them.
bool TZipRoute::Filters() const {
    return ExtrOptions.Contains(ExtrDirNames) && !ExtrOptions.Contains(ExtrTest);
}

bool TZipRoute::Add() {
    // The engine's writer neither freshens nor spans: refused with a reason
    // rather than doing something else than what was asked.
    const bool freshen = AddOptions.Contains(zipservice::AddFreshen);
    if (freshen || AddOptions.Contains(zipservice::AddDiskSpan)) {
        if (OnMessage)
            OnMessage(*this, 1,
                      freshen ? "Freshening existing files is not available for this archive."
                              : "Spanning over several disks is not available for this archive.");
        return false;
    }
    TBusyMark mark(busy_);
    EntryCount = ProcessedCount = 0;
    CancelRequested = false;
    vro::TZip zip;
    WireCommon(zip);
    zip.SetArchiveFile(ZipFileName);
    // Relative names are taken from the process's current folder, as the ZIP
    // libraries do.
    zip.SetDefaultDir(std::filesystem::current_path().string() + "/");
    zip.SetFileSpec(FSpecArgs);
    zip.RecurseDirs = AddOptions.Contains(AddRecurseDirs);
    zip.StoredDirNames = AddOptions.Contains(AddDirNames) ? vro::sdRelative : vro::sdNone;
    zip.Switch = AddOptions.Contains(AddMove) ? vro::swMove : vro::swAdd;
    zip.SetLevel(AddCompLevel);
    if (AddOptions.Contains(AddEncrypt)) zip.Password = Password;
    const bool update = AddOptions.Contains(zipservice::AddUpdate);
    zip.OnReplaceFile = [update](vro::TZipCommon&, const std::string&, const std::string&,
                                 vro::TDateTime oldDate, vro::TDateTime newDate, int64_t, int64_t,
                                 int32_t, int32_t,
                                 bool& replace) { replace = !update || newDate > oldDate; };
    const bool ran = zip.Compress();
    ProcessedCount = EntryCount;
    if (OnProgress) OnProgress(*this, zipservice::pgBatchEnd, {}, 0);
    return ran && !CancelRequested;
}

bool TZipRoute::Delete() {
    TBusyMark mark(busy_);
    EntryCount = ProcessedCount = 0;
    CancelRequested = false;
    vro::TZip zip;
    WireCommon(zip);
    zip.SetArchiveFile(ZipFileName);
    zip.SetFileSpec(FSpecArgs);
    zip.Switch = vro::swDelete;
    const bool ran = zip.Compress();
    if (OnProgress) OnProgress(*this, zipservice::pgBatchEnd, {}, 0);
    return ran;
}

} // namespace brindle
