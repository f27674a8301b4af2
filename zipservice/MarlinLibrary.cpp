// TMarlin's operations through the ZIP libraries: the checks before any work,
// loading, the command record, the call, and the answers to the library's
// callbacks (progress, messages, new names, passwords, CRC errors, overwrite
// questions, skipped entries). Everything runs on the caller's thread; each
// callback lets pending window messages run and passes CancelRequested back.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/libapi/vroZipDllApi.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"
#include "zipservice/Marlin.h"
#include "zipservice/PasswordHook.h"
#include "zipservice/ZipCommandRecords.h"
#include "zipservice/ZipLibraries.h"

namespace zipservice {

namespace {

constexpr uint32_t kRepeatLimit = 15;
constexpr size_t kAnswerPasswordLimit = 80;

TPasswordDialogHook& PasswordDialog() {
    static TPasswordDialogHook hook;
    return hook;
}

// The callback's text: up to its NUL, without trailing blanks and control
// characters, "/" turned into "\".
std::string CallbackText(const TZipCallbackRecord& r) {
    std::string text(r.Text, strnlen(r.Text, sizeof r.Text));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.pop_back();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

void WriteText(TZipCallbackRecord& r, const std::string& text, size_t limit) {
    const size_t n = std::min({text.size(), limit, sizeof r.Text - 1});
    std::memcpy(r.Text, text.data(), n);
    r.Text[n] = '\0';
}

std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasExeExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".EXE";
}

// Sets a busy mark for the life of an operation.
class TBusyMark {
public:
    explicit TBusyMark(bool& mark) : mark_(mark) { mark_ = true; }
    ~TBusyMark() { mark_ = false; }

private:
    bool& mark_;
};

} // namespace

void SetPasswordDialogHook(TPasswordDialogHook hook) {
    PasswordDialog() = std::move(hook);
}

bool ShowPasswordDialog(const std::string& title, const std::string& prompt, std::string& entry) {
    return PasswordDialog() && PasswordDialog()(title, prompt, entry);
}

// ---------------------------------------------------------------------------
// Operations

bool TMarlin::RefusesAdd() {
    if (FSpecArgs.empty()) return Record(10301), true;
    if (zipFileName_.empty()) return Record(ZS_NoZipFile), true;
    if (Unattended && AddOptions.Contains(AddEncrypt) && password_.empty())
        return Record(10302), true;
    if (AddOptions.Contains(AddDiskSpan) || AddOptions.Contains(AddDiskSpanErase)) {
        if (AddOptions.Contains(AddFreshen) || AddOptions.Contains(AddUpdate))
            return Record(10303), true;
        if (HasExeExtension(zipFileName_)) return Record(11041), true;
        // Writing the disks needs the span writer, which this build lacks.
        return Record(11024, "WriteSpan is not available"), true;
    }
    if (HasExeExtension(zipFileName_) && archiveStart_ == 0 &&
        !platform::FileExists(zipFileName_)) {
        // A new self-extracting archive starts from the stub, which this build
        // cannot write yet: refused rather than made as a plain archive.
        LastErrCode = 10304;
        LastMessage = EMarlin(10304, -1, true).what();
        return true;
    }
    return false;
}

void TMarlin::Add() {
    ProcessedCount = 0;
    if (RefusesAdd() || addBusy_) return;
    RunZipLibrary(false);
}

void TMarlin::Delete() {
    ProcessedCount = 0;
    if (FSpecArgs.empty()) return Record(10401);
    if (!platform::FileExists(zipFileName_)) return Record(ZS_NoZipFile);
    if (addBusy_) return;
    RunZipLibrary(true);
}

void TMarlin::RunZipLibrary(bool deleting) {
    {
        const TBusyMark busy(addBusy_);
        CancelRequested = false;
        const TZipLibraryUse library(TZipLibraryKind::Zip, dllDirectory_, Trace,
                                     [this](int32_t id) { Record(id); });
        if (library.Ready()) {
            try {
                TZipCommandRecord record(*this, &TMarlin::LibraryCallback, deleting);
                ProcessedCount = library.ZipExec()(&record.Command());
            } catch (...) {
                ProcessedCount = 0;
                Record(10101);
            }
        }
        FSpecArgs.clear();
        FSpecArgsExcl.clear();
        CancelRequested = false;
    }
    if (ProcessedCount > 0) List();
}

void TMarlin::Extract() {
    ProcessedCount = 0;
    if (!platform::FileExists(zipFileName_)) return Record(ZS_NoZipFile);
    if (extractBusy_) return;
    const uint32_t savedReqCount = passwordReqCount_;
    if (Unattended && password_.empty() && !OnPasswordError) {
        passwordReqCount_ = 0;
        Record(10502);
    }
    {
        const TBusyMark busy(extractBusy_);
        CancelRequested = false;
        const TZipLibraryUse library(TZipLibraryKind::Unz, dllDirectory_, Trace,
                                     [this](int32_t id) { Record(id); });
        if (library.Ready() && lastDiskNumber_ != 0)
            Record(11024, "ReadSpan is not available"); // joining needs the span reader
        else if (library.Ready())
            RunUnzLibrary(library);
        FSpecArgs.clear();
        CancelRequested = false;
    }
    passwordReqCount_ = savedReqCount;
}

void TMarlin::RunUnzLibrary(const TZipLibraryUse& library) {
    // The library writes relative to the current folder, which is the caller's
    // again afterwards: later relative names (an Add's) must not land elsewhere.
    std::error_code ec;
    const std::filesystem::path before = std::filesystem::current_path(ec);
    if (!ExtrBaseDir.empty() && platform::DirectoryExists(ExtrBaseDir) &&
        ::chdir(ExtrBaseDir.c_str()) != 0)
        return Record(10501, " " + ExtrBaseDir);
    try {
        TUnzCommandRecord record(*this, &TMarlin::LibraryCallback);
        ProcessedCount = library.UnzExec()(&record.Command());
    } catch (...) {
        ProcessedCount = 0;
        Record(10501);
    }
    if (!ec) std::filesystem::current_path(before, ec);
}

int32_t TMarlin::ZipDllVersion() {
    const TZipLibraryUse library(TZipLibraryKind::Zip, dllDirectory_, false, [](int32_t) {});
    return library.Version();
}

int32_t TMarlin::UnzDllVersion() {
    const TZipLibraryUse library(TZipLibraryKind::Unz, dllDirectory_, false, [](int32_t) {});
    return library.Version();
}

// ---------------------------------------------------------------------------
// Password prompts

std::string TMarlin::AskAddPassword() {
    if (Unattended) {
        Record(10150);
        return {};
    }
    std::string first, second;
    if (!ShowPasswordDialog(LoadZipStr(10154), LoadZipStr(10155), first) || first.empty())
        return {};
    if (!ShowPasswordDialog(LoadZipStr(10154), LoadZipStr(10156), second) || second.empty())
        return {};
    if (first != second) {
        Record(10104);
        return {};
    }
    return first;
}

std::string TMarlin::AskExtractPassword(const std::string& ForFile, uint32_t RepeatCount) {
    const std::string name = NamePart(ForFile);
    const std::string prompt = RepeatCount == 2
                                   ? "Enter password for " + name + ":"
                                   : "Wrong password, please re-enter for " + name + ": ";
    if (Unattended) {
        Record(10151);
        return {};
    }
    std::string entry;
    return ShowPasswordDialog(LoadZipStr(10154), prompt, entry) ? entry : std::string();
}

// ---------------------------------------------------------------------------
// Callbacks

int32_t TMarlin::LibraryCallback(TZipCallbackRecord* record) {
    TMarlin& self = *static_cast<TMarlin*>(record->Caller);
    self.AnswerCallback(*record);
    const bool cancel = self.CancelRequested;
    platform::ProcessMessages();
    return cancel ? -1 : 0;
}

void TMarlin::AnswerCallback(TZipCallbackRecord& r) {
    const std::string text = CallbackText(r);
    auto progress = [&](ProgressType type, const std::string& name, int32_t size) {
        if (OnProgress) OnProgress(*this, type, name, size);
    };
    switch (r.ActionCode) {
    case zaFileStart: return progress(pgFileStart, text, r.ValueB);
    case zaBytesDone: return progress(pgBytesDone, {}, r.ValueB);
    case zaBatchEnd: return progress(pgBatchEnd, {}, 0);
    case zaFileCount: return progress(pgFileCount, {}, r.ValueB);
    case zaTotalSize: return progress(pgTotalSize, {}, r.ValueB);
    case zaMessage:
        LastMessage = text;
        if (r.ValueA != 0) LastErrCode = r.ValueA & 255;
        if (OnMessage) OnMessage(*this, r.ValueA, text);
        return;
    case zaNewName: {
        if (!OnSetNewName) return;
        std::string name(r.Text, strnlen(r.Text, sizeof r.Text));
        bool changed = false;
        OnSetNewName(*this, name, changed);
        if (!changed) return;
        WriteText(r, name, sizeof r.Text - 1);
        r.ActionCode = zaPassword; // the library reads 8 as "a new name is in Text"
        return;
    }
    case zaPassword: return AnswerPassword(r, text);
    case zaCrcError: {
        if (!OnCRC32Error) {
            r.ValueA = 2;
            return;
        }
        bool doExtract = true;
        OnCRC32Error(*this, text, static_cast<uint32_t>(r.ValueA), static_cast<uint32_t>(r.ValueB),
                     doExtract);
        r.ValueA = doExtract ? 1 : 0;
        return;
    }
    case zaOverwrite: {
        if (!OnExtractOverwrite) return;
        bool doOverwrite = (r.ValueB & 0xFF) != 0;
        OnExtractOverwrite(*this, text, (r.ValueA & 1) != 0, doOverwrite);
        r.ValueB = doOverwrite ? 1 : 0;
        return;
    }
    case zaSkipped:
        if (OnExtractSkipped)
            OnExtractSkipped(*this, text, static_cast<UnZipSkipTypes>(r.ValueB & 0xFF), r.ValueA);
        return;
    default: return;
    }
}

void TMarlin::AnswerPassword(TZipCallbackRecord& r, const std::string& forFile) {
    uint32_t repeatCount = static_cast<uint32_t>(std::max(0, r.ValueB));
    std::string answer;
    if (OnPasswordError)
        OnPasswordError(*this, answer, forFile, repeatCount);
    else if (r.ValueA & 1)
        answer = AskAddPassword();
    else
        answer = AskExtractPassword(forFile, repeatCount);
    if (!answer.empty()) {
        WriteText(r, answer, kAnswerPasswordLimit);
        r.ValueA = 1;
    } else {
        repeatCount = 0;
        r.ValueA = 0;
    }
    r.ValueB = static_cast<int32_t>(std::min(repeatCount, kRepeatLimit));
}

} // namespace zipservice
