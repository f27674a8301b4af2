// The Windows self-extractor stub (built with the MinGW-w64 cross compiler). A
// self-extractor is this program, the settings header and a ZIP archive whose
// offsets count from the start of the file. The engine's component layer stands
// on the POSIX platform layer, so this stub takes the engine's pieces that have
// no host in them (the header layouts, inflate, the cipher, CRC-32, the safe
// output names, the settings header) and does its own file work through Win32.
// The settings header ends where the first entry's local header begins.
//
//   ARCHIVE.exe                 shows caption and message, asks for the folder
//   ARCHIVE.exe -d DIR -y       extracts into DIR, overwriting without asking
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/vroOutputName.h"
#include "engine/codecs/vroCrc.h"
#include "engine/codecs/vroInflate.h"
#include "engine/codecs/vroZipPassword.h"
#include "engine/formats/vroSfxHeader.h"
#include "engine/formats/vroZipHeaders.h"
#include "sfx/SfxArgs.h"
#include "sfx/win/SfxResources.h"

namespace {

constexpr size_t kHeaderWindow = 1032; // the largest "MPV" header: 12 + 4 * 255, rounded
// The end record lies within its own fixed size plus the longest comment a 16-bit length allows,
// so this window always reaches it.
constexpr size_t kEndSearch = 65535 + vro::TZipEndRecord::kSize;
// General-purpose flag bits of the ZIP headers: bit 0 marks an enciphered entry, bit 11 a UTF-8
// name.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kMethodStored = 0, kMethodDeflated = 8;
// Chunk size used when copying stored entries in Decode.
constexpr size_t kPiece = 65536;

// Two passes: the call with a null buffer returns the wide length, and the second call fills the
// string. Empty input gives n = 0 and an empty result. The codePage parameter lets the same
// routine decode names from the OEM code page.
std::wstring Wide(const std::string& utf8, UINT codePage = CP_UTF8) {
    const int n = MultiByteToWideChar(codePage, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(codePage, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// The same two-pass conversion in the other direction; an empty string stays empty.
std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Owns one Win32 file handle, opened for reading, or for writing when create is set. Copying is
// deleted so that the handle is closed exactly once.
class TWinFile {
public:
    // With create, CREATE_ALWAYS replaces any existing file. That is why Entry asks MayWrite
    // before constructing an output file.
    TWinFile(const std::wstring& path, bool create)
        : h_(CreateFileW(path.c_str(), create ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                         nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr)) {}
    ~TWinFile() {
        if (IsOpen()) CloseHandle(h_);
    }
    TWinFile(const TWinFile&) = delete;
    TWinFile& operator=(const TWinFile&) = delete;

    bool IsOpen() const { return h_ != INVALID_HANDLE_VALUE; }
    // Returns -1 when the size cannot be read.
    int64_t Size() const {
        LARGE_INTEGER size{};
        return GetFileSizeEx(h_, &size) ? size.QuadPart : -1;
    }
    bool Seek(int64_t at) {
        LARGE_INTEGER to{};
        to.QuadPart = at;
        return SetFilePointerEx(h_, to, nullptr, FILE_BEGIN);
    }
    // Succeeds only when all n bytes arrive. A short read at the end of the file counts as
    // failure, and Read gives 0 on error.
    bool ReadAt(int64_t at, void* out, size_t n) { return Seek(at) && Read(out, n) == n; }
    size_t Read(void* out, size_t n) {
        DWORD got = 0;
        return ReadFile(h_, out, DWORD(n), &got, nullptr) ? got : 0;
    }
    bool Write(const void* data, size_t n) {
        DWORD put = 0;
        return WriteFile(h_, data, DWORD(n), &put, nullptr) && put == n;
    }

private:
    HANDLE h_;
};

// One central-directory record, with its name already converted to UTF-8.
struct TEntry {
    vro::TZipCentralHeader Central;
    std::string Name; // UTF-8
};

// The central directory behind the stub; empty when there is none. Offsets are
// taken from the end record's place, so an archive whose offsets still count
// from its own start (copied behind a stub unchanged) is read as well.
std::vector<TEntry> ReadDirectory(TWinFile& file) {
    const int64_t size = file.Size();
    // For a file shorter than kEndSearch the whole file is searched.
    const size_t window = size_t(std::min<int64_t>(size, kEndSearch));
    std::vector<uint8_t> tail(window);
    if (window < size_t(vro::TZipEndRecord::kSize) ||
        !file.ReadAt(size - window, tail.data(), window))
        return {};
    // Scans backwards: the first position tried is window - kSize, the last byte where a whole
    // record still fits. The loop ends after 0, so the end record nearest the file's end wins.
    for (size_t at = window - vro::TZipEndRecord::kSize + 1; at-- > 0;) {
        const auto end = vro::TZipEndRecord::Parse(&tail[at]);
        const int64_t endAt = size - int64_t(window) + int64_t(at);
        // shift is how far the directory really ends past where the record says it ends. Example:
        // record at 5000, CentralOffset 3000, CentralSize 1000 gives shift 1000, meaning 1000
        // bytes of stub in front. A negative shift marks a false signature match, and the scan
        // goes on.
        const int64_t shift = endAt - int64_t(end.CentralOffset) - int64_t(end.CentralSize);
        if (end.Signature != vro::kZipEndSig || shift < 0) continue;
        std::vector<uint8_t> dir(end.CentralSize);
        if (!file.ReadAt(end.CentralOffset + shift, dir.data(), dir.size())) return {};
        std::vector<TEntry> entries;
        // Walks header by header and stops when fewer than kSize bytes remain.
        for (size_t pos = 0; pos + vro::TZipCentralHeader::kSize <= dir.size();) {
            auto h = vro::TZipCentralHeader::Parse(&dir[pos]);
            const size_t nameAt = pos + vro::TZipCentralHeader::kSize;
            // One malformed header voids the whole directory, not just that entry.
            if (h.Signature != vro::kZipCentralSig || nameAt + h.NameLength > dir.size()) return {};
            // Local offsets are moved by the same shift, so later reads can use them as file
            // positions.
            h.LocalOffset = uint32_t(h.LocalOffset + shift);
            const std::string raw(reinterpret_cast<const char*>(&dir[nameAt]), h.NameLength);
            // Names without the UTF-8 flag are decoded from the OEM code page.
            entries.push_back({h, h.Flags & kFlagUtf8 ? raw : Utf8(Wide(raw, CP_OEMCP))});
            // The next header follows this one's name, extra field and comment.
            pos = nameAt + h.NameLength + h.ExtraLength + h.CommentLength;
        }
        return entries;
    }
    return {};
}

// The "MPV" header that ends where the first entry's data begins.
std::optional<vro::TSfxSettings> ReadSettings(TWinFile& file, const std::vector<TEntry>& entries) {
    if (entries.empty()) return std::nullopt;
    // The lowest local offset is where the archive data begins; the settings header must end right
    // there.
    int64_t start = entries[0].Central.LocalOffset;
    for (const TEntry& e : entries)
        start = std::min<int64_t>(start, e.Central.LocalOffset);
    // Reads at most kHeaderWindow bytes, and never more than lie before the first entry.
    const size_t window = size_t(std::min<int64_t>(start, kHeaderWindow));
    std::vector<uint8_t> bytes(window);
    if (!file.ReadAt(start - window, bytes.data(), window)) return std::nullopt;
    // Tries start positions from the farthest back, as long as three signature bytes remain. A
    // candidate counts only if it is variant 'V' and its size reaches exactly to the first entry,
    // so look-alike bytes earlier in the stub are skipped.
    for (size_t at = 0; at + 3 <= window; ++at)
        if (auto s = vro::ParseSfxHeader(&bytes[at], window - at);
            s && s->Variant == 'V' && at + s->HeaderSize == window)
            return s;
    return std::nullopt;
}

// Shows message boxes and dialogs, or nothing in quiet (-y) mode: AskYes answers no, Ask returns
// nothing, and errors go to stderr. It keeps a reference to the settings, which must outlive it.
class TFrontEnd {
public:
    TFrontEnd(const vro::TSfxSettings& s, bool quiet) : settings_(s), quiet_(quiet) {}
    // In quiet mode the answer is no, and no box is shown.
    bool AskYes(const std::string& question) const {
        return !quiet_ && Box(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    void ShowError(const std::string& text) const {
        if (quiet_)
            fprintf(stderr, "%s\n", text.c_str());
        else
            Box(text, MB_OK | MB_ICONERROR);
    }
    // Shows the box whatever quiet_ says; callers check Quiet or the -y flag first.
    int Box(const std::string& text, UINT kind) const {
        return MessageBoxW(nullptr, Wide(text).c_str(), Wide(settings_.Caption).c_str(), kind);
    }
    // A one-line answer through the stub's dialog resource; nothing on Cancel.
    std::optional<std::string> Ask(int dialog, const std::string& proposed) const;
    bool Quiet() const { return quiet_; }

private:
    // In wWinMain this is bound either to the parsed settings or to the empty local settings. Both
    // live until wWinMain returns.
    const vro::TSfxSettings& settings_;
    bool quiet_;
};

// Carries the caption and the proposed text into the dialog, and the typed text and OK/Cancel
// choice out of it.
struct TAskState {
    std::wstring Caption, Text;
    bool Accepted = false;
};

// The state pointer arrives as WM_INITDIALOG's lParam and is kept in DWLP_USER for later messages.
// Before that message the stored value is not yet set, which is why state is reassigned there.
INT_PTR CALLBACK AskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<TAskState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<TAskState*>(lParam);
        SetWindowTextW(dialog, state->Caption.c_str());
        SetDlgItemTextW(dialog, IDC_ANSWER, state->Text.c_str());
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The answer is read into a buffer of MAX_PATH * 2 wide characters; GetDlgItemTextW cuts
        // anything longer.
        wchar_t text[MAX_PATH * 2] = {};
        GetDlgItemTextW(dialog, IDC_ANSWER, text, MAX_PATH * 2);
        // The text is read on Cancel too, but Ask discards it because Accepted is false.
        state->Text = text;
        state->Accepted = LOWORD(wParam) == IDOK;
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The dialog is modal, so the stack-held state lives until AskProc has filled it. In quiet mode no
// dialog is shown.
std::optional<std::string> TFrontEnd::Ask(int dialog, const std::string& proposed) const {
    if (quiet_) return std::nullopt;
    TAskState state{Wide(settings_.Caption), Wide(proposed)};
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialog), nullptr, AskProc,
                    reinterpret_cast<LPARAM>(&state));
    if (!state.Accepted) return std::nullopt;
    return Utf8(state.Text);
}

// Makes every folder of a path ("/" or "\" separated) that does not exist yet.
void MakeFolders(const std::wstring& path) {
    // Creates each prefix up to a separator, for example "out" and then "out/docs" for
    // "out/docs/b.txt". The part after the last separator is not created, so a file gets only its
    // parent folders. The search starts at index 1, so a leading separator is never used, and
    // failures (folder already there) are ignored.
    for (size_t at = 0; (at = path.find_first_of(L"/\\", at + 1)) != std::wstring::npos;)
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

// Extracts entries one at a time into folder_. The last matching password is remembered so later
// entries try it first. Decipher primes cipher_ for an entry, and Decode must follow it for that
// same entry.
class TExtraction {
public:
    TExtraction(TWinFile& archive, const vro::TSfxSettings& settings, const TFrontEnd& ui,
                std::string folder)
        : archive_(archive), settings_(settings), ui_(ui), folder_(std::move(folder)) {}
    bool Entry(const TEntry& e);

private:
    bool MayWrite(const std::wstring& path, const std::string& name) const;
    bool Decipher(const TEntry& e, const vro::TZipLocalHeader& local,
                  const vro::TZipEncryptionHeader& header);
    bool Decode(const TEntry& e, int64_t dataAt, TWinFile& out);

    TWinFile& archive_;
    const vro::TSfxSettings& settings_;
    const TFrontEnd& ui_;
    std::string folder_;
    std::string password_;
    vro::TZipCipher cipher_;
};

// A missing file, or quiet mode, means the file may be written; quiet mode therefore overwrites.
bool TExtraction::MayWrite(const std::wstring& path, const std::string& name) const {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES || ui_.Quiet()) return true;
    if (settings_.Flags & vro::sfxOverwriteAlways) return true;
    if (settings_.Flags & vro::sfxOverwriteNever) return false;
    return ui_.AskYes("Overwrite " + name + "?");
}

// The remembered password (empty at first) is tried before any prompt, then up to three prompts
// follow. Cancel stops at once. In quiet mode Ask returns nothing, so only the remembered password
// is tried.
bool TExtraction::Decipher(const TEntry& e, const vro::TZipLocalHeader& local,
                           const vro::TZipEncryptionHeader& header) {
    const auto matches = [&](const std::string& pw) {
        return vro::ZipPasswordMatches(cipher_, header, local.Flags, pw, local.DosDateTime,
                                       e.Central.Crc);
    };
    if (matches(password_)) return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto given = ui_.Ask(IDD_PASSWORD, "");
        if (!given) return false;
        // A matching password is kept for the entries that follow.
        if (matches(*given)) return password_ = *given, true;
    }
    return false;
}

// left counts only the payload after the encryption header. input hands the decoder at most left
// bytes and deciphers them in place; output updates the CRC and writes. The CRC starts as all ones
// and is inverted at the end, as CRC-32 requires.
bool TExtraction::Decode(const TEntry& e, int64_t dataAt, TWinFile& out) {
    const bool enciphered = e.Central.Flags & kFlagEncrypted;
    int64_t left = e.Central.PackedSize - (enciphered ? vro::kZipEncryptionHeaderSize : 0);
    if (!archive_.Seek(dataAt)) return false;
    uint32_t crc = 0xFFFFFFFF;
    const auto input = [&](uint8_t* buffer, size_t capacity) -> size_t {
        // Clamping keeps requests within the buffer and at zero once the payload is used up;
        // returning 0 then signals the end of the data.
        const int64_t wanted = std::clamp<int64_t>(left, 0, int64_t(capacity));
        const size_t n = wanted ? archive_.Read(buffer, size_t(wanted)) : 0;
        left -= int64_t(n);
        if (enciphered) cipher_.Decrypt(buffer, n);
        return n;
    };
    const auto output = [&](const uint8_t* data, size_t n) {
        crc = vro::Crc32Update(crc, data, n);
        return out.Write(data, n);
    };
    // Deflated data is pulled through input by the inflater. Stored data is copied in kPiece
    // chunks, where a read of 0 bytes before left reaches 0 fails the entry.
    if (e.Central.Method == kMethodDeflated) {
        vro::TInflater inflater;
        if (inflater.Inflate(input, output) != vro::TInflateResult::Done) return false;
    } else {
        std::vector<uint8_t> piece(kPiece);
        while (left > 0)
            if (const size_t n = input(piece.data(), piece.size()); !n || !output(piece.data(), n))
                return false;
    }
    // Even a complete write fails when the CRC differs.
    return ~crc == e.Central.Crc;
}

// Returns true for entries it skips on purpose: an empty safe path, a folder entry, or a declined
// overwrite. Returns false, after showing an error, when an entry fails. Steps run in order: path,
// folders, method, local header, password, overwrite question, write.
bool TExtraction::Entry(const TEntry& e) {
    const vro::TOutputPath target = vro::SafeOutputPath(folder_, e.Name, true);
    if (target.Path.empty()) return true;
    const std::wstring path = Wide(target.Path);
    MakeFolders(path);
    // A path ending in '/' is a folder entry, which MakeFolders has already created.
    if (target.Path.back() == '/') return true;
    if (e.Central.Method != kMethodStored && e.Central.Method != kMethodDeflated)
        return ui_.ShowError(e.Name + ": unsupported compression method"), false;
    uint8_t raw[vro::TZipLocalHeader::kSize];
    if (!archive_.ReadAt(e.Central.LocalOffset, raw, sizeof raw)) return false;
    const auto local = vro::TZipLocalHeader::Parse(raw);
    if (local.Signature != vro::kZipLocalSig) return false;
    // The data offset uses the local header's own name and extra lengths, which need not match the
    // central ones.
    int64_t dataAt =
        int64_t(e.Central.LocalOffset) + sizeof raw + local.NameLength + local.ExtraLength;
    if (e.Central.Flags & kFlagEncrypted) {
        vro::TZipEncryptionHeader header;
        if (!archive_.ReadAt(dataAt, header.data(), header.size()) || !Decipher(e, local, header))
            return ui_.ShowError(e.Name + ": wrong password"), false;
        // Skips the encryption header so that Decode starts at the payload.
        dataAt += vro::kZipEncryptionHeaderSize;
    }
    // The password is settled before the overwrite question, and a declined overwrite counts as
    // success.
    if (!MayWrite(path, e.Name)) return true;
    TWinFile out(path, true);
    if (!out.IsOpen() || !Decode(e, dataAt, out))
        return ui_.ShowError(e.Name + ": extraction failed"), false;
    return true;
}

// If GetTempPathW fails, the zeroed buffer yields an empty string; DefaultFolder puts this value
// in place of "%temp%".
std::string TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    return Utf8(temp);
}

// argv[0] is skipped, and each argument is converted to UTF-8. If CommandLineToArgvW fails, count
// stays 0 and the list is empty.
std::vector<std::string> Arguments() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i)
        out.push_back(Utf8(args[i]));
    LocalFree(args);
    return out;
}

