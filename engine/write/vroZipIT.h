// The engine's own ZIP writer (PKWARE application note layout): each gathered
// file becomes a local header, its name and its data (deflated, or stored when
// that is smaller or the file is an archive already), optionally behind the
// traditional ZIP cipher or AES; the central directory and end record follow. Entries of
// the old archive are copied byte for byte, and its comment and self-extractor
// program are kept. ZIP64 records are added only where a size, an offset or the
// entry count no longer fits the classic fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/codecs/vroZipAes.h"
#include "engine/component/vroCompBase.h"

namespace vro {

class TZip : public TCompBase {
public:
    TZip();

    // The comment (stored bytes, at most 65535) the new archive gets; unset,
    // the old archive's comment is kept.
    std::optional<std::string> Comment;
    // Entries written with a password are enciphered with AES-256 (AE-1: the
    // CRC is kept beside the authentication code) in place of the traditional
    // cipher, which stays the default.
    bool UseAes = false;

protected:
    TZip(TArcType type, const std::string& defaultExt);

    void ReadDirectory() override;
    void ReadEntryInfo(const THeadObject& head) override;
    TEntryFacts OldEntryFacts(const THeadObject& head) const override;
    bool CompressFile(THeadObject& head) override;
    void EntryCopied(THeadObject& head, int64_t newOffset) override;
    int64_t LeadingBytes() override { return leadingBytes_; }
    void FinishArchive() override;
    void AfterReplace() override;

private:
    bool StoreFolder(THeadObject& head);
    int64_t WriteData(platform::TStream& source, int64_t size, bool deflate, bool encrypt);
    int64_t WriteAesData(platform::TStream& source, int64_t size, bool deflate);

    TZipAesCipher aesCipher_;

    int64_t leadingBytes_ = 0;
    std::string comment_; // the old archive's comment, kept
};

} // namespace vro
