// The entry points of a library loaded at run time, bound by name once per
// process. While the library or any of its entry points is missing, the
// placeholders TEntryPoints starts with stay bound, so every call fails the way
// the library reports failure, and Loaded is false.
#pragma once

#include "platform/SharedLibrary.h"

namespace vro {

template <class TEntryPoints> struct TLibraryBinding : TEntryPoints {
    using TBindAll = bool (*)(const platform::TSharedLibrary& library, TEntryPoints& found);

    platform::TSharedLibrary Library;
    bool Loaded = false;

    // bindAll binds every entry point into found; only a complete set replaces
    // the placeholders.
    TLibraryBinding(const char* fileName, TBindAll bindAll) : Library(fileName) {
        TEntryPoints found;
        Loaded = bindAll(Library, found);
        if (Loaded) static_cast<TEntryPoints&>(*this) = found;
    }
};

} // namespace vro
