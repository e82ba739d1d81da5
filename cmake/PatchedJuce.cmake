# The framework's VST3 client, compiled from a private copy of Debian's JUCE 7.0.5 module with
# the patches under cmake/patches/ applied (each patch says what it mends and why). The copy is
# made afresh at every configure, in the build tree; the installed module is never changed.

set (installedClientModule "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set (patchedClientModule "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client")

file (STRINGS "${installedClientModule}/juce_audio_plugin_client.h" clientVersionLine REGEX "^ *version: ")
string (REGEX REPLACE "^ *version: *" "" clientVersion "${clientVersionLine}")

if (NOT JUCE_VERSION STREQUAL "7.0.5" OR NOT clientVersion STREQUAL "7.0.5")
    message (FATAL_ERROR "The patches under cmake/patches/ are made for JUCE 7.0.5, but the installed JUCE is "
                         "${JUCE_VERSION} and its juce_audio_plugin_client module ${clientVersion}.")
endif()

find_program (PATCH_PROGRAM patch REQUIRED)
set (clientPatches "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-client-host-input.patch")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${clientPatches})

# Only the VST3 client's own translation unit and its folder are copied. Their includes of the
# rest of the module ("../utility/...") find the installed files through the installed VST3
# folder, added to the include path below, so that every header stays one file: the module's
# headers include each other by path, and a copied header would be defined twice.
file (REMOVE_RECURSE "${patchedClientModule}")
file (COPY "${installedClientModule}/juce_audio_plugin_client_VST3.cpp" "${installedClientModule}/VST3"
      DESTINATION "${patchedClientModule}")

foreach (clientPatch IN LISTS clientPatches)
    execute_process (COMMAND "${PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
                             -d "${patchedClientModule}" -i "${clientPatch}"
                     RESULT_VARIABLE patchResult
                     OUTPUT_VARIABLE patchOutput
                     ERROR_VARIABLE patchOutput)

    if (NOT patchResult EQUAL 0)
        message (FATAL_ERROR "${clientPatch} does not apply to ${installedClientModule}:\n${patchOutput}")
    endif()
endforeach()

# The VST3 client's translation unit, as Debian's JUCE package declares it, now comes from the
# copy; the module's headers and its other sources stay the installed ones.
get_target_property (clientSources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list (TRANSFORM clientSources REPLACE "^${installedClientModule}/juce_audio_plugin_client_VST3.cpp$"
                                      "${patchedClientModule}/juce_audio_plugin_client_VST3.cpp")

if (NOT "${patchedClientModule}/juce_audio_plugin_client_VST3.cpp" IN_LIST clientSources)
    message (FATAL_ERROR "juce_audio_plugin_client_VST3 does not list juce_audio_plugin_client_VST3.cpp "
                         "from ${installedClientModule}; the patched VST3 client cannot replace it.")
endif()

set_target_properties (juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${clientSources}")
target_include_directories (juce_audio_plugin_client_VST3 INTERFACE "${installedClientModule}/VST3")

# The patched client screens the trailer's private data with the plug-in's ValueTreeDataGuard,
# compiled into the plug-in's shared code.
target_include_directories (juce_audio_plugin_client_VST3 INTERFACE "${PROJECT_SOURCE_DIR}/source")
