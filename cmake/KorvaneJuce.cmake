# JUCE's modules compiled once into static libraries that the project's targets link.
#
# korvane_juce carries what the plug-in needs. korvane_juce_host adds VST3 hosting, for the
# tools and tests that load the built plug-in as a host does; it is kept apart so the plug-in
# itself never contains hosting code.

find_package(PkgConfig REQUIRED)
# Debian's JUCE uses the system codecs and image libraries but does not link the codecs
# itself; linking them all from the static library keeps the link order right. Users come before
# the libraries they use, as static archives need.
set(KORVANE_SYSTEM_MODULES flac vorbisfile vorbisenc vorbis ogg libpng libjpeg zlib)
if(WIN32)
    # Windows draws text with GDI and plays through WASAPI: no freetype or ALSA. The target
    # libraries are static archives, and libFLAC's headers must not expect its DLL.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    set(KORVANE_PLATFORM_DEFINITIONS FLAC__NO_DLL)
else()
    list(APPEND KORVANE_SYSTEM_MODULES freetype2 alsa)
endif()
pkg_check_modules(KORVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET ${KORVANE_SYSTEM_MODULES})

function(korvane_add_juce_library name)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_dsp
        PUBLIC
            juce::juce_recommended_config_flags
            PkgConfig::KORVANE_SYSTEM_LIBS)
    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_USE_MP3AUDIOFORMAT=1
            JUCE_USE_FLAC=1
            JUCE_USE_OGGVORBIS=1
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            ${KORVANE_PLATFORM_DEFINITIONS}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    # SYSTEM keeps JUCE's own header warnings out of the project's warning output.
    target_include_directories(${name} SYSTEM
        INTERFACE
            $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

korvane_add_juce_library(korvane_juce)

# The hosting switch changes only juce_audio_processors: korvane_juce_host compiles that module
# again with it and shares every other module's objects with korvane_juce, so a build compiles
# the framework once, not twice.
get_target_property(KORVANE_JUCE_PROCESSORS_SOURCES juce_audio_processors INTERFACE_JUCE_MODULE_SOURCES)
add_library(korvane_juce_host STATIC
    ${KORVANE_JUCE_PROCESSORS_SOURCES}
    $<FILTER:$<TARGET_OBJECTS:korvane_juce>,EXCLUDE,/juce_audio_processors/>)
target_compile_definitions(korvane_juce_host
    PUBLIC $<TARGET_PROPERTY:korvane_juce,COMPILE_DEFINITIONS> JUCE_PLUGINHOST_VST3=1)
target_include_directories(korvane_juce_host SYSTEM PUBLIC $<TARGET_PROPERTY:korvane_juce,INCLUDE_DIRECTORIES>)
target_compile_options(korvane_juce_host PRIVATE $<TARGET_PROPERTY:korvane_juce,COMPILE_OPTIONS>)
# What korvane_juce links, without compiling the modules' sources again here.
target_link_libraries(korvane_juce_host
    PUBLIC juce::juce_recommended_config_flags PkgConfig::KORVANE_SYSTEM_LIBS
    INTERFACE $<LINK_ONLY:juce::juce_audio_utils> $<LINK_ONLY:juce::juce_dsp>)
set_target_properties(korvane_juce_host PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Warnings for the project's own code only (JUCE's sources are compiled in the libraries above).
add_library(korvane_warnings INTERFACE)
if(MSVC)
    target_compile_options(korvane_warnings INTERFACE /W4)
else()
    target_compile_options(korvane_warnings INTERFACE -Wall -Wextra)
endif()
