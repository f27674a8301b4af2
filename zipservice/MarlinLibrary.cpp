// TMarlin's operations through the ZIP libraries: the checks before any work,
// loading, the command record, the call, and the answers to the library's
// callbacks (progress, messages, new names, passwords, CRC errors, overwrite
// questions, skipped entries). Everything runs on the caller's thread; each
// callback lets pending window messages run and passes CancelRequested back.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/base/vroHelpers.h"
#include "engine/libapi/vroZipDllApi.h"
#include "platform/FileSystem.h"
#include "platform/HostHooks.h"
#include "zipservice/Marlin.h"
#include "zipservice/MarlinMaintenance.h"
#include "zipservice/PasswordHook.h"
#include "zipservice/ZipCommandRecords.h"
#include "zipservice/ZipLibraries.h"

namespace zipservice {

namespace {

namespace fs = std::filesystem;

// AnswerPassword caps the repeat count it writes back to the library at this value, so a handler
// that asks for 20 more tries sends 15.
constexpr uint32_t kRepeatLimit = 15;
// An answered password is cut to this many characters before it goes into the callback's Text
// buffer.
constexpr size_t kAnswerPasswordLimit = 80;

// The hook lives in a function-local static, so it is built on first use and SetPasswordDialogHook
// replaces it in place. An empty hook makes ShowPasswordDialog answer false.
TPasswordDialogHook& PasswordDialog() {
    static TPasswordDialogHook hook;
    return hook;
}

// The callback's text: up to its NUL, without trailing blanks and control
// characters, "/" turned into "\".
std::string CallbackText(const TZipCallbackRecord& r) {
    // strnlen is bounded by the buffer size, so a Text without a NUL stops at the buffer's end.
    // Every trailing byte up to ' ' is dropped; for example "dir/a.txt \r" becomes "dir\a.txt".
    std::string text(r.Text, strnlen(r.Text, sizeof r.Text));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.pop_back();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

void WriteText(TZipCallbackRecord& r, const std::string& text, size_t limit) {
    // n is the smallest of the text length, the caller's limit and the buffer size minus one, so
    // the closing NUL always fits. For example, a 100-character password with limit 80 copies 80
    // bytes and sets Text[80] to NUL.
    const size_t n = std::min({text.size(), limit, sizeof r.Text - 1});
    std::memcpy(r.Text, text.data(), n);
    r.Text[n] = '\0';
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    // A bare file name such as "setup.exe" has no parent, so "." is returned and scratch folders
    // are made in the current folder.
    return folder.empty() ? "." : folder.string();
}

std::string NamePart(const std::string& path) {
    // Both "\" and "/" count as separators, because callback names arrive with "\" while paths may
    // use "/".
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasExeExtension(const std::string& name) {
    // Only the last extension counts, compared in upper case. "a.Exe" matches, while "a.exe.zip"
    // and "exe" (no dot) do not.
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    return vro::UpperCase(name.substr(dot)) == ".EXE";
}

bool SpansAdd(const AddOpts& options) {
    return options.Contains(AddDiskSpan) || options.Contains(AddDiskSpanErase);
}

// A private folder for an operation's temporary archive; it goes, with all that
// is in it, when the operation ends, whichever way it ends.
class TScratchFolder {
public:
    TScratchFolder(const std::string& parent, const char* prefix) {
        std::string pattern = (fs::path(parent) / (std::string(prefix) + "XXXXXX")).string();
        // mkdtemp replaces the XXXXXX in place. On failure path_ stays empty, so Made() is false
        // and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing while it cleans up after a
        // failed operation.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string TempParent(const std::string& tempDir) {
    return tempDir.empty() ? platform::TempDirectory() : tempDir;
}

} // namespace

void SetPasswordDialogHook(TPasswordDialogHook hook) {
    PasswordDialog() = std::move(hook);
}

bool ShowPasswordDialog(const std::string& title, const std::string& prompt, std::string& entry) {
    // The dialog counts as cancelled when no hook is set or when the hook returns false.
    return PasswordDialog() && PasswordDialog()(title, prompt, entry);
}

// ---------------------------------------------------------------------------
// Operations

bool TMarlin::RefusesAdd() {
    // The comma operator records the message and then returns true. Checks run in order and only
    // the first failing one is reported. Spanning refuses freshen/update and a target ending in
    // .exe.
    if (FSpecArgs.empty()) return Record(10301), true;
    if (zipFileName_.empty()) return Record(ZS_NoZipFile), true;
    if (Unattended && AddOptions.Contains(AddEncrypt) && password_.empty())
        return Record(10302), true;
    if (AddOptions.Contains(AddDiskSpan) || AddOptions.Contains(AddDiskSpanErase)) {
        if (AddOptions.Contains(AddFreshen) || AddOptions.Contains(AddUpdate))
            return Record(10303), true;
        if (HasExeExtension(zipFileName_)) return Record(11041), true;
    }
    return false;
}

bool TMarlin::MakesNewSfx() const {
    // A new self-extractor is built only for an .exe name that is not yet a file and whose archive
    // start is 0; an existing one is updated directly.
    return HasExeExtension(zipFileName_) && archiveStart_ == 0 &&
           !platform::FileExists(zipFileName_);
}

void TMarlin::Add() {
    // The count is reset before any check, so a refused or busy call leaves 0.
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

// The inner block ends the library use before List re-reads the directory. The file specs are
// cleared whatever the outcome, and List runs only when the library reports processed entries.
void TMarlin::RunZipLibrary(bool deleting) {
    {
        const TBusyMark busy(addBusy_);
        CancelRequested = false;
        const TZipLibraryUse library(TZipLibraryKind::Zip, dllDirectory_, Trace,
                                     [this](int32_t id) { Record(id); });
        if (library.Ready()) {
            try {
                if (deleting)
                    ProcessedCount = CallZipLibrary(library, zipFileName_, true);
                else
                    AddThroughLibrary(library);
            } catch (...) {
                // Any exception from the call zeroes the count, so no List follows, and records
                // 10101.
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
    // With no way to obtain a password, the request count is zeroed for this call only and
    // restored after the block, and 10502 is recorded.
    if (Unattended && password_.empty() && !OnPasswordError) {
        passwordReqCount_ = 0;
        Record(10502);
    }
    {
        const TBusyMark busy(extractBusy_);
        CancelRequested = false;
        const TZipLibraryUse library(TZipLibraryKind::Unz, dllDirectory_, Trace,
                                     [this](int32_t id) { Record(id); });
        if (library.Ready()) ExtractThroughLibrary(library);
        FSpecArgs.clear();
        CancelRequested = false;
    }
    passwordReqCount_ = savedReqCount;
}

int32_t TMarlin::CallZipLibrary(const TZipLibraryUse& library, const std::string& archive,
                                bool deleting) {
    // The record carries this object and the static callback; the library's return value is taken
    // as the number of entries processed.
    TZipCommandRecord record(*this, archive, &TMarlin::LibraryCallback, deleting);
    return library.ZipExec()(&record.Command());
}

// A spanned archive and a new self-extractor are first built as a plain archive
// in a scratch folder; only a complete one is written onto the disks or turned
// into the program, and the scratch copy goes in every case.
void TMarlin::AddThroughLibrary(const TZipLibraryUse& library) {
    // The scratch folder goes into TempDir (or the system temp folder) for a span. For a new
    // self-extractor it is a hidden ".zip" folder in the target's own folder.
    const bool spanning = SpansAdd(AddOptions);
    if (!spanning && !MakesNewSfx()) {
        ProcessedCount = CallZipLibrary(library, zipFileName_, false);
        return;
    }
    // The self-extractor is made beside its target so the last step is a rename.
    const TScratchFolder scratch(spanning ? TempParent(TempDir) : FolderOf(zipFileName_),
                                 spanning ? "zip" : ".zip");
    if (!scratch.Made()) return Record(DS_NoTempFile);
    // The built archive takes the target's stem. For example, zipFileName_ "/d/setup.exe" gives
    // "<scratch>/setup.zip".
    const std::string built =
        (fs::path(scratch.Path()) / fs::path(zipFileName_).stem()).string() + ".zip";
    if (spanning && Verbose && OnMessage) OnMessage(*this, 0, "Temporary zipfile: " + built);
    ProcessedCount = CallZipLibrary(library, built, false);
    // Nothing was added, so there is nothing to span or convert. The scratch folder is removed
    // when this returns.
    if (ProcessedCount <= 0) return;
    const int32_t result =
        spanning ? RunMaintenance([&] { WriteSpanTo(built, zipFileName_); }) : FinishNewSfx(built);
    // A failed span or self-extractor step zeroes the count so RunZipLibrary does not re-list an
    // archive that was not written.
    if (result != 0) ProcessedCount = 0;
}

// The built archive becomes the self-extractor under the archive's own name.
int32_t TMarlin::FinishNewSfx(const std::string& built) {
    // MakeSfx works on zipFileName_, so the name is pointed at the built archive for the call and
    // restored afterwards. The name MakeSfx leaves behind is taken as the program it produced,
    // then renamed onto the target. A failed rename gives -9, and any failure is reported as 10304
    // carrying the inner result.
    const std::string target = zipFileName_;
    const DeleteOpts howToDelete = HowToDelete;
    HowToDelete = htdFinal; // the scratch archive is not worth keeping in the trash
    zipFileName_ = built;
    int32_t result = MakeSfx();
    HowToDelete = howToDelete;
    const std::string program = zipFileName_;
    zipFileName_ = target;
    if (result == 0 && ::rename(program.c_str(), target.c_str()) != 0) result = -9;
    if (result != 0) {
        LastErrCode = 10304;
        LastMessage = EMarlin(10304, result, true).what();
    }
    return result;
}

void TMarlin::ExtractThroughLibrary(const TZipLibraryUse& library) {
    // Disk number 0 means the archive is in one piece and is extracted directly.
    if (lastDiskNumber_ == 0) return RunUnzLibrary(library, zipFileName_);
    // The volumes are joined into one archive first; that one is extracted.
    const TScratchFolder scratch(TempParent(TempDir), "zip");
    if (!scratch.Made()) return Record(DS_NoTempFile);
    // The path starts as the scratch folder; ReadSpanTo writes a new archive there and leaves its
    // file name in joined.
    std::string joined = scratch.Path();
    if (RunMaintenance([&] { ReadSpanTo(zipFileName_, joined); }) == 0)
        RunUnzLibrary(library, joined);
}

void TMarlin::RunUnzLibrary(const TZipLibraryUse& library, const std::string& archive) {
    // The library writes relative to the current folder; the caller gets its own
    // folder back however the call ends, since every relative path depends on it.
    const std::string archivePath = fs::absolute(archive).string();
    const std::string callerFolder = platform::CurrentDirectory();
    const TAtExit backToCallerFolder([&] {
        if (::chdir(callerFolder.c_str()) != 0) Record(10501, " " + callerFolder);
    });
    // A base folder that does not exist is ignored and extraction goes to the current folder. A
    // failed chdir records 10501 and skips the library call.
    if (!ExtrBaseDir.empty() && platform::DirectoryExists(ExtrBaseDir) &&
        ::chdir(ExtrBaseDir.c_str()) != 0)
        return Record(10501, " " + ExtrBaseDir);
    try {
        TUnzCommandRecord record(*this, archivePath, &TMarlin::LibraryCallback);
        ProcessedCount = library.UnzExec()(&record.Command());
    } catch (...) {
        ProcessedCount = 0;
        Record(10501);
    }
}

int32_t TMarlin::ZipDllVersion() {
    // Trace is off and the message callback ignores every id, so a version query reports nothing
    // even when loading fails.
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
    // The add password needs two matching non-empty entries. A cancel or an empty entry returns ""
    // silently, while a mismatch records 10104.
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
    // A count of 2, the default, is taken as the first request. Any other value shows the
    // wrong-password prompt.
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
    // Caller holds this object as set through the command record. Cancel is read before pending
    // messages run, so a cancel set during ProcessMessages is returned at the next callback. -1
    // asks the library to stop.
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
        // Only the low byte of a non-zero code is kept, so 0x0203 stores 3, while OnMessage
        // receives the full value.
        if (r.ValueA != 0) LastErrCode = r.ValueA & 255;
        if (OnMessage) OnMessage(*this, r.ValueA, text);
        return;
    case zaNewName: {
        if (!OnSetNewName) return;
        // The name is read as sent, without the trimming and separator change CallbackText
        // applies.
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
            // Without a handler the answer is 2.
            r.ValueA = 2;
            return;
        }
        bool doExtract = true;
        OnCRC32Error(*this, text, static_cast<uint32_t>(r.ValueA), static_cast<uint32_t>(r.ValueB),
                     doExtract);
        // With a handler the answer is 1 to extract and 0 to skip.
        r.ValueA = doExtract ? 1 : 0;
        return;
    }
    case zaOverwrite: {
        if (!OnExtractOverwrite) return;
        // The default comes from the low byte of ValueB and the older flag from bit 0 of ValueA.
        // The decision goes back as 1 or 0 in ValueB.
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
    // A negative count is read as 0. A set OnPasswordError takes over both prompts; otherwise bit
    // 0 of ValueA chooses the add prompt over the extract prompt.
    uint32_t repeatCount = static_cast<uint32_t>(std::max(0, r.ValueB));
    std::string answer;
    if (OnPasswordError)
        OnPasswordError(*this, answer, forFile, repeatCount);
    else if (r.ValueA & 1)
        answer = AskAddPassword();
    else
        answer = AskExtractPassword(forFile, repeatCount);
    // A non-empty answer goes into Text, cut to 80 characters, with ValueA 1. An empty one sends
    // ValueA 0 and a repeat count of 0.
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
