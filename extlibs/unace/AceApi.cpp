// The library's exported entry points: a thin C layer over TAceArchive. No
// exception crosses it; a failed allocation becomes "out of memory".
#include <new>

#include "engine/libapi/vroUnAceApi.h"
#include "extlibs/unace/AceArchive.h"

// C linkage keeps the names unmangled, and default visibility keeps them exported from the shared
// object even where other symbols are hidden.
#define ACE_EXPORT extern "C" __attribute__((visibility("default")))

using ace::TAceArchive;
using namespace aceapi;

namespace {

// The handle is the pointer that ACEOpenArchive released, and it is cast back with no check of
// what it points to.
TAceArchive* Archive(void* handle) {
    return static_cast<TAceArchive*>(handle);
}

} // namespace

// A null data returns null without writing OpenResult. The archive is handed out only when Open
// gives kAceOk; otherwise unique_ptr destroys it, which closes any volume it opened.
ACE_EXPORT void* ACEOpenArchive(TAceOpenArchiveData* data) {
    if (!data) return nullptr;
    if (!data->ArcName) {
        data->OpenResult = kAceFileNotFound;
        return nullptr;
    }
    try {
        auto archive = std::make_unique<TAceArchive>(data->DataProc, data->VolumeProc);
        data->OpenResult = static_cast<uint32_t>(archive->Open(data->ArcName));
        return data->OpenResult == kAceOk ? archive.release() : nullptr;
    } catch (const std::bad_alloc&) {
        data->OpenResult = kAceNoMemory;
        return nullptr;
    }
}

ACE_EXPORT int32_t ACECloseArchive(void* handle) {
    // Deleting null does nothing, so a null handle also gives kAceOk. The destructor closes the
    // open volume.
    delete Archive(handle);
    return kAceOk;
}

ACE_EXPORT int32_t ACEReadHeader(void* handle, TAceHeaderData* header) {
    if (!handle || !header) return kAceBadArchive;
    try {
        return Archive(handle)->ReadHeader(*header);
    } catch (const std::bad_alloc&) {
        return kAceNoMemory;
    }
}

ACE_EXPORT int32_t ACEProcessFile(void* handle, int32_t operation, const char* destName) {
    // Only extraction needs a destination; skip and test may pass null.
    if (!handle || (operation == kAceExtract && !destName)) return kAceBadArchive;
    try {
        return Archive(handle)->ProcessFile(operation, destName);
    } catch (const std::bad_alloc&) {
        return kAceNoMemory;
    }
}

ACE_EXPORT int32_t ACESetPassword(void* handle, const char* password) {
    if (!handle) return kAceBadArchive;
    // A null password is stored as empty, and ProcessEntry treats empty as no password.
    Archive(handle)->SetPassword(password ? password : "");
    return kAceOk;
}
