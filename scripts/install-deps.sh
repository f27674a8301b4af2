#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the peer-tool checks need.
# Idempotent: when everything is present it only asks dpkg and returns.
# --peers adds the other archivers that benchmarks and interoperability checks
# run beside ours.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libdeflate-dev libarchive-dev libmspack-dev nettle-dev
    libwxgtk3.2-dev libgtk-3-dev xvfb xauth xdotool openbox
    xdg-utils desktop-file-utils shared-mime-info ghostscript poppler-utils
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64 wine wine64 # the Windows self-extractor stub, and running it in tests
)
if [[ "${1:-}" == "--peers" ]]; then
    packages+=(time zip unzip libarchive-tools ncompress lhasa jlha-utils arj nomarch arc
               cabextract p7zip-full gcab sharutils chromium clamav)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" ||
    { "${sudo_cmd[@]}" apt-get update -q && "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; }
