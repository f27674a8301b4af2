// The trash through GIO, which the toolkit already brings: it knows the
// freedesktop trash layout of every mounted volume.
#include "app/commands/Trash.h"

#include <gio/gio.h>

namespace brindle {

bool MoveToTrash(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const bool moved = g_file_trash(file, nullptr, &error);
    if (error) g_error_free(error);
    g_object_unref(file);
    return moved;
}

} // namespace brindle
