// unzdll.so: the ZIP extraction and test library. "UnzDllExec" takes a command
// record (engine/libapi/vroZipDllApi.h) and runs the engine's ZIP extractor over
// it, into the current folder. The engine builds every output name (nothing
// leaves the folder), checks every entry's CRC and size, and never writes through
// links; this layer adds the command's rules (overwrite, freshen, update,
// password requests) and turns the extractor's events into callbacks.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/vroErrors.h"
#include "engine/extract/vroUnZip.h"
#include "extlibs/zipcommon/ZipCallbackChannel.h"
#include "platform/FileSystem.h"

namespace {

using ziplibs::TZipCallbackChannel;

struct TEntryFacts {
    int64_t Size = 0;
    uint32_t Crc = 0;
};

// The extractor with the count of entries its scan selected, known from the
// first entry's events on.
class TLibraryUnZip : public vro::TUnZIP {
public:
    int32_t SelectedCount() const { return static_cast<int32_t>(SelectedEntries.size()); }
};

// One extraction or test run with the state its callbacks share.
class TUnzRun {
public:
    TUnzRun(const TUnzCommand& command, TZipCallbackChannel& channel)
        : command_(command), channel_(channel), testing_(command.Test != 0),
          passwordReqCount_(std::max(0, command.PasswordReqCount)) {}

    int32_t Execute() {
        Configure();
        Wire();
        testing_ ? unzip_.Test() : unzip_.Extract();
        AnnounceTotals();
        channel_.Send(zaBatchEnd, {});
        return processed_;
    }

private:
    void Configure() {
        unzip_.SetArchiveFile(command_.ZipFileName);
        std::vector<std::string> specs =
            ziplibs::SpecList(command_.FileSpecs, command_.FileSpecCount);
        if (specs.empty()) specs = {"*.*"};
        unzip_.SetFileSpec(specs);
        unzip_.UseStoredDirs = command_.DirNames != 0;
        std::error_code ec;
        unzip_.SetExtractDir(std::filesystem::current_path(ec).string());
        const std::string password = command_.Password ? command_.Password : "";
        if (!password.empty()) unzip_.SetPasswords({password});
        unzip_.PasswordAttempts = passwordReqCount_;
        unzip_.PasswordFailureEndsRun = false; // a refused password skips only its entry
    }

    // The count and size of the selected entries go out once, before the first
    // entry's events (or at the end when none was selected).
    void AnnounceTotals() {
        if (totalsSent_) return;
        totalsSent_ = true;
        channel_.Send(zaFileCount, {}, 0, unzip_.SelectedCount());
        channel_.Send(zaTotalSize, {}, 0, ziplibs::Clamp32(unzip_.ArchiveUnpackedTotal));
        StopWhenAsked();
    }

    void Wire() {
        unzip_.OnError = [this](vro::TZipCommon&, const std::string& fn, const std::string& detail,
                                const std::string&, int32_t code) {
            entryError_ = code;
            channel_.EngineError(code, fn, detail);
            StopWhenAsked();
        };
        unzip_.OnFileExists = [this](vro::TZipCommon&, const std::string& fn,
                                     vro::TDateTime entryDate, bool& accept) {
            AnnounceTotals();
            accept = !channel_.Stopped() && AcceptExisting(fn, entryDate);
        };
        unzip_.OnBegin = [this](vro::TZipCommon& c, const std::string& fn, int32_t, bool& extract) {
            AnnounceTotals();
            extract = BeginEntry(fn, {c.EntryInfo.UnpackedSize, c.EntryInfo.CRC});
        };
        unzip_.OnGetPassword = [this](vro::TZipCommon&, const std::string& fn,
                                      std::string& password,
                                      bool& tryAgain) { tryAgain = AskPassword(fn, password); };
        unzip_.OnProgress = [this](vro::TZipCommon&, uint8_t byFile, uint8_t) {
            channel_.FilePercent(byFile, current_.Size);
            StopWhenAsked();
        };
        unzip_.OnEnd = [this](vro::TZipCommon&, const std::string& fn, bool passed) {
            EndEntry(fn, passed);
        };
    }

    void StopWhenAsked() {
        if (channel_.Stopped() && !unzip_.Cancel()) unzip_.SetCancel(true);
    }

