#include "engine/formats/vroLibArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Stream.h"

namespace vro {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Separators become "\" and the "./" prefix of archives made of "." goes.
std::string EngineName(const char* stored) {
    std::string name = stored ? stored : "";
    std::replace(name.begin(), name.end(), '/', '\\');
    while (name.starts_with(".\\"))
        name.erase(0, 2);
    while (name.ends_with('\\'))
        name.pop_back();
    return name == "." ? std::string() : name;
}

// libarchive converts names to UTF-8 where the format says what they are (7z and
// Joliet store UTF-16); TAR, cpio and ar keep the stored bytes, which today's
// writers make UTF-8 anyway.
const char* StoredName(archive_entry* e) {
    const char* utf8 = archive_entry_pathname_utf8(e);
    return utf8 ? utf8 : archive_entry_pathname(e);
}

TLibEntryKind KindOf(archive_entry* e) {
    // A hard link that carries data (cpio keeps it on one of the names) is a file.
    if (archive_entry_hardlink(e) && archive_entry_size(e) == 0) return TLibEntryKind::HardLink;
    switch (archive_entry_filetype(e)) {
    case AE_IFREG: return TLibEntryKind::File;
    case AE_IFDIR: return TLibEntryKind::Directory;
    case AE_IFLNK: return TLibEntryKind::SymLink;
    case 0: return TLibEntryKind::File; // a lone compressed file has no type
    default: return TLibEntryKind::Special;
    }
}

// libarchive spells names in the calling thread's locale, which in a program that
// never chose one cannot hold a Unicode name (a 7z or Joliet name would come out
// empty): its calls run under a UTF-8 character locale, for this thread only.
class TUtf8Names {
public:
    TUtf8Names() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (utf8) previous_ = uselocale(utf8);
    }
    ~TUtf8Names() {
        if (previous_) uselocale(previous_);
    }
    TUtf8Names(const TUtf8Names&) = delete;
    TUtf8Names& operator=(const TUtf8Names&) = delete;

private:
    locale_t previous_ = locale_t(0);
};

bool IsCompressorKind(TArcType type) {
    return type == atXz || type == atLzma || type == atBzip2 || type == atZstd || type == atLz4 ||
           type == atLzip;
}

} // namespace

struct TLibArchiveReader::TSource {
    explicit TSource(platform::TStream& f) : file(f), buffer(kReadChunk) {}

    static la_ssize_t Read(archive*, void* self, const void** data) {
        auto& s = *static_cast<TSource*>(self);
        const int64_t got = s.file.Read(s.buffer.data(), static_cast<int64_t>(s.buffer.size()));
        *data = s.buffer.data();
        if (got > 0) s.position += got;
        return got < 0 ? ARCHIVE_FATAL : static_cast<la_ssize_t>(got);
    }

    static la_int64_t Skip(archive*, void* self, la_int64_t request) {
        auto& s = *static_cast<TSource*>(self);
        const int64_t size = s.file.Size();
        const int64_t target = std::min<int64_t>(s.position + request, size);
        if (target <= s.position || s.file.Seek(target, platform::SeekOrigin::Begin) != target)
            return 0;
        const int64_t skipped = target - s.position;
        s.position = target;
        return skipped;
    }

    static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
        auto& s = *static_cast<TSource*>(self);
        const platform::SeekOrigin origin = whence == SEEK_SET   ? platform::SeekOrigin::Begin
                                            : whence == SEEK_CUR ? platform::SeekOrigin::Current
                                                                 : platform::SeekOrigin::End;
        const int64_t at = s.file.Seek(offset, origin);
        if (at < 0) return ARCHIVE_FATAL;
        s.position = at;
        return at;
    }

    platform::TStream& file;
    std::vector<uint8_t> buffer;
    int64_t position = 0;
};

TLibArchiveReader::TLibArchiveReader(platform::TStream& file, TArcType type,
                                     const std::string& archiveName)
    : source_(std::make_unique<TSource>(file)), archiveName_(archiveName), a_(archive_read_new()) {
    if (!a_) {
        error_ = "out of memory";
        return;
    }
    EnableFormats(type);
    if (file.Seek(0, platform::SeekOrigin::Begin) != 0) {
        error_ = "the archive cannot be read";
        return;
    }
    archive_read_set_read_callback(a_, &TSource::Read);
    archive_read_set_skip_callback(a_, &TSource::Skip);
    archive_read_set_seek_callback(a_, &TSource::Seek);
    archive_read_set_callback_data(a_, source_.get());
    const TUtf8Names utf8;
    opened_ = archive_read_open1(a_) == ARCHIVE_OK;
    if (!opened_) Fail("not an archive of its kind");
}

