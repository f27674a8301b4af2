// The entry reader of the kinds read through libarchive (7z, the compressors with
// a TAR or a single file inside, ISO 9660, cpio, ar, RPM), shared by their
// catalogue walk and their extractor. It reads the archive through the engine's
// own stream, picks the formats that fit the detected kind (so a compressed text
// file is never taken for some other container), and turns libarchive's entries
// and failures into the engine's terms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/vroTypes.h"

struct archive;

namespace platform {
class TStream;
}

namespace vro {

enum class TLibEntryKind { File, Directory, HardLink, SymLink, Special };

struct TLibArchiveEntry {
    std::string Name; // engine form: "\" separators, leading "./" dropped
    TLibEntryKind Kind = TLibEntryKind::File;
    int64_t Size = -1; // -1: the format does not say (a lone compressed file)
    std::string LinkTarget;
    int64_t ModTime = 0; // Unix seconds; 0 when not stored
    uint32_t Mode = 0;   // Unix permission bits
    bool Encrypted = false;
};

enum class TLibStep { Entry, End, Failed };

class TLibArchiveReader {
public:
    // file is read from its start; archiveName names a lone compressed file's entry.
    TLibArchiveReader(platform::TStream& file, TArcType type, const std::string& archiveName);
    ~TLibArchiveReader();
    TLibArchiveReader(const TLibArchiveReader&) = delete;
    TLibArchiveReader& operator=(const TLibArchiveReader&) = delete;

    // The next entry's header; Failed leaves the reason in Error().
    TLibStep Next(TLibArchiveEntry& entry);
    // Up to n bytes of the current entry's data: the count, 0 at its end, -1 on
    // damage (the reason in Error()).
    int64_t ReadData(void* buffer, size_t n);
    // The whole remaining data of the current entry, counted: -1 on damage.
    int64_t CountData();

    const std::string& Error() const { return error_; }
    // Archive bytes consumed so far, for progress.
    int64_t BytesConsumed() const;
    // What the listing shows as the method: the compressor's name, or "Stored".
    std::string MethodName() const;
    // The entry is a whole file under a compressor, not a member of a container.
    bool LoneFile() const;

private:
    struct TSource; // the engine stream behind libarchive's read callbacks

    void EnableFormats(TArcType type);
    void Fail(const char* fallback);
    std::string LoneFileName() const;

    std::unique_ptr<TSource> source_;
    std::string archiveName_;
    archive* a_ = nullptr;
    std::string error_;
    bool opened_ = false;
};

// The message of an entry whose data libarchive cannot decipher.
inline constexpr char kEncryptedUnsupported[] = "encrypted 7z is not supported";

} // namespace vro
