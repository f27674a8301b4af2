// Routing and event handling of the window's runs. One engine run at a time: the
// component in use is remembered so the interrupt and the prompts act on it.
#include "app/Operations.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "app/ViewTexts.h"
#include "engine/base/vroMasks.h"
#include "engine/extract/vroExtractors.h"
#include "engine/extract/vroZipCheck.h"
#include "engine/libapi/vroZipDllApi.h"
#include "platform/FileSystem.h"

namespace brindle {

namespace {

// Printed as a line of its own after each entry's begin or "Testing file:" line, in extraction and
// test output alike.
constexpr const char* kOkTail = "                --> OK";
constexpr const char* kCrcErrorTail = "                --> CRC ERROR";
// Indents the size-and-date line under each file line of the overwrite prompt.
const std::string kIndent(22, ' ');

// Marks a run in progress however it ends.
struct TRunMark {
    // Sets both fields on construction and clears them in the destructor, so a run that returns
    // early or throws still ends with Running() false and nothing for Interrupt to reach; it holds
    // references, so it must not outlive the TOperations whose fields it marks.
    TRunMark(bool& running, vro::TZipCommon*& inUse, vro::TZipCommon* component)
        : running_(running), inUse_(inUse) {
        running_ = true;
        inUse_ = component;
    }
    ~TRunMark() {
        running_ = false;
        inUse_ = nullptr;
    }
    bool& running_;
    vro::TZipCommon*& inUse_;
};

// Local time in the locale's date and time forms ("%x %X"), for the test report's heading and
// closing lines.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%x %X", std::localtime(&now));
    return text;
}

// "/tmp/out" becomes "/tmp/out/"; the empty string and a name already ending in "/" come back
// unchanged.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string HostName(std::string stored) {
    for (char& c : stored)
        if (c == '\\') c = '/';
    return stored;
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Whether a stored name ("dir\\a.txt") is one the patterns name, folder part
// included (the engine's own masks look at the file-name part only, so "a\\x.txt"
// would also pick "b\\x.txt"). No patterns select everything.
bool SpecsSelect(const std::vector<std::string>& specs, const std::string& storedName) {
    return specs.empty() || std::any_of(specs.begin(), specs.end(), [&](const std::string& s) {
               return vro::WildcardMatch(s, storedName, false);
           });
}

// The stored name behind an output file the extractor announces: its path below
// the extraction folder, with "\\" separators.
std::string StoredNameBelow(const std::string& outputName, const std::string& folder) {
    // Example: output "/tmp/out/dir/a.txt" under folder "/tmp/out" gives base "/tmp/out/", then
    // "dir/a.txt", then "dir\\a.txt"; an output outside the folder keeps its whole path, with
    // separators swapped.
    const std::string base = WithSlash(folder);
    std::string stored = outputName.starts_with(base) ? outputName.substr(base.size()) : outputName;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    return stored;
}

// Entries that hold a file: the ones a test run looks at.
int32_t FileEntryCount(const zipservice::TMarlin& zip) {
    // Stored names ending in "\\" are folder entries and are left out, so Test's error count
    // compares files with files.
    return static_cast<int32_t>(std::count_if(
        zip.DirEntries().begin(), zip.DirEntries().end(),
        [](const zipservice::ZipDirEntry& e) { return !e.FileName.ends_with('\\'); }));
}

} // namespace

// A run of 37 "#" characters that frames the report's heading and precedes its closing lines.
std::string TestRule() {
    return std::string(37, '#');
}

// Negative means the test could not run, zero a clean archive, anything above zero the number of
// failed entries; Test passes its own result straight in.
std::string TestVerdict(int32_t errors, const std::string& archiveFileName) {
    if (errors < 0) return " Warning: the archive could not be tested: " + archiveFileName;
    if (errors == 0) return " There was no errors in then archive: " + archiveFileName;
    return " Warning: " + std::to_string(errors) +
           " error(s) found in the archive: " + archiveFileName;
}

