// The RAR extraction library's entry points: RAR 1.5-4 archives through this
// library's own reader and decoders, RAR 5 through libarchive's reader (solid
// archives and volume sets read as one stream either way), a RAR 5 archive with
// enciphered files through a private deciphered copy (Rar5Decipher.h); every
// RAR 5 file's delivered data is checked here against the size and checksums
// its headers state (Rar5Checks.h). One handle
// reads one archive front to back: each header read is followed by one process
// call that skips, tests or extracts the entry's data.
//
// Extraction writes regular files only: links stored in an archive are
// described by their mode and never created, and an output path that is a link
// is refused rather than followed. Data that cannot be deciphered with the
// password set fails with kRarBadPassword, never with an empty or garbled success.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/libapi/vroUnRarApi.h"
#include "extlibs/unrar/Rar4Reader.h"
#include "extlibs/unrar/Rar5Checks.h"
#include "extlibs/unrar/Rar5Decipher.h"
#include "extlibs/unrar/RarVolumes.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#define UNRAR_EXPORT extern "C" __attribute__((visibility("default")))

namespace unrar {

namespace {

constexpr uint32_t kModeTypeMask = 0170000, kModeLink = 0120000, kModeFile = 0100000;

// libarchive spells names in the calling thread's locale, which in a program
// that never chose one cannot hold a Unicode name: the library's calls run
// under a UTF-8 character locale of their own, for their thread only.
// The locale is made once and freed when the library is unloaded.
class TUtf8Locale {
public:
    TUtf8Locale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {}
    ~TUtf8Locale() {
        if (locale_) freelocale(locale_);
    }
    TUtf8Locale(const TUtf8Locale&) = delete;
    TUtf8Locale& operator=(const TUtf8Locale&) = delete;
    locale_t Get() const { return locale_; }

private:
    locale_t locale_;
};

class TUtf8Names {
public:
    TUtf8Names() {
        static const TUtf8Locale utf8;
        if (utf8.Get()) previous_ = uselocale(utf8.Get());
    }
    ~TUtf8Names() {
        if (previous_) uselocale(previous_);
    }
    TUtf8Names(const TUtf8Names&) = delete;
    TUtf8Names& operator=(const TUtf8Names&) = delete;

private:
    locale_t previous_ = locale_t(0);
};

struct TArchiveFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

class TRarArchive {
public:
    TVolumeChain Volumes;
    std::unique_ptr<struct archive, TArchiveFree> Reader{archive_read_new()};
    TRarDataProc DataProc = nullptr;
    std::string Password;
    bool HeaderPending = false; // a header was read and its data not yet processed
    bool Encrypted = false;     // the pending entry's data is enciphered
    int Failure = kRarSuccess;  // once the stream is broken every call says why
    int Open(const char* name, uint32_t mode);
    int ReadHeader(TRarHeaderRecord& h);
    int Process(int operation, const char* destName);

private:
    int FailureCode() const;
    int Failed(int archiveResult);
    int OpenReader();
    int ReadLibarchiveHeader(TRarHeaderRecord& h);
    void ReadRar4Header(TRarHeaderRecord& h);
    const TRar5File* CurrentRar5File() const;
    int Decipher();
    int ReadToCurrentEntry();
    bool SyncChecks();
    const TRar5Check* CurrentCheck();
    int CopyData(int operation, int fd, TRar5DataSum& sum);
    int CheckedCopy(int operation, int fd);
    struct archive_entry* entry_ = nullptr;
    size_t entriesRead_ = 0;
    // RAR 1.5-4 archives are read by this library; RAR 5 by libarchive, from
    // the deciphered copy when files are enciphered.
    std::unique_ptr<TRar4Reader> rar4_;
    std::unique_ptr<TRar5Decipher> rar5Copy_;
    // What each RAR 5 file must come to, from the volumes (or the copy) read so far.
    TRar5Checks checks_;
    size_t volumesChecked_ = 0;
    bool checksBroken_ = false; // a volume's headers could not be read
};

// Copies text into a fixed field, cut at a UTF-8 character boundary.
void CopyName(char* field, const std::string& text) {
    size_t n = std::min<size_t>(text.size(), kRarNameSize - 1);
    while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Names that read as UTF-8 (Unicode names, and the bytes Unix archivers store)
// arrive as they are; any other name is the archiver's OEM bytes.
std::string EntryName(struct archive_entry* e) {
    if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
    const char* raw = archive_entry_pathname(e);
    return raw ? platform::OemToAnsi(raw) : std::string();
}

uint32_t Clamp32(la_int64_t value) {
    return static_cast<uint32_t>(std::clamp<la_int64_t>(value, 0, UINT32_MAX));
}

int TRarArchive::FailureCode() const {
    if (Volumes.VolumeRefused()) return kRarBrokenChain;
    if (Volumes.ReadFailed()) return kRarReadError;
    if (archive_read_has_encrypted_entries(Reader.get()) > 0) return kRarBadPassword;
    if (archive_errno(Reader.get()) == ENOMEM) return kRarNoMemory;
    // The reader names what it cannot decode: that is an unsupported archive,
    // not a damaged one.
    const char* text = archive_error_string(Reader.get());
    const std::string why = text ? text : "";
    if (why.find("unsupported") != std::string::npos ||
        why.find("Unsupported") != std::string::npos ||
        why.find("unavailable") != std::string::npos)
        return kRarUnknownFormat;
    return kRarBadData;
}

// Runs `produce` with the output file when extracting (made anew, never through
// a link), else with -1; a failed close fails the entry.
template <class TProduce>
int WithOutput(bool extracting, const char* destName, const TProduce& produce) {
    int fd = -1;
    if (extracting) {
        if (!destName || !*destName) return kRarCreateError;
        fd = ::open(destName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return kRarCreateError;
    }
    const int result = produce(fd);
    if (fd >= 0 && ::close(fd) != 0 && result == kRarSuccess) return kRarCloseError;
    return result;
}

// The result for a failed libarchive call; a broken stream keeps failing.
int TRarArchive::Failed(int archiveResult) {
    const int code = FailureCode();
    if (archiveResult == ARCHIVE_FATAL) Failure = code;
    return code;
}

int TRarArchive::Open(const char* name, uint32_t mode) {
    const TUtf8Names names;
    if (!Reader) return kRarNoMemory;
    if (!name || !Volumes.Open(name)) return kRarOpenError;
    if (!Volumes.Rar5()) {
        rar4_ = std::make_unique<TRar4Reader>(Volumes, mode == kRarOpenExtract);
        return kRarSuccess;
    }
    auto copy = std::make_unique<TRar5Decipher>(Volumes.CurrentVolume(), Volumes.MarkerAt());
    switch (copy->Survey()) {
    case TRar5Content::Plain: return OpenReader();
    // Enciphered headers want the password before the first one is read, and
    // this interface gives it only to an open handle.
    case TRar5Content::HeadersEnciphered: return kRarUnknownFormat;
    case TRar5Content::FilesEnciphered: break;
    }
    // One copy stands for one volume: a set's files continue across volumes.
    if (Volumes.VolumeSet()) return kRarUnknownFormat;
    // Until a password comes the copy holds the enciphered files without data.
    if (const int result = copy->WriteCopy(""); result != kRarSuccess) return result;
    rar5Copy_ = std::move(copy);
    return OpenReader();
}

// Starts libarchive on the volumes or, for enciphered files, on the copy's start.
int TRarArchive::OpenReader() {
    struct archive* a = Reader.get();
    archive_read_support_format_rar5(a);
    if (rar5Copy_) {
        if (archive_read_open_fd(a, rar5Copy_->CopyFd(), 64 * 1024) != ARCHIVE_OK)
            return archive_errno(a) == ENOMEM ? kRarNoMemory : kRarBadArchive;
        return kRarSuccess;
    }
    archive_read_set_read_callback(a, TVolumeChain::Read);
    archive_read_set_skip_callback(a, TVolumeChain::Skip);
    archive_read_set_callback_data(a, &Volumes);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        if (Volumes.ReadFailed()) return kRarReadError;
        return archive_errno(a) == ENOMEM ? kRarNoMemory : kRarBadArchive;
    }
    return kRarSuccess;
}

int TRarArchive::ReadHeader(TRarHeaderRecord& h) {
    const TUtf8Names names;
    if (Failure != kRarSuccess) return Failure;
    HeaderPending = false;
    if (!rar4_) return ReadLibarchiveHeader(h);
    const int result = rar4_->ReadHeader();
    if (result == kRarSuccess) {
        ReadRar4Header(h);
        HeaderPending = true;
    } else if (result != kRarEndOfArchive) {
        Failure = result;
    }
    return result;
}

void TRarArchive::ReadRar4Header(TRarHeaderRecord& h) {
    const TRar4File& file = rar4_->Current();
    std::memset(&h, 0, sizeof h);
    CopyName(h.ArchiveName, Volumes.CurrentVolume());
    CopyName(h.FileName, file.Name);
    Encrypted = (file.Flags & kRarFlagEncrypted) != 0;
    h.Flags = Encrypted ? kRarFlagEncrypted : 0;
    h.UnpackedSize =
        Clamp32(static_cast<la_int64_t>(std::min<uint64_t>(file.UnpackedSize, INT64_MAX)));
    h.PackedSize = Clamp32(static_cast<la_int64_t>(std::min<uint64_t>(file.PackedSize, INT64_MAX)));
    h.HostOS = kRarHostUnix;
    h.FileTime = file.DosTime;
    h.UnpackVersion = file.Version;
    h.Method = file.Method;
    h.FileAttributes = UnixMode(file);
}

int TRarArchive::ReadLibarchiveHeader(TRarHeaderRecord& h) {
    const int r = archive_read_next_header(Reader.get(), &entry_);
    // The reader takes a cut-off archive or a refused volume for the end; the
    // volumes say otherwise.
    if (r == ARCHIVE_EOF && Volumes.VolumeRefused()) return kRarBrokenChain;
    const bool complete = rar5Copy_ ? rar5Copy_->CopyComplete() : Volumes.EndsInEndBlock();
    // A volume the reader passed through may have been cut where it lost
    // nothing the reader missed (a middle volume's end): its headers tell.
    if (r == ARCHIVE_EOF) return complete && SyncChecks() ? kRarEndOfArchive : kRarReadError;
    if (r < ARCHIVE_WARN) return Failed(r);
    ++entriesRead_;
    // The copy's files and the reader's entries are the same headers in the same order.
    const TRar5File* file = CurrentRar5File();
    if (rar5Copy_ && (!file || file->Name != EntryName(entry_))) return Failure = kRarBadData;

    std::memset(&h, 0, sizeof h);
    CopyName(h.ArchiveName, Volumes.CurrentVolume());
    CopyName(h.FileName, EntryName(entry_));
    Encrypted = file && file->Cipher;
    h.Flags = Encrypted ? kRarFlagEncrypted : 0;
    h.UnpackedSize = Clamp32(archive_entry_size(entry_));
    h.PackedSize = h.UnpackedSize; // the reader does not tell the stored size
    h.HostOS = kRarHostUnix;
    h.FileTime = platform::UnixToDosDateTime(archive_entry_mtime(entry_));
    uint32_t mode = archive_entry_mode(entry_);
    if (archive_entry_hardlink(entry_) || archive_entry_symlink(entry_))
        mode = (mode & ~kModeTypeMask) | kModeLink;
    h.FileAttributes = mode;
    HeaderPending = true;
    return kRarSuccess;
}

const TRar5File* TRarArchive::CurrentRar5File() const {
    if (!rar5Copy_ || entriesRead_ == 0 || entriesRead_ > rar5Copy_->Files().size()) return nullptr;
    return &rar5Copy_->Files()[entriesRead_ - 1];
}

// Makes the current entry readable with the password set: the copy is written
// anew with it and the reader, started on the new copy, brought back to the entry.
int TRarArchive::Decipher() {
    const TRar5File& file = *CurrentRar5File();
    if (Password == rar5Copy_->CopyPassword())
        return file.Deciphered ? kRarSuccess : kRarBadPassword;
    if (!rar5Copy_->Opens(file, Password)) return kRarBadPassword;
    if (const int result = rar5Copy_->WriteCopy(Password); result != kRarSuccess)
        return Failure = result;
    checks_ = {};
    volumesChecked_ = 0;
    return ReadToCurrentEntry();
}

int TRarArchive::ReadToCurrentEntry() {
    Reader.reset(archive_read_new());
    if (!Reader) return Failure = kRarNoMemory;
    if (const int result = OpenReader(); result != kRarSuccess) return Failure = result;
    for (size_t i = 0; i < entriesRead_; ++i) {
        const int r = archive_read_next_header(Reader.get(), &entry_);
        if (r == ARCHIVE_EOF) return Failure = kRarBadData;
        if (r < ARCHIVE_WARN) return Failure = FailureCode();
    }
    return kRarSuccess;
}

// The MACs the copy took from a file's headers, checked against its data.
bool MacsMatch(const TRar5File* file, TRar5DataSum& sum) {
    if (!file) return true;
    if (file->Mac && Rar5CrcMac(file->HashKey, sum.Crc()) != *file->Mac) return false;
    return !file->Blake2Mac || Rar5Blake2Mac(file->HashKey, *sum.Blake2()) == *file->Blake2Mac;
}

// Reads the headers of every volume opened since the last call (or of the
// copy); false once any of them did not read through to its end header. A
// split file's last part lies in a volume the reader opens only while
// delivering its data, so this runs again at each file's end.
bool TRarArchive::SyncChecks() {
    if (rar5Copy_ && volumesChecked_ == 0) {
        checksBroken_ = !checks_.AddVolume(rar5Copy_->CopyFd(), 0);
        volumesChecked_ = 1;
    }
    const std::vector<std::string>& volumes = Volumes.OpenedVolumes();
    for (; !rar5Copy_ && !checksBroken_ && volumesChecked_ < volumes.size(); ++volumesChecked_) {
        const int fd = ::open(volumes[volumesChecked_].c_str(), O_RDONLY | O_CLOEXEC);
        const uint64_t markerAt = volumesChecked_ == 0 ? Volumes.MarkerAt() : 0;
        checksBroken_ = fd < 0 || !checks_.AddVolume(fd, markerAt);
        if (fd >= 0) ::close(fd);
    }
    return !checksBroken_;
}

// The current file's statements, as far as the volumes read so far give them.
const TRar5Check* TRarArchive::CurrentCheck() {
    SyncChecks();
    const TRar5Check* check = checks_.File(entriesRead_ - 1);
    return check && check->Name == EntryName(entry_) ? check : nullptr;
}

// The entry's data through CopyData, checked against the size, CRC-32 and
// BLAKE2sp its headers state (a file they do not reach is not vouched for),
// and where the copy took the stored CRC away because it is a MAC, the CRC
// of what was delivered checked against that. Failing data whose password no
// check value vouched for means the password was wrong.
int TRarArchive::CheckedCopy(int operation, int fd) {
    const TRar5File* file = CurrentRar5File();
    const TRar5Check* before = CurrentCheck();
    TRar5DataSum sum((before && before->Blake2Stored) || (file && file->Blake2Mac));
    int result = CopyData(operation, fd, sum);
    if (result == kRarSuccess) {
        const TRar5Check* check = CurrentCheck();
        if (!check || !sum.Matches(*check) || !MacsMatch(file, sum)) result = kRarBadData;
    }
    if (result != kRarSuccess && file && file->Cipher && !file->Cipher->Check &&
        result != kRarAborted && result != kRarWriteError)
        return kRarBadPassword;
    return result;
}

// Passes the entry's data to the data callback and, when extracting, to fd;
// everything delivered goes through sum.
int TRarArchive::CopyData(int operation, int fd, TRar5DataSum& sum) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(Reader.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) return kRarSuccess;
        if (r < ARCHIVE_WARN) return Failed(r);
        const auto* data = static_cast<const uint8_t*>(block);
        sum.Add(data, size);
        for (size_t done = 0; done < size;) {
            const size_t piece = std::min<size_t>(size - done, INT_MAX);
            if (DataProc && DataProc(data + done, static_cast<int>(piece)) == 0) return kRarAborted;
            if (operation == kRarExtract &&
                ::write(fd, data + done, piece) != static_cast<ssize_t>(piece))
                return kRarWriteError;
            done += piece;
        }
    }
}

int TRarArchive::Process(int operation, const char* destName) {
    const TUtf8Names names;
    if (Failure != kRarSuccess) return Failure;
    if (!HeaderPending) return kRarBadData;
    HeaderPending = false;
    const bool skip = operation != kRarTest && operation != kRarExtract;
    if (rar4_) {
        const bool regular = (rar4_->Current().Flags & kRarFlagEncrypted) == 0 &&
                             (UnixMode(rar4_->Current()) & kModeTypeMask) == kModeFile;
        return WithOutput(operation == kRarExtract && regular, destName,
                          [&](int fd) { return rar4_->Process(operation, fd, DataProc); });
    }
    // Folders carry no data; links are never written.
    if (skip || (archive_entry_mode(entry_) & kModeTypeMask) != kModeFile ||
        archive_entry_hardlink(entry_)) {
        const int r = archive_read_data_skip(Reader.get());
        return r < ARCHIVE_WARN ? Failed(r) : kRarSuccess;
    }
    if (Encrypted) {
        const int result = Decipher();
        if (Failure != kRarSuccess) return Failure;
        if (result != kRarSuccess) {
            const int r = archive_read_data_skip(Reader.get());
            return r < ARCHIVE_WARN ? Failed(r) : result;
        }
    }
    return WithOutput(operation == kRarExtract, destName,
                      [&](int fd) { return CheckedCopy(operation, fd); });
}

} // namespace

} // namespace unrar

