# The VST3 client compiled from a build-tree copy of JUCE's wrapper with the repository's patches
# applied (plugin/patches/vst3-*.patch). JUCE itself stays as the system installs it; configuring
# fails when a patch no longer applies, so a new JUCE cannot silently drop a fix.
function(korvane_patch_vst3_wrapper)
    set(client juce_audio_plugin_client_VST3)
    get_target_property(sources ${client} INTERFACE_SOURCES)
    set(entry "")
    foreach(source IN LISTS sources)
        if(source MATCHES "/juce_audio_plugin_client_VST3\\.cpp$")
            set(entry "${source}")
        endif()
    endforeach()
    if(NOT entry)
        message(FATAL_ERROR "Korvane: JUCE's ${client} target has no juce_audio_plugin_client_VST3.cpp")
    endif()

    get_filename_component(clientDir "${entry}" DIRECTORY)
    set(original "${clientDir}/VST3/juce_VST3_Wrapper.cpp")
    set(work "${CMAKE_BINARY_DIR}/juce-vst3-client/work")
    set(patched "${CMAKE_BINARY_DIR}/juce-vst3-client")

    find_program(KORVANE_PATCH patch REQUIRED)
    file(REMOVE_RECURSE "${work}")
    file(COPY "${original}" DESTINATION "${work}/VST3")
    file(GLOB patches "${PROJECT_SOURCE_DIR}/plugin/patches/vst3-*.patch")
    list(SORT patches)
    foreach(patch IN LISTS patches)
        execute_process(COMMAND "${KORVANE_PATCH}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch}"
                        WORKING_DIRECTORY "${work}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Korvane: ${patch} does not apply to ${original}:\n${output}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    endforeach()

    # Rewritten only when the text changes, so a reconfigure does not rebuild the client.
    configure_file("${work}/VST3/juce_VST3_Wrapper.cpp" "${patched}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
    file(CONFIGURE OUTPUT "${patched}/juce_audio_plugin_client_VST3.cpp"
         CONTENT "// JUCE's VST3 client with the patched wrapper beside it.\n#include \"VST3/juce_VST3_Wrapper.cpp\"\n")

    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${patched}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET ${client} PROPERTY INTERFACE_SOURCES "${sources}")
    # The wrapper includes its neighbours as "../utility/...": found from the original folder.
    target_include_directories(${client} INTERFACE "${clientDir}/VST3")
    message(STATUS "Korvane: VST3 client from ${original} with ${patches}")
endfunction()

korvane_patch_vst3_wrapper()
