// The cabinet library's FDI side over arbitrary bytes: the input is the one
// cabinet the library can open, held in memory at the end of its own buffer so
// an over-read faults at once. Every file is copied; a next cabinet is refused.
// A file that receives more bytes than its entry declares breaks the contract.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/libapi/vroFdiApi.h"

extern "C" {
TFdiContext FDICreate(const TFdiCallbacks* callbacks, int32_t cpuType, TFdiError* error);
int32_t FDIIsCabinet(TFdiContext fdi, TFdiHandle file, TFdiCabinetInfo* info);
int32_t FDICopy(TFdiContext fdi, const char* cabinetName, const char* cabinetPath, int32_t flags,
                TFdiNotifyFn notify, void* user);
int32_t FDIDestroy(TFdiContext fdi);
}

namespace {

constexpr TFdiHandle kCabinet = 3, kOutput = 4;

struct TInput {
    const uint8_t* Data;
    int64_t Size;
    int64_t Position = 0;
    int64_t Declared = 0, Written = 0; // of the file being copied
};

TFdiCallbacks Callbacks(TInput& in) {
    TFdiCallbacks cb{};
    cb.Context = &in;
    cb.Alloc = [](void*, uint32_t size) { return std::malloc(size); };
    cb.Free = [](void*, void* block) { std::free(block); };
    cb.Open = [](void* c, const char*, int32_t, int32_t) -> TFdiHandle {
        static_cast<TInput*>(c)->Position = 0;
        return kCabinet;
    };
    cb.Read = [](void* c, TFdiHandle h, void* buffer, uint32_t count) {
        auto* in = static_cast<TInput*>(c);
        if (h != kCabinet) return UINT32_MAX;
        const int64_t n = std::min<int64_t>(count, in->Size - in->Position);
        std::memcpy(buffer, in->Data + in->Position, static_cast<size_t>(n));
        in->Position += n;
        return static_cast<uint32_t>(n);
    };
    cb.Write = [](void* c, TFdiHandle h, const void*, uint32_t count) {
        auto* in = static_cast<TInput*>(c);
        if (h != kOutput) std::abort();
        in->Written += count;
        if (in->Written > in->Declared) std::abort();
        return count;
    };
    cb.Close = [](void*, TFdiHandle) { return 0; };
    cb.Seek = [](void* c, TFdiHandle, int32_t offset, int32_t origin) {
        auto* in = static_cast<TInput*>(c);
        const int64_t from = origin == fdiSeekBegin     ? 0
                             : origin == fdiSeekCurrent ? in->Position
                                                        : in->Size;
        const int64_t at = from + offset;
        if (at < 0 || at > in->Size) return -1;
        in->Position = at;
        return static_cast<int32_t>(at);
    };
    return cb;
}

TFdiHandle Notify(TFdiNotificationType type, TFdiNotification* n) {
    auto* in = static_cast<TInput*>(n->User);
    switch (type) {
    case fdintCopyFile:
        in->Declared = static_cast<uint32_t>(n->Size);
        in->Written = 0;
        return kOutput;
    case fdintNextCabinet: return -1;
    default: return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(size);
    if (size) std::memcpy(copy.data(), data, size);
    TInput in{copy.data(), static_cast<int64_t>(size)};
    const TFdiCallbacks cb = Callbacks(in);
    TFdiError error{};
    TFdiContext fdi = FDICreate(&cb, -1, &error);
    if (!fdi) return 0;
    TFdiCabinetInfo info{};
    if (FDIIsCabinet(fdi, kCabinet, &info)) FDICopy(fdi, "input.cab", "", 0, Notify, &in);
    FDIDestroy(fdi);
    return 0;
}