TOperations::TOperations(TArchiveView& view, TSettings& settings, TOperationHost& host)
    : view_(view), settings_(settings), host_(host) {
    // The ZIP service's handlers are installed once here and capture this, so they act on this
    // object for its whole life.
    WireZip();
}

void TOperations::Interrupt(bool stop) {
    // An engine run is reached through the component TRunMark recorded; the ZIP service is told
    // only while busy, and zipStopped_ keeps the request. Passing false clears both again so the
    // run goes on.
    if (inUse_) inUse_->SetCancel(stop);
    if (Zip.ExtractBusy() || Zip.AddBusy()) {
        Zip.CancelRequested = stop;
        zipStopped_ = stop;
    }
}

// ---------------------------------------------------------------------------
// The overwrite prompt

std::string TOperations::ArchiveSideText(const std::string& fn) const {
    // Each file row is tried in both forms the extractor may write it, with its stored path below
    // destination_ and flat in it; folder rows are skipped, and no match gives an empty archive
    // line in the prompt.
    for (const tfile& row : view_.ViewEntries) {
        if (row.IsFolderRow()) continue;
        const std::string withPath = destination_ + HostName(row.Path + row.Name);
        const std::string flat = destination_ + HostName(row.Name);
        if (SameText(withPath, fn) || SameText(flat, fn))
            return FormatThousands(row.SizeText) + " bytes, " + DosDateTimeText(row.FileDate);
    }
    return {};
}

std::string TOperations::OverwriteText(const std::string& fn) const {
    uint32_t dos = 0;
    // The existing file's size and DOS date come from disk and the entry's from ArchiveSideText;
    // both lines carry fn because the entry would land at that same path.
    platform::FileDosDateTime(fn, dos);
    const std::string existing = FormatThousands(platform::FileSize(fn)) + " bytes, " +
                                 DosDateTimeText(static_cast<int32_t>(dos));
    return "Confirm File Overwrite?\r\rReplace file:  " + fn + "\r" + kIndent + existing +
           "\r\rWith file:        " + fn + "\r" + kIndent + ArchiveSideText(fn);
}

