# Sanitizer and fuzzing builds. Included before JUCE's modules are compiled, so the flags reach
# every translation unit: JUCE's libraries, the project's code, the plug-in bundle and the tests.
#
#   -DKORVANE_SANITIZE=address   AddressSanitizer + UndefinedBehaviorSanitizer
#   -DKORVANE_SANITIZE=thread    ThreadSanitizer
#   -DKORVANE_FUZZ=ON            libFuzzer targets (tests/fuzz), instrumented for coverage and
#                                built with AddressSanitizer + UndefinedBehaviorSanitizer; clang only
#
# tools/sanitize.sh and tools/fuzz.sh configure these builds with clang.

set(KORVANE_SANITIZE "" CACHE STRING "Sanitizers for every target: empty, address (ASan + UBSan) or thread (TSan)")
set_property(CACHE KORVANE_SANITIZE PROPERTY STRINGS "" address thread)
option(KORVANE_FUZZ "Build the libFuzzer targets in tests/fuzz (clang)" OFF)

if(KORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KORVANE_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(KORVANE_SANITIZE STREQUAL "")
        set(KORVANE_SANITIZE address CACHE STRING "" FORCE)
    elseif(NOT KORVANE_SANITIZE STREQUAL "address")
        message(FATAL_ERROR "KORVANE_FUZZ runs with KORVANE_SANITIZE=address only")
    endif()
endif()

if(KORVANE_SANITIZE STREQUAL "address")
    set(KORVANE_SANITIZER_FLAGS -fsanitize=address,undefined)
elseif(KORVANE_SANITIZE STREQUAL "thread")
    set(KORVANE_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT KORVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KORVANE_SANITIZE must be empty, address or thread (got '${KORVANE_SANITIZE}')")
endif()

if(KORVANE_SANITIZER_FLAGS)
    # Frame pointers give whole stacks in every report; nothing else changes how the code is built.
    add_compile_options(${KORVANE_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_compile_definitions(KORVANE_SANITIZED=1)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Line tables are all a report needs to name function, file and line; full debug
        # information makes JUCE's large translation units much slower to compile and link.
        add_compile_options(-gline-tables-only)
    endif()
    add_link_options(${KORVANE_SANITIZER_FLAGS})
    if(KORVANE_FUZZ)
        # Coverage instrumentation everywhere (JUCE's readers included); only the fuzz targets
        # themselves link libFuzzer's main.
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
    message(STATUS "Korvane: sanitizers ${KORVANE_SANITIZER_FLAGS}")
endif()
