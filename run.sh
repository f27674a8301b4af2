#!/usr/bin/env bash
# Sets up what is missing, builds Release into build/ and opens ARCHIVE in the
# main window. Without a display it lists ARCHIVE in the terminal instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    if [[ $# -gt 0 ]]; then
        echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): listing $1 with brindle-cli."
        exec build/bin/brindle-cli list "$@"
    fi
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset). Usage: ./run.sh ARCHIVE"
    exit 0
fi
exec build/bin/brindle "$@"
