// The GZIP writer (RFC 1952): every file the FileSpec items find becomes its own
// one-member gzip file beside the archive name, named after the source with its
// extension replaced by DefaultExt. Each output is written to a temporary file
// and put in place only when complete.
#pragma once

#include <string>

#include "engine/component/vroCompBase.h"

namespace vro {

class TGZip : public TCompBase {
public:
    TGZip();

    // When set, the first file found is written here instead of the name built
    // from the source's (the TAR writer's compressed archive uses this).
    std::string OutFilename;

protected:
    void DoCompress() override;

private:
    std::string OutputNameFor(const THeadObject& head) const;
    void CompressOne(THeadObject& head, const std::string& output);
    void WriteMember(platform::TFileStream& out, platform::TStream& source, THeadObject& head,
                     uint32_t dosDate);
};

} // namespace vro
