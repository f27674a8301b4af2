// What the cabinet library's two sides share with the engine: the error raised for
// a failed library call (operation and type codes of its error record), and the
// file access the library is given, which can show a cabinet embedded in another
// file as a file of its own. Used by the cabinet extractor and the cabinet writer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/base/vroErrors.h"
#include "engine/libapi/vroFdiApi.h"
#include "platform/Stream.h"

namespace vro {

// An FDI failure: the error record's operation and type codes.
class ECabinetError : public EVroError {
public:
    ECabinetError(int32_t oper, int32_t type);
    const char* what() const noexcept override { return MsgEx.c_str(); }
    int32_t Oper, Type;
};

// The file access the library is given: handles >= 0, -1 on failure.
class TCabinetFileHandler {
public:
    virtual ~TCabinetFileHandler() = default;
    virtual TFdiHandle Open(const std::string& path, int32_t flags) = 0;
    virtual int64_t Read(TFdiHandle h, void* buffer, int64_t count) = 0;
    virtual int64_t Write(TFdiHandle h, const void* buffer, int64_t count) = 0;
    virtual bool Close(TFdiHandle h) = 0;
    virtual int64_t Seek(TFdiHandle h, int64_t offset, int32_t origin) = 0;
};

// Owns the file streams it opens for the library and finds them by handle. One
// path may be given a window: opening it shows the file from an offset on, so
// a cabinet stored inside other data reads as if it began the file.
class TStreamCabinetFileHandler : public TCabinetFileHandler {
public:
    // Handles below this are never issued (the extractor uses them itself).
    static constexpr TFdiHandle kFirstHandle = 16;

    void SetWindow(const std::string& path, int64_t base);
    void CloseAll() { files_.clear(); }

    TFdiHandle Open(const std::string& path, int32_t flags) override;
    int64_t Read(TFdiHandle h, void* buffer, int64_t count) override;
    int64_t Write(TFdiHandle h, const void* buffer, int64_t count) override;
    bool Close(TFdiHandle h) override;
    int64_t Seek(TFdiHandle h, int64_t offset, int32_t origin) override;

private:
    struct TOpenFile {
        std::unique_ptr<platform::TFileStream> Stream;
        int64_t Base = 0;
    };
    TOpenFile* Find(TFdiHandle h);

    std::map<TFdiHandle, TOpenFile> files_;
    TFdiHandle nextHandle_ = kFirstHandle;
    std::string windowPath_;
    int64_t windowBase_ = 0;
};

} // namespace vro