using unrar::TRarArchive;

UNRAR_EXPORT TRarHandle RAROpenArchive(TRarOpenRecord* record) {
    if (!record) return nullptr;
    std::unique_ptr<TRarArchive> rar(new (std::nothrow) TRarArchive);
    record->OpenResult = rar ? rar->Open(record->ArchiveName, record->OpenMode) : kRarNoMemory;
    if (record->OpenResult != kRarSuccess) return nullptr;
    return rar.release();
}

UNRAR_EXPORT int RARCloseArchive(TRarHandle handle) {
    delete static_cast<TRarArchive*>(handle);
    return kRarSuccess;
}

UNRAR_EXPORT int RARReadHeader(TRarHandle handle, TRarHeaderRecord* header) {
    if (!handle || !header) return kRarBadArchive;
    return static_cast<TRarArchive*>(handle)->ReadHeader(*header);
}

UNRAR_EXPORT int RARProcessFile(TRarHandle handle, int operation, const char*,
                                const char* destName) {
    if (!handle) return kRarBadArchive;
    return static_cast<TRarArchive*>(handle)->Process(operation, destName);
}

UNRAR_EXPORT void RARSetChangeVolProc(TRarHandle handle, TRarVolumeProc proc) {
    if (handle) static_cast<TRarArchive*>(handle)->Volumes.SetVolumeProc(proc);
}

UNRAR_EXPORT void RARSetProcessDataProc(TRarHandle handle, TRarDataProc proc) {
    if (handle) static_cast<TRarArchive*>(handle)->DataProc = proc;
}

// Kept with the handle; it deciphers RAR 5 files, while an enciphered RAR 1.5-4
// entry with data fails with kRarBadPassword whatever the password.
UNRAR_EXPORT void RARSetPassword(TRarHandle handle, const char* password) {
    if (handle) static_cast<TRarArchive*>(handle)->Password = password ? password : "";
}
