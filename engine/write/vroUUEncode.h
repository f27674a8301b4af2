// The UU and XX encoder: one file (ArchiveFile) as text, "begin 644 NAME", lines
// of 45 bytes as 60 characters behind a count character, "end". With
// KBytesPerVolume the text is split over volume files (x.uue, x.uu1, x.uu2 ...),
// each after the first starting with "part N" and the begin line again. Every
// volume is written to a temporary file and put in place when complete.
#pragma once

#include <cstdint>
#include <string>

#include "engine/component/vroCompBase.h"

namespace vro {

class TUUEncode : public TCompBase {
public:
    TUUEncode();

    // The file to encode, kept exactly as named.
    void SetArchiveFile(const std::string& value) override;

    const std::string& OutFilename() const { return outFilename_; }
    // A value without "." gets DefaultExt; "." clears it.
    void SetOutFilename(const std::string& value);

    int32_t KBytesPerVolume = 0; // 0: one output file
    bool WriteTableToFile = false;

protected:
    void DoCompress() override;

private:
    class TLineEncoder;
    void Encode(const std::string& output);

    std::string outFilename_;
};

} // namespace vro