bool TOperations::AcceptOverwrite(const std::string& fn, bool& cancel) {
    // An earlier "All" in this run or an ExtractOverwrite setting of 1 replaces without asking;
    // only otherwise is the host asked.
    if (OverwriteAll || settings_.ExtractOverwrite == 1) return true;
    switch (host_.AskOverwrite(OverwriteText(fn))) {
    case TOverwriteAnswer::Yes: return true;
    case TOverwriteAnswer::No: return false;
    // "All" holds for the rest of the run, until the next Extract resets OverwriteAll to the
    // request's flag.
    case TOverwriteAnswer::All: OverwriteAll = true; return true;
    // Cancel refuses this file and tells the caller, which stops the run through its own cancel
    // flag.
    case TOverwriteAnswer::Cancel: cancel = true; return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Event wiring

void TOperations::WireEngine(vro::TZipCommon& x) {
    x.OnBegin = [this](vro::TZipCommon&, const std::string& fn, int32_t, bool&) {
        host_.ShowFileStatus("Extracting " + fn);
        host_.OutputLine("Extracting: " + fn);
    };
    // Test clears this handler for its checker, so the cast below meets only extractors made by
    // MakeExtractor.
    x.OnEnd = [this](vro::TZipCommon& sender, const std::string& fn, bool pass) {
        // An entry cut short by the interrupt leaves no partial file behind.
        if (!pass && sender.Cancel() && !static_cast<vro::TUnBase&>(sender).Testing()) {
            std::error_code ignored;
            std::filesystem::remove(fn, ignored);
        }
        host_.OutputLine(pass ? kOkTail : kCrcErrorTail);
    };
    x.OnFileExists = [this](vro::TZipCommon& sender, const std::string& fn, vro::TDateTime,
                            bool& accept) {
        bool cancel = false;
        // Once the run is cancelled every later file is refused without a prompt; a Cancel answer
        // sets the component's own flag so the engine stops.
        accept = !sender.Cancel() && AcceptOverwrite(fn, cancel);
        if (cancel) sender.SetCancel(true);
    };
    x.OnGetPassword = [this](vro::TZipCommon&, const std::string&, std::string& password,
                             bool& tryAgain) {
        std::string entered;
        // A dismissed prompt and an empty entry both end the retries; password changes only when
        // another try follows.
        tryAgain = host_.AskPassword(entered) && !entered.empty();
        if (tryAgain) password = entered;
    };
    x.OnNextVolume = [this](vro::TZipCommon&, std::string& volumeName, const std::string& volumeId,
                            bool exists, bool& cancel) {
        cancel = false;
        // With AutoVolume 1 a volume that is already there is taken without asking.
        if (exists && settings_.AutoVolume == 1) return;
        if (!host_.AskNextVolume("Insert volume(" + volumeId + "): " + volumeName)) {
            cancel = true;
            // A refused volume is cancelled both through the out parameter and through
            // view_.Vireo1's own flag.
            view_.Vireo1.SetCancel(true);
        }
    };
    x.OnProgress = [this](vro::TZipCommon&, uint8_t, uint8_t byArchive) {
        host_.ShowProgress(byArchive);
    };
    x.OnError = [this](vro::TZipCommon&, const std::string& fn, const std::string& msgEx,
                       const std::string&, int32_t code) {
        // A wrong ARJ password shows up as a damaged Huffman code.
        const bool wrongPassword = code == vro::E_PASSWORDFAILED ||
                                   code == vro::E_INVALIDPASSWORD ||
                                   (code == vro::E_BADHUFFMANCODE && view_.ArchiveKind == ".arj");
        if (wrongPassword) host_.ShowError("Error: The password is incorrect.");
        // The line is "Error: " plus the engine's message for code, then ": " and the file when
        // known, then any detail in brackets, e.g. "Error: <message>: a.txt (detail)".
        std::string line = std::string("Error: ") + vro::ErrorMessage(code);
        if (!fn.empty()) line += ": " + fn;
        if (!msgEx.empty()) line += " (" + msgEx + ")";
        host_.OutputLine(line);
    };
}

// The service names output files as the library wrote them: "\\" separators,
// relative to the extraction folder unless absolute.
std::string TOperations::ZipOutputPath(const std::string& reported) const {
    const std::string host = HostName(reported);
    // With destination_ "/tmp/out/", "dir\\a.txt" becomes "/tmp/out/dir/a.txt"; a name starting
    // with "\\" turns absolute and is kept as it is.
    return host.starts_with('/') ? host : destination_ + host;
}

void TOperations::WireZip() {
    Zip.OnMessage = [this](zipservice::TMarlin& sender, int32_t code, const std::string& message) {
        // Every message reaches the output; a box follows only for a positive code in an attended
        // run that is not a password or stop message, and only those boxes are counted.
        host_.OutputLine(message);
        // A refused password is said by name when its entry is skipped, and a
        // stop is the user's own doing: neither needs a box of its own.
        const bool saidOtherwise = code == vro::E_PASSWORDFAILED ||
                                   code == vro::E_INVALIDPASSWORD || code == vro::E_USERABORT;
        if (code <= 0 || sender.Unattended || saidOtherwise) return;
        ++zipErrorsShown_;
        host_.ShowInformation("Error Msg: " + message);
    };
    Zip.OnProgress = [this](zipservice::TMarlin&, zipservice::ProgressType type,
                            const std::string& name, int32_t size) {
        // After a stop no further progress is shown, so the status bar stays as the stop left it.
        if (zipStopped_) return;
        if (type == zipservice::pgFileStart) {
            host_.ShowFileStatus("Extracting \"" + name + "\"");
            // A new entry resets the byte count that both the percentage and
            // RemovePartialZipOutput rely on.
            zipEntry_ = name, zipEntrySize_ = size, zipEntryDone_ = 0;
        } else if (type == zipservice::pgBytesDone && zipEntrySize_ > 0) {
            // Bytes add up per entry and the percentage is capped at 100: 500 of 2000 bytes shows
            // 25; the size check keeps an empty entry from dividing by zero.
            zipEntryDone_ += size;
            host_.ShowProgress(
                static_cast<int32_t>(std::min<int64_t>(100, zipEntryDone_ * 100 / zipEntrySize_)));
        } else if (type == zipservice::pgBatchEnd) {
            host_.ShowFileStatus({});
        }
    };
    Zip.OnExtractOverwrite = [this](zipservice::TMarlin&, const std::string& fn, bool,
                                    bool& overwrite) {
        bool cancel = false;
        // After a stop every remaining file is refused unasked; the reported name is made a host
        // path first so the prompt and ArchiveSideText compare like with like.
        overwrite = !zipStopped_ && AcceptOverwrite(ZipOutputPath(fn), cancel);
        // Marks the run stopped for RemovePartialZipOutput and for ExtractZip's result.
        if (cancel) Zip.CancelRequested = zipStopped_ = true;
    };
    // Passwords are asked by the service's own prompt, which says when the one
    // given was wrong; an entry no password opened is reported by name.
    Zip.SetPasswordReqCount(2);
    Zip.OnExtractSkipped = [this](zipservice::TMarlin&, const std::string& fn,
                                  zipservice::UnZipSkipTypes why, int32_t) {
        // Only skips of the stNoPassword kind are reported here; any other reason passes silently.
        if (why != stNoPassword) return;
        std::string name = ZipOutputPath(fn);
        // The box shows the name relative to the extraction folder: "/tmp/out/dir/a.txt" appears
        // as "dir/a.txt".
        if (name.starts_with(destination_)) name.erase(0, destination_.size());
        host_.ShowError("File \"" + name +
                        "\" is skipped because\rentered password for this file is incorrect.");
    };
}

// An entry the stop cut short leaves no partial file behind.
void TOperations::RemovePartialZipOutput() {
    // The file is removed only when a stop came, an entry had started and fewer bytes were written
    // than its size: 500 of 2000 removes it, 2000 of 2000 keeps it.
    if (!zipStopped_ || zipEntry_.empty() || zipEntryDone_ >= zipEntrySize_) return;
    std::error_code ignored;
    std::filesystem::remove(ZipOutputPath(zipEntry_), ignored);
}

// ---------------------------------------------------------------------------
// Extraction

bool TOperations::Extract(const TExtractRequest& request) {
    // Nothing is attempted without an open archive or a destination.
    if (!view_.IsOpen() || request.Destination.empty()) return false;
    platform::ForceDirectories(request.Destination);
    // The trailing "/" is what the prompt texts and ZipOutputPath join names onto.
    destination_ = WithSlash(request.Destination);
    // Resetting here keeps an "All" from an earlier run from silencing this run's prompts.
    OverwriteAll = request.Overwrite;
    return view_.IsZipKind() ? ExtractZip(request) : ExtractWithEngine(request);
}

bool TOperations::ExtractZip(const TExtractRequest& request) {
    Zip.SetZipFileName(view_.ArchiveName);
    Zip.ExtrBaseDir = request.Destination;
    Zip.FSpecArgs = request.Specs.empty() ? std::vector<std::string>{"*.*"} : request.Specs;
    // Cleared first so no option from an earlier run, such as Test's ExtrTest, carries over.
    Zip.ExtrOptions = {};
    if (request.UseFolderNames) Zip.ExtrOptions.Include(zipservice::ExtrDirNames);
    if (request.Overwrite) Zip.ExtrOptions.Include(zipservice::ExtrOverWrite);
    if (request.SkipOlder) Zip.ExtrOptions.Include(zipservice::ExtrUpdate);
    // Never a password left from an Add.
    Zip.SetPassword(request.Password.empty() ? view_.Marlin.Password() : request.Password);
    // Cleared so RemovePartialZipOutput never acts on an entry from an earlier run.
    zipEntry_.clear();
    zipStopped_ = false;
    // No TRunMark here: inUse_ stays null and Interrupt reaches the service through its busy
    // checks.
    running_ = true;
    Zip.Extract();
    running_ = false;
    RemovePartialZipOutput();
    // A run that matched no entry counts as failed, as does a stopped one.
    return Zip.ProcessedCount > 0 && !zipStopped_;
}

bool TOperations::ExtractWithEngine(const TExtractRequest& request) {
    std::unique_ptr<vro::TUnBase> x = vro::MakeExtractor(view_.Vireo1.ArcType());
    if (!x) return false;
    WireEngine(*x);
    x->SetArchiveFile(view_.Vireo1.ArchiveFile());
    x->SetExtractDir(request.Destination);
    x->UseStoredDirs = request.UseFolderNames;
    x->SetFileSpec(request.Specs);
    // The engine's masks see file-name parts only: entries of other folders that
    // share a name are turned away here, before any question about them.
    const auto fileExists = x->OnFileExists;
    // With folder names off every announced file is wanted; otherwise specs {"a\\x.txt"} turn away
    // "/tmp/out/b/x.txt", whose stored name "b\\x.txt" does not match.
    auto wanted = [&](const std::string& fn) {
        return !request.UseFolderNames ||
               SpecsSelect(request.Specs, StoredNameBelow(fn, request.Destination));
    };
    // These wrappers hold references to locals and to request, so x must not be kept past this
    // call.
    x->OnFileExists = [&, wanted](vro::TZipCommon& sender, const std::string& fn,
                                  vro::TDateTime date, bool& accept) {
        accept = wanted(fn);
        if (accept) fileExists(sender, fn, date, accept);
    };
    const auto begin = x->OnBegin;
    x->OnBegin = [&](vro::TZipCommon& sender, const std::string& fn, int32_t recNum,
                     bool& extract) {
        extract = wanted(fn);
        if (extract) begin(sender, fn, recNum, extract);
    };
    if (!view_.Marlin.Password().empty()) x->SetPasswords({view_.Marlin.Password()});
    TRunMark mark(running_, inUse_, x.get());
    const bool ran = x->Extract();
    // A run the interrupt or a prompt cancelled is reported as failed even when Extract returned
    // true.
    return ran && !x->Cancel();
}

// ---------------------------------------------------------------------------
// The test

int32_t TOperations::Test() {
    const std::string name = FileName(view_.ArchiveName);
    host_.OutputLine(TestRule());
    host_.OutputLine(" Testing archive: " + name + " -- " + NowText());
    host_.OutputLine(TestRule());
    host_.OutputLine({});
    int32_t errors = 0;
    if (view_.IsZipKind()) {
        Zip.SetZipFileName(view_.ArchiveName);
        Zip.SetPassword(view_.Marlin.Password());
        Zip.FSpecArgs = {"*.*"};
        Zip.ExtrOptions = {zipservice::ExtrTest};
        zipStopped_ = false;
        running_ = true;
        Zip.Extract();
        running_ = false;
        // Example: 10 file entries of which 8 were processed give 2 errors.
        errors = FileEntryCount(Zip) - Zip.ProcessedCount;
    } else {
        vro::TZipCheck check;
        WireEngine(check);
        check.SetArchiveFile(view_.ArchiveName);
        check.SetFileSpec({"*.*"});
        // Each entry gives a "Testing file:" line and its verdict, and each failure adds one
        // error.
        check.OnStatus = [&](vro::TZipCommon&, const std::string& fn, bool pass) {
            host_.OutputLine("Testing file:  " + fn);
            host_.OutputLine(pass ? kOkTail : kCrcErrorTail);
            if (!pass) ++errors;
        };
        // Cleared so verdict lines come only from OnStatus and WireEngine's removal of cut-short
        // files never runs in a test.
        check.OnEnd = {};
        TRunMark mark(running_, inUse_, &check);
        // A test that could not complete yet saw no failing entry reports -1; one with failures
        // keeps their count.
        if (!check.TestArchive() && errors == 0) errors = -1;
    }
    host_.OutputLine({});
    host_.OutputLine(TestRule());
    host_.OutputLine(" Done -- " + NowText());
    host_.OutputLine(TestVerdict(errors, name));
    return errors;
}

} // namespace brindle
