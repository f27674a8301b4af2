// The cabinet extractor: hands the decoding to the cabinet library's FDI side
// (cabinet.so, loaded once per process from the program's folder) and keeps the
// rest in the engine: selection, output names, the begin and end events,
// progress, and the next-cabinet requests of a cabinet set. The library reads
// the cabinets through our file handler, which also lets it see a cabinet
// embedded at an offset in another file as a file of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "engine/vroFdiApi.h"
#include "engine/vroUnBase.h"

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

class TUnCAB : public TUnBase {
public:
    TUnCAB();
    ~TUnCAB() override;

protected:
    void ExtractEntries() override;
    bool OpensArchive() const override { return false; }

private:
    enum class TPass { Enumerate, Extract };
    struct TCabinetInfo {
        std::string NextName, NextDisk, Folder;
        uint16_t SetId = 0, Index = 0;
    };

    void CreateContext();
    void CheckIsCabinet(int64_t base);
    void ExtractCabinetSet(int64_t base);
    void Enumerate(const std::string& path);
    bool NextOfSet(std::string& path);
    bool Copy(TPass pass, const std::string& path);
    [[noreturn]] void RaiseCabinetError();

    // The library's callbacks and notifications; none lets an exception through.
    TFdiHandle Notify(TFdiNotificationType type, TFdiNotification& n);
    TFdiHandle CopyFile(const TFdiNotification& n);
    TFdiHandle NextCabinet(TFdiNotification& n);
    void CloseFile(const TFdiNotification& n);
    uint32_t WriteOutput(const void* buffer, uint32_t count);
    void AbandonEntry();
    static TFdiCallbacks Callbacks(TUnCAB* self);
    static TFdiHandle NotifyThunk(TFdiNotificationType type, TFdiNotification* n);

    TFdiContext fdi_ = nullptr;
    TFdiError error_{};
    TStreamCabinetFileHandler handler_;

    // The copy in progress.
    TPass pass_ = TPass::Enumerate;
    bool infoTaken_ = false;
    TCabinetInfo info_;
    bool stop_ = false;        // the single-pattern rule ended the copying
    bool entryOpen_ = false;   // an output was handed to the library
    bool writeFailed_ = false; // our own output refused data (reported)
    std::string entryName_;    // the stored name of the entry being written
    int64_t entrySize_ = 0;
    uint32_t entryDosDateTime_ = 0;
    std::string grantedNext_;         // the cabinet a next-cabinet request granted
    std::exception_ptr pendingError_; // an error that ends the run
};

} // namespace vro
