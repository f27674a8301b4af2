// The RAR library's entry points over arbitrary bytes: the input is the first
// volume of an archive (a seed is a small real archive), every header is read and
// every entry tested, or, for odd-sized inputs, extracted into a scratch file.
// Further volumes are refused, so a set ends at its first volume.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/libapi/vroUnRarApi.h"
#include "fuzz/ScratchFile.h"

extern "C" {
TRAROpenArchive RAROpenArchive;
TRARCloseArchive RARCloseArchive;
TRARReadHeader RARReadHeader;
TRARProcessFile RARProcessFile;
TRARSetChangeVolProc RARSetChangeVolProc;
TRARSetProcessDataProc RARSetProcessDataProc;
TRARSetPassword RARSetPassword;
}

namespace {

size_t received = 0;

int CountData(const uint8_t*, int size) {
    received += static_cast<size_t>(size);
    return 1;
}

int RefuseVolume(char*, int) {
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::WriteScratchFile("brindle-unrar-fuzz-", data, size);
    if (path.empty()) return 0;
    const std::string output = path + ".out";
    TRarOpenRecord open{path.c_str(), kRarOpenExtract, 0, nullptr, 0};
    TRarHandle handle = RAROpenArchive(&open);
    if (!handle) return 0;
    RARSetChangeVolProc(handle, RefuseVolume);
    RARSetProcessDataProc(handle, CountData);
    // The enciphered RAR 5 seed's password, so that its files are deciphered.
    RARSetPassword(handle, "thereisnotry");
    const int operation = size % 2 == 1 ? kRarExtract : kRarTest;
    TRarHeaderRecord header;
    while (RARReadHeader(handle, &header) == kRarSuccess)
        RARProcessFile(handle, operation, nullptr, output.c_str());
    RARCloseArchive(handle);
    ::unlink(output.c_str());
    return 0;
}