// Quiet mode never runs the command. The process starts in the extraction folder and is not waited
// for; both handles are closed at once.
void RunCommandLine(const vro::TSfxSettings& s, const TFrontEnd& ui, const std::string& folder) {
    if (s.CommandLine.empty() || ui.Quiet()) return;
    if ((s.Flags & vro::sfxAskCmdLine) && !ui.AskYes("Run \"" + s.CommandLine + "\"?")) return;
    std::wstring command = Wide(s.CommandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command buffer, which is why a modifiable copy is passed.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Wide(folder).c_str(), &startup, &process))
        return ui.ShowError("The command \"" + s.CommandLine + "\" failed.");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace

// Exit codes are 2 for a usage error or a missing archive, 1 for Cancel or a failed extraction,
// and 0 for success.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    sfx::TSfxArgs args;
    // The parse result is checked only after the front end exists, so the usage error can carry
    // the archive's caption.
    const bool understood = sfx::ParseSfxArgs(Arguments(), args);
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    TWinFile archive(self, false);
    const std::vector<TEntry> entries =
        archive.IsOpen() ? ReadDirectory(archive) : std::vector<TEntry>{};
    const auto settings = ReadSettings(archive, entries);
    const vro::TSfxSettings none{};
    // The empty settings give an empty caption when no header was found; -y makes the front end
    // quiet.
    const TFrontEnd ui(settings ? *settings : none, args.Yes);
    if (!understood) return ui.ShowError("usage: ARCHIVE.exe [-d FOLDER] [-y]"), 2;
    if (!settings) return ui.ShowError("This self-extractor has no archive behind its program."), 2;
    // Cancel on the message ends the run before anything is written.
    if (!args.Yes && !settings->Message.empty() &&
        ui.Box(settings->Message, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return 1;
    // -d wins. Otherwise -y takes the proposed folder unasked, and a cancelled folder dialog
    // leaves no folder, which ends the run with 1.
    std::optional<std::string> folder = args.Folder;
    if (!args.FolderGiven)
        folder = args.Yes
                     ? sfx::DefaultFolder(settings->DefaultDir, TempFolder())
                     : ui.Ask(IDD_FOLDER, sfx::DefaultFolder(settings->DefaultDir, TempFolder()));
    if (!folder) return 1;
    TExtraction extraction(archive, *settings, ui, *folder);
    bool ok = true;
    for (const TEntry& e : entries)
        ok = extraction.Entry(e) && ok;
    if (!ok) return ui.ShowError("Extraction failed."), 1;
    // The success box appears only when not quiet and the settings do not turn it off.
    if (!args.Yes && !(settings->Flags & vro::sfxNoSuccessMessage))
        ui.Box("Extracted into " + *folder + ".", MB_OK | MB_ICONINFORMATION);
    RunCommandLine(*settings, ui, *folder);
    return 0;
}
