// The operations the window runs on the open archive: extraction and the test,
// routed by kind to the engine's extractor of the archive's type or, for the
// ZIP-like kinds, to the ZIP service. The engine's questions (overwrite, password,
// next volume) and its reports (begin and end lines, progress) go to a host, the
// main window, which shows them; the texts are formed here so they are the same
// whoever asks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ArchiveView.h"
#include "engine/component/vroUnBase.h"
#include "zipservice/Marlin.h"

namespace brindle {

enum class TOverwriteAnswer { Yes, No, All, Cancel };

// What an operation asks of the window.
class TOperationHost {
public:
    virtual ~TOperationHost() = default;
    virtual TOverwriteAnswer AskOverwrite(const std::string& text) = 0;
    // False when the user gave no password.
    virtual bool AskPassword(std::string& password) = 0;
    // The next-volume question; false for Cancel.
    virtual bool AskNextVolume(const std::string& text) = 0;
    virtual void OutputLine(const std::string& line) = 0;
    virtual void ShowFileStatus(const std::string& text) = 0;
    virtual void ShowProgress(int32_t percent) = 0;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowInformation(const std::string& text) = 0;
};

struct TExtractRequest {
    std::vector<std::string> Specs; // stored names or masks ("dir\a.txt", "dir\*.*", "*.*")
    std::string Destination;        // host folder
    bool UseFolderNames = true;
    bool Overwrite = false;
    bool SkipOlder = false;
    std::string Password; // ZIP-like kinds: tried first when set (the drag password)
};

class TOperations {
public:
    TOperations(TArchiveView& view, TSettings& settings, TOperationHost& host);

    // The window's ZIP service (the ZIP-like kinds).
    zipservice::TMarlin Zip;

    // Extracts into request.Destination (created when missing). False when the run
    // was refused, failed as a whole or was interrupted.
    bool Extract(const TExtractRequest& request);
    // Tests the open archive and writes the report to the output; the number of
    // entries that failed, -1 when the test could not run at all.
    int32_t Test();

    bool Running() const { return running_; }
    // The interrupt: asks the run in progress to stop (true) or to go on (false).
    void Interrupt(bool stop);

    // How many of the ZIP service's error messages the user has been shown; a
    // command that sees it unchanged after a failure says so itself.
    int32_t ZipErrorsShown() const { return zipErrorsShown_; }

    // Set by "All" in the overwrite prompt; cleared when an extraction starts.
    bool OverwriteAll = false;

    // The overwrite question for the output file fn, as the window shows it.
    std::string OverwriteText(const std::string& fn) const;

private:
    bool ExtractWithEngine(const TExtractRequest& request);
    bool ExtractZip(const TExtractRequest& request);
    void WireEngine(vro::TZipCommon& x);
    void WireZip();
    bool AcceptOverwrite(const std::string& fn, bool& cancel);
    std::string ZipOutputPath(const std::string& reported) const;
    void RemovePartialZipOutput();
    std::string ArchiveSideText(const std::string& fn) const;

    TArchiveView& view_;
    TSettings& settings_;
    TOperationHost& host_;
    vro::TZipCommon* inUse_ = nullptr; // the engine component of the run in progress
    std::string destination_;          // with a trailing "/"
    bool running_ = false;
    int32_t testErrors_ = 0;
    // The ZIP service's run: the entry in work, its size and bytes written so
    // far, and whether the run was stopped (the service forgets its own flag).
    std::string zipEntry_;
    int64_t zipEntrySize_ = 0;
    int64_t zipEntryDone_ = 0;
    bool zipStopped_ = false;
    int32_t zipErrorsShown_ = 0;
};

// The five lines that open and the lines that close a test report.
std::string TestRule();
std::string TestVerdict(int32_t errors, const std::string& archiveFileName);

} // namespace brindle
