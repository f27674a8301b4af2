// zipdll.so: the ZIP add and delete library. "ZipDllExec" takes a command record
// (engine/libapi/vroZipDllApi.h) and runs the engine's ZIP writer over it, so the
// archive is rebuilt in a temporary file and replaces the old one only when
// complete: a refused, failed or stopped command leaves the archive as it was.
// Everything the writer reports goes back to the caller through the callback.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/vroErrors.h"
#include "engine/base/vroHelpers.h"
#include "engine/write/vroZipIT.h"
#include "extlibs/zipcommon/ZipCallbackChannel.h"
#include "platform/FileSystem.h"

namespace {

using ziplibs::TZipCallbackChannel;

constexpr size_t kLongestComment = 65535; // the end record's 16-bit length

// The colon-separated suffix list (".gif:.png") as lower-case suffixes.
std::vector<std::string> SuffixList(const char* list) {
    std::vector<std::string> suffixes;
    std::string item;
    for (const char* p = list; p && *p; ++p) {
        if (*p == ':') {
            if (!item.empty()) suffixes.push_back(item);
            item.clear();
        } else {
            item += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
    if (!item.empty()) suffixes.push_back(item);
    return suffixes;
}

// One name in DOS 8.3 form: upper case, the part before the last dot cut to 8
// characters and the part after it to 3. Characters a DOS name cannot hold,
// every further dot and each character beyond ASCII become "_".
std::string DosNamePart(const std::string& name) {
    const auto clean = [](const std::string& part, size_t limit) {
        static const std::string kRefused = " .\"*+,/:;<=>?[\\]|";
        std::string out;
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80 && byte < 0xC0) continue; // the rest of a UTF-8 character
            const bool refused =
                byte >= 0x80 || byte < 0x20 || kRefused.find(c) != std::string::npos;
            out += refused ? '_' : static_cast<char>(std::toupper(byte));
        }
        return out.substr(0, limit);
    };
    const size_t dot = name.rfind('.');
    std::string base = clean(name.substr(0, dot), 8);
    const std::string ext = dot == std::string::npos ? "" : clean(name.substr(dot + 1), 3);
    if (base.empty()) base = "_";
    return ext.empty() ? base : base + "." + ext;
}

// A stored name ("\" separators, a folder's with a final one) with every part in 8.3 form.
std::string DosName(const std::string& stored) {
    std::string out, part;
    for (const char c : stored) {
        if (c != '\\') {
            part += c;
            continue;
        }
        out += DosNamePart(part) + '\\';
        part.clear();
    }
    return part.empty() ? out : out + DosNamePart(part);
}

// The engine's ZIP writer with the command's per-file rules: the store-suffix
// list and level 0 store, freshen leaves out files without an entry, the date
// filter leaves out older files, and each file is announced to the caller.
class TLibraryZip : public vro::TZip {
public:
    TLibraryZip(const TZipCommand& command, TZipCallbackChannel& channel)
        : command_(command), channel_(channel), suffixes_(SuffixList(command.StoreSuffixes)) {}

    int32_t Written() const { return written_; }
    int32_t Removed() const { return oldCount_ - remaining_; }
    uint32_t Newest() const { return newest_; }
    int64_t CurrentSize() const { return current_; }

    // A stop answered by the caller ends the run here: the old archive stays.
    void StopWhenAsked() {
        if (!channel_.Stopped()) return;
        SetCancel(true);
        RaiseError(vro::E_USERABORT, ArchiveFile());
    }

protected:
    std::string GatheredName(const std::string& stored) const override {
        return command_.Force ? DosName(stored) : stored;
    }

    void ReadDirectory() override {
        vro::TZip::ReadDirectory();
        if (oldCount_ < 0) oldCount_ = static_cast<int32_t>(Headers.size());
    }

    bool CompressFile(vro::THeadObject& head) override {
        if (!announced_) AnnounceTotals();
        if (command_.Freshen && head.State == vro::hsNew) return false;
        if (command_.DateFilter && head.DosDate < static_cast<uint32_t>(command_.DateFilter))
            return false;
        SetCompressMethod(command_.Level <= 0 || StoredBySuffix(head.StoredName) ? vro::cmStore
                                                                                 : vro::cmDeflate);
        current_ = head.Size;
        channel_.StartFile(head.StoredName, head.Size);
        StopWhenAsked();
        if (!vro::TZip::CompressFile(head)) return false;
        ++written_;
        return true;
    }

    void FinishArchive() override {
        remaining_ = 0;
        for (const vro::THeadObject& head : Headers) {
            if (head.State == vro::hsSkipped) continue;
            ++remaining_;
            const uint32_t date =
                head.Path.empty() ? OldEntryFacts(head).DosDate : EntryDate(head.DosDate);
            newest_ = std::max(newest_, date);
        }
        vro::TZip::FinishArchive();
    }

private:
    void AnnounceTotals() {
        announced_ = true;
        const auto toStore = std::count_if(Headers.begin(), Headers.end(), [](const auto& h) {
            return h.State == vro::hsNew || h.State == vro::hsReplace;
        });
        channel_.Send(zaFileCount, {}, 0, static_cast<int32_t>(toStore));
        channel_.Send(zaTotalSize, {}, 0, ziplibs::Clamp32(ArchiveTotal));
    }