TLibArchiveReader::~TLibArchiveReader() {
    if (a_) archive_read_free(a_);
}

// Only the containers the detected kind can hold: under a compressor a TAR, a
// cpio archive or else the file itself; an RPM's payload is a compressed cpio.
void TLibArchiveReader::EnableFormats(TArcType type) {
    archive_read_support_filter_all(a_);
    switch (type) {
    case at7z: archive_read_support_format_7zip(a_); break;
    case atIso: archive_read_support_format_iso9660(a_); break;
    case atAr: archive_read_support_format_ar(a_); break;
    case atCpio:
    case atRpm: archive_read_support_format_cpio(a_); break;
    default:
        if (IsCompressorKind(type)) {
            archive_read_support_format_tar(a_);
            archive_read_support_format_cpio(a_);
            archive_read_support_format_raw(a_);
        }
    }
}

void TLibArchiveReader::Fail(const char* fallback) {
    const char* why = a_ ? archive_error_string(a_) : nullptr;
    error_ = why && *why ? why : fallback;
    // libarchive 3.6 lists encrypted 7z archives but cannot decipher them; say so
    // rather than pass on its generic complaint.
    if (a_ && archive_format(a_) == ARCHIVE_FORMAT_7ZIP &&
        error_.find("ncrypt") != std::string::npos)
        error_ = kEncryptedUnsupported;
}

TLibStep TLibArchiveReader::Next(TLibArchiveEntry& entry) {
    if (!opened_) return TLibStep::Failed;
    const TUtf8Names utf8;
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a_, &e);
    if (r == ARCHIVE_EOF) return TLibStep::End;
    if (r < ARCHIVE_WARN || !e) {
        Fail("damaged header");
        return TLibStep::Failed;
    }
    entry.Kind = KindOf(e);
    entry.Name = LoneFile() ? LoneFileName() : EngineName(StoredName(e));
    entry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    entry.LinkTarget.clear();
    if (entry.Kind == TLibEntryKind::HardLink)
        entry.LinkTarget = EngineName(archive_entry_hardlink(e));
    if (entry.Kind == TLibEntryKind::SymLink && archive_entry_symlink(e))
        entry.LinkTarget = archive_entry_symlink(e);
    entry.ModTime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
    entry.Mode = archive_entry_perm(e);
    entry.Encrypted = archive_entry_is_encrypted(e);
    return TLibStep::Entry;
}

int64_t TLibArchiveReader::ReadData(void* buffer, size_t n) {
    const la_ssize_t got = archive_read_data(a_, buffer, n);
    if (got < 0) {
        Fail("damaged data");
        return -1;
    }
    return got;
}

int64_t TLibArchiveReader::CountData() {
    std::vector<uint8_t> chunk(kReadChunk);
    int64_t total = 0;
    for (;;) {
        const int64_t got = ReadData(chunk.data(), chunk.size());
        if (got <= 0) return got < 0 ? -1 : total;
        total += got;
    }
}

int64_t TLibArchiveReader::BytesConsumed() const {
    return source_->position;
}

std::string TLibArchiveReader::MethodName() const {
    if (archive_format(a_) == ARCHIVE_FORMAT_7ZIP) return "7z";
    const int filters = archive_filter_count(a_);
    for (int i = 0; i < filters; ++i) {
        const int code = archive_filter_code(a_, i);
        if (code != ARCHIVE_FILTER_NONE && code != ARCHIVE_FILTER_RPM)
            return archive_filter_name(a_, i);
    }
    return "Stored";
}

bool TLibArchiveReader::LoneFile() const {
    return archive_format(a_) == ARCHIVE_FORMAT_RAW;
}

// A lone compressed file is named after the archive without its last extension
// ("notes.txt.xz" holds "notes.txt").
std::string TLibArchiveReader::LoneFileName() const {
    const std::string base = std::filesystem::path(archiveName_).filename().string();
    const size_t dot = base.rfind('.');
    return dot != std::string::npos && dot > 0 ? base.substr(0, dot) : base + ".out";
}

} // namespace vro
