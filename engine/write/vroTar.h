// The TAR writer (POSIX ustar): a 512-byte header per file, the data padded to a
// whole block, and the two zero blocks that end an archive. Names longer than the
// 100-byte field, and sizes beyond its 11 octal digits, go into a pax extended
// header in front of the entry. Members of the old archive (with any long-name or
// pax records before them) are copied unchanged. With cmGzipTar the finished
// archive is compressed into a gzip file and the TAR removed.
#pragma once

#include <string>

#include "engine/component/vroCompBase.h"

namespace vro {

class TTar : public TCompBase {
public:
    TTar();

    // Where cmGzipTar puts the compressed archive; empty: the TAR's name with ".gz".
    std::string GZipFile;

protected:
    void ReadDirectory() override;
    void ReadEntryInfo(const THeadObject& head) override;
    TEntryFacts OldEntryFacts(const THeadObject& head) const override;
    bool CompressFile(THeadObject& head) override;
    void FinishArchive() override;
    void AfterReplace() override;

private:
    void WriteBlocks(const std::string& bytes);
    void CompressArchive();
};

} // namespace vro
