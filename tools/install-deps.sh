#!/usr/bin/env bash
# Installs every Debian package that building, testing and demonstrating Korvane needs.
# Usage: tools/install-deps.sh [--with-host] [--windows] [--with-clang] [--with-encoders]
#   --with-host adds Ardour and python3 for the real-host test; --windows adds the mingw-w64 cross
#   compilers, Wine and what fetching Debian's source packages needs (tools/build-windows.sh);
#   --with-clang adds clang, its sanitizer and libFuzzer runtimes and llvm-symbolizer
#   (tools/sanitize.sh, tools/fuzz.sh); --with-encoders adds oggenc and ffmpeg, for one-off
#   comparisons of generated Ogg Vorbis files (nothing in the build or the tests needs them).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git patch
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    lame e2fsprogs
)
for option in "$@"; do
    case "$option" in
        --with-host) packages+=(ardour python3) ;;
        --windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
                              libz-mingw-w64-dev wine wine64 dpkg-dev debian-archive-keyring
                              xvfb x11-apps python3) ;;
        --with-clang) packages+=(clang libclang-rt-14-dev llvm-14) ;;
        --with-encoders) packages+=(vorbis-tools ffmpeg) ;;
        *) echo "usage: tools/install-deps.sh [--with-host] [--windows] [--with-clang] [--with-encoders]" >&2; exit 2 ;;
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
