// The extractor of the kinds read through libarchive (7z, the compressors with a
// TAR or one file inside, ISO 9660, cpio, ar, RPM). libarchive reads forward, so
// the scan and the extraction are one pass: each selected file is written when
// its header comes by. Directories, links and special files follow the TAR
// extractor's rules (links last, only inside the folder; no devices or FIFOs).
#pragma once

#include <vector>

#include "engine/extract/vroUnTar.h"
#include "engine/formats/vroLibArchive.h"

namespace vro {

class TUnLibArchive : public TUnTAR {
protected:
    void ExtractEntries() override;

private:
    void TakeEntry(TLibArchiveReader& reader, const TLibArchiveEntry& entry, bool& stop);
    void ExtractFile(TLibArchiveReader& reader, const TLibArchiveEntry& entry);
    bool CopyData(TLibArchiveReader& reader, const TLibArchiveEntry& entry,
                  const std::string& name);

    std::vector<TLink> links_;
};

} // namespace vro
