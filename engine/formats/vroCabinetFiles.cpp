/*
 * Implements the cabinet error and the stream-backed file handler. Open maps the library's flags
 * to a stream mode, seeks to the window base when the path is the windowed one, and files the
 * stream under a new handle. Read, Write, Close and Seek look the handle up and return -1 or false
 * for an unknown one. Seek adds the base on absolute moves and subtracts it from the result, so
 * the library sees offsets from the window's start.
 */
#include "engine/formats/vroCabinetFiles.h"

#include <utility>

namespace vro {

ECabinetError::ECabinetError(int32_t oper, int32_t type)
    : EVroError(0, {},
                "Cabinet error " + std::to_string(oper) + " (type " + std::to_string(type) + ")"),
      Oper(oper), Type(type) {}

void TStreamCabinetFileHandler::SetWindow(const std::string& path, int64_t base) {
    windowPath_ = path;
    windowBase_ = base;
}

TFdiHandle TStreamCabinetFileHandler::Open(const std::string& path, int32_t flags) {
    // POSIX files have no sharing modes: fdiOpenExclusive asks for nothing more.
    platform::FileMode mode = platform::FileMode::Read;
    if (flags & fdiOpenCreate)
        mode = platform::FileMode::Create;
    else if (flags & (fdiOpenReadWrite | fdiOpenWriteOnly))
        mode = platform::FileMode::ReadWrite;
    auto stream = std::make_unique<platform::TFileStream>();
    if (!stream->Open(path, mode)) return -1;
    // The base is taken only here, so SetWindow must come before the windowed Open to affect it.
    const int64_t base = path == windowPath_ ? windowBase_ : 0;
    if (stream->Seek(base, platform::SeekOrigin::Begin) != base) return -1;
    // Handles count up from kFirstHandle and are never reused after Close.
    const TFdiHandle h = nextHandle_++;
    files_[h] = TOpenFile{std::move(stream), base};
    return h;
}

TStreamCabinetFileHandler::TOpenFile* TStreamCabinetFileHandler::Find(TFdiHandle h) {
    const auto it = files_.find(h);
    return it == files_.end() ? nullptr : &it->second;
}

int64_t TStreamCabinetFileHandler::Read(TFdiHandle h, void* buffer, int64_t count) {
    TOpenFile* f = Find(h);
    return f ? f->Stream->Read(buffer, count) : -1;
}

int64_t TStreamCabinetFileHandler::Write(TFdiHandle h, const void* buffer, int64_t count) {
    TOpenFile* f = Find(h);
    return f ? f->Stream->Write(buffer, count) : -1;
}

bool TStreamCabinetFileHandler::Close(TFdiHandle h) {
    TOpenFile* f = Find(h);
    if (!f) return false;
    const bool closed = f->Stream->Close();
    files_.erase(h);
    return closed;
}

int64_t TStreamCabinetFileHandler::Seek(TFdiHandle h, int64_t offset, int32_t origin) {
    TOpenFile* f = Find(h);
    if (!f) return -1;
    int64_t at = -1;
    if (origin == fdiSeekBegin)
        at = f->Stream->Seek(f->Base + offset, platform::SeekOrigin::Begin);
    else if (origin == fdiSeekCurrent)
        at = f->Stream->Seek(offset, platform::SeekOrigin::Current);
    else if (origin == fdiSeekEnd)
        at = f->Stream->Seek(offset, platform::SeekOrigin::End);
    // A failed seek (-1) or a spot before the base gives -1; with base 1000, landing at 5000
    // returns 4000.
    return at < f->Base ? -1 : at - f->Base;
}

} // namespace vro
