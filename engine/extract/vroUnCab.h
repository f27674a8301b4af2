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

#include "engine/component/vroUnBase.h"
#include "engine/formats/vroCabinetFiles.h"
#include "engine/libapi/vroFdiApi.h"

namespace vro {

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
