// The cabinet writer: gathering, stored names and events come from the
// compression driver; the cabinet format and its compressors are the cabinet
// library's compression side (FCI, cabinet.so, loaded once per process from the
// program's folder). The library reads the sources and spools its data through
// this writer's callbacks; the finished cabinet goes into the driver's
// temporary file, which replaces the archive only once it is complete.
//
// An existing cabinet is not merged: the new one holds the gathered files only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/component/vroCompBase.h"
#include "engine/formats/vroCabinetFiles.h"
#include "engine/libapi/vroFciApi.h"

namespace vro {

// The library side every cabinet writer shares: the FCI context, its error
// record and parameters, and the callbacks that serve the library's file access.
class TCabInterface : public TCompBase {
public:
    using TCompBase::TCompBase;
    ~TCabInterface() override;

    // Whether cabinet.so and its FCI entry points were found.
    static bool LibraryLoaded();

protected:
    void CreateContext(const TFciCabParameters& parameters);
    void DestroyContext();
    // FCIAddFile of one source; false with the error record filled.
    bool AddToCabinet(const std::string& source, const std::string& storedName,
                      uint16_t compression);
    bool FlushCabinet();
    // The error record as the cabinet error, reported and raised. A file that
    // could not be opened or read raises E_FOPEN or E_FREAD instead, so that the
    // driver skips it and the run goes on.
    [[noreturn]] void RaiseCabinetError(const std::string& source);

    // Hooks of the library's callbacks, for the writer's events.
    virtual TFciHandle OpenSourceInfo(const std::string& path, uint16_t& date, uint16_t& time,
                                      uint16_t& attributes) = 0;
    virtual void SourceRead(const void* data, int64_t count) = 0;
    virtual bool NextCabinet(TFciCabParameters& parameters, uint32_t previousSize) = 0;

    TStreamCabinetFileHandler Handler;
    TFciHandle SourceHandle = -1; // the source being read by the library

private:
    static TFciCallbacks Callbacks(TCabInterface* self);
    TFciHandle OpenFile(const std::string& path, int32_t flags);
    uint32_t WriteFile(TFciHandle h, const void* buffer, uint32_t count);
    uint32_t ReadFile(TFciHandle h, void* buffer, uint32_t count);

    TFciContext fci_ = nullptr;
    TFciError error_{};
    std::string cabinetPath_; // the first cabinet, written into the driver's output
    std::exception_ptr pendingError_;
};

class TMakeCAB : public TCabInterface {
public:
    TMakeCAB();

    // Passed to the library; its methods fall back to stored coding within a
    // block, so data that does not shrink never fails.
    bool FailOnIncompressible = true;
    // The largest one cabinet may grow before the set goes on in the next.
    uint32_t MaxCabinetSize = 0x7FFFFFFF;

    int32_t LzxLevel() const { return lzxLevel_; }
    void SetLzxLevel(int32_t value); // window bits, clamped to 15-21
    TCompressionType QuantumType = ctMsZip;
    int32_t QuantumLevel() const { return quantumLevel_; }
    void SetQuantumLevel(int32_t value); // clamped to 1-7
    int32_t QuantumMemory() const { return quantumMemory_; }
    void SetQuantumMemory(int32_t value); // clamped to 10-21

    // The library asks for the next cabinet of a set; AbortCreation preset true.
    std::function<void(Sender, TFciCabParameters& CabParameters, std::string& NewCabFileName,
                       int32_t PreviousCabEstimatedSize, bool& AbortCreation)>
        OnGetNextCabinet;

    // The compression word FCIAddFile receives for CompressMethod.
    uint16_t CompressionWord() const;

protected:
    void DoCompress() override;
    bool CompressFile(THeadObject& head) override;
    void FinishArchive() override;

    TFciHandle OpenSourceInfo(const std::string& path, uint16_t& date, uint16_t& time,
                              uint16_t& attributes) override;
    void SourceRead(const void* data, int64_t count) override;
    bool NextCabinet(TFciCabParameters& parameters, uint32_t previousSize) override;

private:
    TFciCabParameters Parameters() const;
    void SetMethodName();

    int32_t lzxLevel_ = 21, quantumLevel_ = 7, quantumMemory_ = 21;
    int64_t sourceSize_ = 0, sourceDone_ = 0;
    bool nameUtf8_ = false; // the file being added has a UTF-8 name
};

} // namespace vro
