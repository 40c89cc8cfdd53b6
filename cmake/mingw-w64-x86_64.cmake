# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads).
#
# KORVANE_TARGET_PREFIX names the folder holding the target libraries that have no mingw package
# (tools/build-windows.sh builds them there). Build-machine programs (juceaide, pkg-config) and
# Debian's JUCE CMake package come from the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLE}-windres)

# try_compile projects load this file again: pass the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANE_TARGET_PREFIX)
set(KORVANE_MINGW_SYSROOT /usr/${KORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${KORVANE_MINGW_SYSROOT} ${KORVANE_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages from the target folders and from the build machine (JUCE's CMake package is there).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# CMake does not search the build machine's multiarch folder for a Windows target.
file(GLOB KORVANE_JUCE_PACKAGE_DIRS /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
if(KORVANE_JUCE_PACKAGE_DIRS AND NOT JUCE_DIR)
    list(GET KORVANE_JUCE_PACKAGE_DIRS 0 JUCE_DIR)
    set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "Debian's JUCE CMake package")
endif()

# pkg-config must see only target .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVANE_TARGET_PREFIX}/lib/pkgconfig:${KORVANE_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSTEM_INCLUDE_PATH} "${KORVANE_MINGW_SYSROOT}/include")
set(ENV{PKG_CONFIG_SYSTEM_LIBRARY_PATH} "${KORVANE_MINGW_SYSROOT}/lib")

# No host has MinGW's runtime DLLs: link the C and C++ runtimes, winpthread and zlib statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# Test executables and test discovery run under Wine.
find_program(KORVANE_WINE wine)
if(KORVANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_WINE})
endif()