    bool StoredBySuffix(const std::string& name) const {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::any_of(suffixes_.begin(), suffixes_.end(),
                           [&](const std::string& s) { return lower.ends_with(s); });
    }

    const TZipCommand& command_;
    TZipCallbackChannel& channel_;
    std::vector<std::string> suffixes_;
    bool announced_ = false;
    int32_t written_ = 0, oldCount_ = -1, remaining_ = 0;
    int64_t current_ = 0;
    uint32_t newest_ = 0;
};

// The password to encrypt with: the command's, or the caller's answer to a request.
std::string AddPassword(const TZipCommand& command, TZipCallbackChannel& channel) {
    std::string password = command.Password ? command.Password : "";
    if (!password.empty()) return password;
    channel.Send(zaPassword, {}, 1, 1);
    return channel.Answer().ValueA != 0 ? channel.AnswerText() : std::string();
}

void Configure(TLibraryZip& zip, const TZipCommand& command, TZipCallbackChannel& channel) {
    zip.SetArchiveFile(command.ZipFileName);
    zip.SetFileSpec(ziplibs::SpecList(command.FileSpecs, command.FileSpecCount));
    std::vector<std::string> excludes;
    for (int32_t i = 0; command.Excludes && i < command.ExcludeCount; ++i)
        if (command.Excludes[i]) excludes.emplace_back(command.Excludes[i]);
    zip.SetExcludeSpec(excludes);
    zip.RecurseDirs = command.Recurse != 0;
    zip.StoredDirNames = command.JunkDir ? vro::sdNone : vro::sdRelative;
    zip.AddFolderEntries = !command.NoDirEntries;
    if (command.TempPath && *command.TempPath) zip.TempFolder = command.TempPath;
    if (command.ArchiveComment)
        zip.Comment = std::string(command.ArchiveComment).substr(0, kLongestComment);
    // ArchiveFilesOnly and ResetArchiveBit have nothing to act on: files here
    // carry no archive bit that a backup would clear, so every regular file
    // counts as changed since its last backup (the platform layer reports the
    // bit set on each one) and there is no bit to reset afterwards.
    zip.SetLevel(command.Level);
    zip.StoreAlreadyCompressedFiles = false; // the suffix list decides
    zip.Switch = command.DeleteEntries ? vro::swDelete : command.Move ? vro::swMove : vro::swAdd;
    if (!command.System) {
        zip.FileAttribute.SetHidden(false);
        zip.FileAttribute.SetSysFile(false);
    }
    zip.OnError = [&channel](vro::TZipCommon&, const std::string& fn, const std::string& detail,
                             const std::string&,
                             int32_t code) { channel.EngineError(code, fn, detail); };
    // Update and freshen replace an entry only by a newer file; add replaces it
    // whenever the file differs.
    const bool newerOnly = command.Update || command.Freshen;
    zip.OnReplaceFile = [newerOnly](vro::TZipCommon&, const std::string&, const std::string&,
                                    vro::TDateTime oldDate, vro::TDateTime newDate, int64_t,
                                    int64_t, int32_t, int32_t,
                                    bool& replace) { replace = !newerOnly || newDate > oldDate; };
    zip.OnRenameCompressedFile = [&channel](vro::TZipCommon&, std::string& name) {
        channel.Send(zaNewName, name);
        if (channel.Answer().ActionCode == zaPassword) name = channel.AnswerText();
    };
    zip.OnProgress = [&channel, &zip](vro::TZipCommon&, uint8_t byFile, uint8_t) {
        channel.FilePercent(byFile, zip.CurrentSize());
        if (channel.Stopped()) zip.SetCancel(true); // the writer stops after this block
    };
}

int32_t Execute(const TZipCommand& command) {
    TZipCallbackChannel channel(command.Callback, command.Caller);
    if (!command.ZipFileName || command.FileSpecCount <= 0) {
        channel.Send(zaMessage, "Nothing to do", vro::E_NOTHINGTODO);
        return 0;
    }
    TLibraryZip zip(command, channel);
    Configure(zip, command, channel);
    if (command.Encrypt && !command.DeleteEntries) {
        zip.Password = AddPassword(command, channel);
        zip.UseAes = command.EncryptAes != 0;
        if (zip.Password.empty()) {
            channel.Send(zaMessage, "No password given: nothing was added", vro::E_NOTHINGTODO);
            channel.Send(zaBatchEnd, {});
            return 0;
        }
    }
    const bool done = zip.Compress() && !channel.Stopped();
    channel.Send(zaBatchEnd, {});
    if (!done) return 0;
    if (command.LatestTime && zip.Newest() != 0)
        platform::SetFileDosDateTime(command.ZipFileName, zip.Newest());
    return command.DeleteEntries ? zip.Removed() : zip.Written();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetZipDllVersion() {
    return kZipLibraryVersion;
}

__attribute__((visibility("default"))) int32_t ZipDllExec(TZipCommand* command) {
    if (!command || command->Seven != 7) return 0;
    try {
        return Execute(*command);
    } catch (...) {
        return 0; // nothing escapes into the caller; the archive was left as it was
    }
}
}
