// The extractor of GZIP-family files: a gzip file (RFC 1952: one or more members,
// each a header, a DEFLATE stream and a CRC-32/size trailer), a file of the
// Unix compress utility (LZW) or of the Unix pack utility (Huffman). It writes the single file such
// a file holds; when that file is a TAR archive (.tgz, .tar.gz, .tar.Z) it unpacks the archive's
// members instead. The same decoding serves the catalogue (decoded sizes, the
// members of a compressed TAR).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/codecs/vroGZipStream.h"
#include "engine/codecs/vroLzw.h"
#include "engine/component/vroMain.h"
#include "engine/component/vroUnBase.h"

namespace vro {

// Decodes a GZIP-family file (gzip or compress) into a temporary file when the
// decoded data is a TAR archive; nullptr otherwise (another file, or damage).
std::unique_ptr<TTempFileStream> UnpackCompressedTar(const std::string& archive);

class TUnGZIP : public TUnBase {
protected:
    void ExtractEntries() override;

private:
    bool ExtractCompressedTar();
    void ExtractSingleFile(uint8_t magic1);
    bool DecodeGZipEntry();
    bool DecodeCompressEntry();
    bool DecodePackEntry();
};

} // namespace vro
