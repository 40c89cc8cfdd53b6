#!/usr/bin/env bash
# Installs every Debian package that building, testing and demonstrating Korvane needs.
# Usage: tools/install-deps.sh [--with-host] [--with-clang]
#   --with-host   Ardour and python3, for the real-host test
#   --with-clang  clang, its sanitizer and libFuzzer runtimes and llvm-symbolizer, for
#                 tools/sanitize.sh and tools/fuzz.sh
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    lame e2fsprogs
)
for option in "$@"; do
    case "$option" in
        --with-host) packages+=(ardour python3) ;;
        --with-clang) packages+=(clang libclang-rt-14-dev llvm-14) ;;
        *) echo "unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