    void Skip(const std::string& fn, TUnzSkipType why, int32_t error = 0) {
        channel_.Send(zaSkipped, fn, error, why);
        StopWhenAsked();
    }

    bool IsOlderOnDisk(const std::string& fn, vro::TDateTime entryDate) {
        uint32_t dos = 0;
        return !platform::FileDosDateTime(fn, dos) || unzip_.DosToDateTime(dos) < entryDate;
    }

    // Update and freshen replace only older files; otherwise the command's
    // overwrite flag decides, or the caller when it is not set.
    bool AcceptExisting(const std::string& fn, vro::TDateTime entryDate) {
        const bool older = IsOlderOnDisk(fn, entryDate);
        if (command_.Update || command_.Freshen) {
            if (!older) Skip(fn, stNotNewer);
            return older;
        }
        if (command_.Overwrite) return true;
        channel_.Send(zaOverwrite, fn, older ? 1 : 0, 0);
        StopWhenAsked();
        const bool overwrite = (channel_.Answer().ValueB & 0xFF) != 0;
        if (!overwrite) Skip(fn, stExists);
        return overwrite && !channel_.Stopped();
    }

    bool BeginEntry(const std::string& fn, const TEntryFacts& facts) {
        if (channel_.Stopped()) return false;
        if (command_.Freshen && !testing_ && !platform::FileExists(fn)) {
            Skip(fn, stNotPresent);
            return false;
        }
        current_ = facts;
        entryError_ = 0;
        passwordAsks_ = unzip_.PasswordAttempts = passwordReqCount_;
        channel_.StartFile(fn, current_.Size);
        StopWhenAsked();
        return !channel_.Stopped();
    }

    // B carries the asks left for this entry, this one included; the caller's B
    // says how many it still allows.
    bool AskPassword(const std::string& fn, std::string& password) {
        channel_.Send(zaPassword, fn, 0, passwordAsks_);
        StopWhenAsked();
        const TZipCallbackRecord& answer = channel_.Answer();
        passwordAsks_ = std::min(passwordAsks_, answer.ValueB) - 1;
        if (answer.ValueA == 0 || channel_.Stopped()) return false;
        password = channel_.AnswerText();
        if (passwordAsks_ <= 0) unzip_.PasswordAttempts = 0; // no further asks for it
        return true;
    }

    void EndEntry(const std::string& fn, bool passed) {
        if (passed) {
            ++processed_;
            return;
        }
        if (entryError_ == vro::E_INVALIDPASSWORD || entryError_ == vro::E_PASSWORDFAILED)
            return Skip(fn, stNoPassword, entryError_);
        if (entryError_ != 0) return RemoveDamaged(fn, entryError_);
        // The data decoded but its CRC differs: the caller decides whether the file stays.
        channel_.Send(zaCrcError, fn, static_cast<int32_t>(~unzip_.CrcRegister),
                      static_cast<int32_t>(current_.Crc));
        StopWhenAsked();
        if (channel_.Answer().ValueA != 1 && !testing_) RemoveOutput(fn);
    }

    // A damaged entry's partial output never stands as if complete.
    void RemoveDamaged(const std::string& fn, int32_t error) {
        if (!testing_) RemoveOutput(fn);
        Skip(fn, stDamaged, error);
    }

    void RemoveOutput(const std::string& fn) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(fn, ec)) std::filesystem::remove(fn, ec);
    }

    const TUnzCommand& command_;
    TZipCallbackChannel& channel_;
    const bool testing_;
    const int32_t passwordReqCount_;
    TLibraryUnZip unzip_;
    int32_t processed_ = 0, entryError_ = 0, passwordAsks_ = 0;
    bool totalsSent_ = false;
    TEntryFacts current_;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetUnzDllVersion() {
    return kZipLibraryVersion;
}

__attribute__((visibility("default"))) int32_t UnzDllExec(TUnzCommand* command) {
    if (!command || command->Seven != 7 || !command->ZipFileName) return 0;
    try {
        TZipCallbackChannel channel(command->Callback, command->Caller);
        TUnzRun run(*command, channel);
        return run.Execute();
    } catch (...) {
        return 0; // nothing escapes into the caller
    }
}
}
