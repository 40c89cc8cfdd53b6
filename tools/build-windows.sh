#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3, its render tool and its test suites with Debian's mingw-w64,
# and zips the Windows and Linux bundles into dist/.
#
# Usage: tools/build-windows.sh
#   Build tree: build-windows/ (or $KORVANE_WINDOWS_BUILD_DIR); the target libraries that have no
#   mingw package are built once from Debian's source packages and cached in it. The Linux bundle
#   for the second zip comes from tools/build.sh (build/, or $KORVANE_BUILD_DIR).
source "$(dirname "$0")/windows-common.sh"
libs="$build/target-libs"
prefix="$libs/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

# Debian's source packages of the target libraries, from bookworm itself.
target_sources=(libogg/bookworm flac/bookworm libvorbis/bookworm libpng1.6/bookworm libjpeg-turbo/bookworm mpg123/bookworm)
# Changing how the libraries are built changes this, which rebuilds them.
recipe="2 ${target_sources[*]} googletest"

fetch_sources() {
    # A private apt configuration with deb-src entries; the machine's own apt stays untouched.
    local apt="$libs/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$apt/preferences.d" "$libs/src"
    cat > "$apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
    cat > "$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::PreferencesParts "$apt/preferences.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF
    export APT_CONFIG="$apt/apt.conf"
    apt-get -q update
    # apt checks each file it fetches against the signed index. A mirror may lack a file that a
    # package lists but unpacking does not need (mpg123's upstream signature, .orig.tar.bz2.asc):
    # then the tarballs apt did fetch are unpacked without it.
    local package
    for package in "${target_sources[@]}"; do
        (cd "$libs/src" && { apt-get -q source "$package" || dpkg-source --no-check -x "${package%/*}"_*.dsc; })
    done
}

# cmake_target_lib <source dir> <cmake options...>: a static build installed into the prefix.
cmake_target_lib() {
    local src="$1" name
    shift
    name="$(basename "$src")"
    cmake -S "$src" -B "$libs/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVANE_TARGET_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF -Wno-dev "$@" > "$libs/build/$name.log"
    cmake --build "$libs/build/$name" --parallel "$jobs" >> "$libs/build/$name.log"
    cmake --install "$libs/build/$name" >> "$libs/build/$name.log"
    echo "built $name"
}

# libmpg123 alone, static, with the x86-64 decoders Debian's amd64 package has (assembled by gcc,
# no yasm); no output modules, programs or network code.
build_mpg123() {
    local src="$1" dir="$libs/build/mpg123"
    mkdir -p "$dir"
    (cd "$dir" && "$src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
        --enable-static --disable-shared --with-cpu=x86-64 --enable-modules=no --with-audio=dummy \
        --disable-network --disable-ipv6) > "$libs/build/mpg123.log"
    make -C "$dir" -j "$jobs" src/libmpg123/libmpg123.la >> "$libs/build/mpg123.log"
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
    cp "$dir/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
    cp "$dir/src/libmpg123/mpg123.h" "$src/src/libmpg123/fmt123.h" "$prefix/include/"
    cp "$dir/libmpg123.pc" "$prefix/lib/pkgconfig/"
    echo "built mpg123"
}

source_dir() { find "$libs/src" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

build_target_libs() {
    if [[ -f "$prefix/recipe" && "$(cat "$prefix/recipe")" == "$recipe" ]]; then
        echo "cached in $prefix"
        return
    fi
    rm -rf "$libs/src" "$libs/build" "$prefix"
    mkdir -p "$libs/build"
    fetch_sources
    cmake_target_lib "$(source_dir libogg)" -DINSTALL_DOCS=OFF
    cmake_target_lib "$(source_dir flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
    cmake_target_lib "$(source_dir libvorbis)"
    cmake_target_lib "$(source_dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    local jpeg
    jpeg="$(source_dir libjpeg-turbo)"
    cmake_target_lib "$jpeg" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # JUCE reads the library's internals (JPEG_INTERNALS), as Debian's -dev package allows.
    cp "$jpeg/jpegint.h" "$prefix/include/"
    # The Windows jconfig.h leaves out `boolean` when windows.h came first, but JUCE includes the
    # library inside its own namespace, where the declaration must be seen.
    sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefix/include/jconfig.h"
    build_mpg123 "$(source_dir mpg123)"
    cmake_target_lib /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    echo "$recipe" > "$prefix/recipe"
}

cross_build() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVANE_TARGET_PREFIX="$prefix"
    cmake --build "$build" --parallel "$jobs"
}

# zip_bundle <bundle folder> <zip file>
zip_bundle() {
    rm -f "$2"
    (cd "$(dirname "$1")" && cmake -E tar cf "$2" --format=zip "$(basename "$1")")
    echo "wrote $2"
}

package() {
    local win_bundle="$build/plugin/Korvane_artefacts/Release/VST3/Korvane.vst3"
    local dll="$win_bundle/Contents/x86_64-win/Korvane.vst3"
    # A host has only Windows' own DLLs: anything else the bundle imports would not load.
    local imports
    imports="$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | sort -u)"
    echo "Korvane.vst3 imports: $(echo $imports)"
    local allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMDLG32|COMCTL32|IMM32|SHLWAPI|VERSION|WINMM|WININET|WS2_32|WSOCK32|RPCRT4|DXGI|D2D1|DWRITE|UUID|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
    if grep -viE "$allowed" <<< "$imports"; then
        echo "error: the Windows bundle imports DLLs that Windows does not have (above)" >&2
        exit 1
    fi
    mkdir -p "$root/dist"
    zip_bundle "$win_bundle" "$root/dist/Korvane-windows-x64.zip"
    zip_bundle "$linux_build/plugin/Korvane_artefacts/Release/VST3/Korvane.vst3" "$root/dist/Korvane-linux-x64.zip"
}

total=$SECONDS
phase "packages" "$root/tools/install-deps.sh" --windows
phase "target libraries" build_target_libs
phase "Linux build" "$root/tools/build.sh"
phase "Windows cross build" cross_build
phase "package" package
echo "=== all: $((SECONDS - total)) s"
