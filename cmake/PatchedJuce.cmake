# The framework's plug-in clients, each compiled from a private copy of Debian's JUCE 7.0.5 module
# with the patches under cmake/patches/ applied (each patch says what it mends and why). The copies
# are made afresh at every configure, in the build tree; the installed module is never changed.

set (installedClientModule "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set (patchedClientModule "${CMAKE_BINARY_DIR}/patched-juce/juce_audio_plugin_client")

file (STRINGS "${installedClientModule}/juce_audio_plugin_client.h" clientVersionLine REGEX "^ *version: ")
string (REGEX REPLACE "^ *version: *" "" clientVersion "${clientVersionLine}")

if (NOT JUCE_VERSION STREQUAL "7.0.5" OR NOT clientVersion STREQUAL "7.0.5")
    message (FATAL_ERROR "The patches under cmake/patches/ are made for JUCE 7.0.5, but the installed JUCE is "
                         "${JUCE_VERSION} and its juce_audio_plugin_client module ${clientVersion}.")
endif()

find_program (PATCH_PROGRAM patch REQUIRED)
file (REMOVE_RECURSE "${patchedClientModule}")

# Applies one patch to the copy; configuring fails if it does not apply exactly.
function (quarn_apply_juce_client_patch clientPatch)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${clientPatch}")
    execute_process (COMMAND "${PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
                             -d "${patchedClientModule}" -i "${clientPatch}"
                     RESULT_VARIABLE patchResult
                     OUTPUT_VARIABLE patchOutput
                     ERROR_VARIABLE patchOutput)

    if (NOT patchResult EQUAL 0)
        message (FATAL_ERROR "${clientPatch} does not apply to ${installedClientModule}:\n${patchOutput}")
    endif()
endfunction()

# Replaces the translation unit of one format's client (VST3, LV2) with a patched copy. Only that
# unit and its format's folder are copied. Their includes of the rest of the module ("../utility/...")
# find the installed files through the installed format folder, added to the include path below, so
# that every header stays one file: the module's headers include each other by path, and a copied
# header would be defined twice.
function (quarn_patch_juce_client format)
    set (clientPatches ${ARGN})

    set (clientSource "juce_audio_plugin_client_${format}.cpp")
    file (COPY "${installedClientModule}/${clientSource}" "${installedClientModule}/${format}"
          DESTINATION "${patchedClientModule}")

    foreach (clientPatch IN LISTS clientPatches)
        quarn_apply_juce_client_patch ("${clientPatch}")
    endforeach()

    # The client's translation unit, as Debian's JUCE package declares it, now comes from the
    # copy; the module's headers and its other sources stay the installed ones.
    set (clientTarget "juce_audio_plugin_client_${format}")
    get_target_property (clientSources ${clientTarget} INTERFACE_SOURCES)
    list (TRANSFORM clientSources REPLACE "^${installedClientModule}/${clientSource}$"
                                          "${patchedClientModule}/${clientSource}")

    if (NOT "${patchedClientModule}/${clientSource}" IN_LIST clientSources)
        message (FATAL_ERROR "${clientTarget} does not list ${clientSource} from ${installedClientModule}; "
                             "the patched ${format} client cannot replace it.")
    endif()

    set_target_properties (${clientTarget} PROPERTIES INTERFACE_SOURCES "${clientSources}")
    target_include_directories (${clientTarget} INTERFACE "${installedClientModule}/${format}")
endfunction()

quarn_patch_juce_client (VST3 "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-client-host-input.patch"
                              "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-client-whole-streams.patch"
                              "${CMAKE_CURRENT_LIST_DIR}/patches/vst3-client-ui-thread.patch")

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    quarn_patch_juce_client (LV2 "${CMAKE_CURRENT_LIST_DIR}/patches/lv2-client-host-input.patch"
                                 "${CMAKE_CURRENT_LIST_DIR}/patches/lv2-client-whole-writes.patch")

    # The plug-in message thread that both clients start on Linux, patched once for both: the
    # VST3 client's relative include finds the copy beside its own, and the patch makes the LV2
    # client's include relative too. Only the clients include this header, each once.
    file (COPY "${installedClientModule}/utility/juce_LinuxMessageThread.h" DESTINATION "${patchedClientModule}/utility")
    quarn_apply_juce_client_patch ("${CMAKE_CURRENT_LIST_DIR}/patches/linux-display-on-demand.patch")
endif()

# The patched clients use the plug-in's own checks, compiled into its shared code: the VST3 client
# screens the trailer's private data with ValueTreeDataGuard, and both ask StateCheck whether the
# processor takes a state.
target_include_directories (juce_audio_plugin_client_VST3 INTERFACE "${PROJECT_SOURCE_DIR}/source/plugin")

if (TARGET juce_audio_plugin_client_LV2)
    target_include_directories (juce_audio_plugin_client_LV2 INTERFACE "${PROJECT_SOURCE_DIR}/source/plugin")
endif()

# The framework's GUI module on Linux, compiled from a private copy of its translation unit and of
# its X window system with cmake/patches/linux-off-screen-drawing.patch applied, which lets a
# program that draws only off screen (quarn-editor-snapshot) keep the framework from the X server.
# As for the clients, only those two files are copied: the unit's other includes find the
# installed files through the installed module's folder, added to the include path.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set (installedGuiModule "${JUCE_MODULES_DIR}/juce_gui_basics")
    set (patchedGuiModule "${CMAKE_BINARY_DIR}/patched-juce/juce_gui_basics")
    set (guiPatch "${CMAKE_CURRENT_LIST_DIR}/patches/linux-off-screen-drawing.patch")

    file (REMOVE_RECURSE "${patchedGuiModule}")
    file (COPY "${installedGuiModule}/juce_gui_basics.cpp" DESTINATION "${patchedGuiModule}")
    file (COPY "${installedGuiModule}/native/x11/juce_linux_XWindowSystem.cpp" DESTINATION "${patchedGuiModule}/native/x11")

    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${guiPatch}")
    execute_process (COMMAND "${PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1
                             -d "${patchedGuiModule}" -i "${guiPatch}"
                     RESULT_VARIABLE patchResult
                     OUTPUT_VARIABLE patchOutput
                     ERROR_VARIABLE patchOutput)

    if (NOT patchResult EQUAL 0)
        message (FATAL_ERROR "${guiPatch} does not apply to ${installedGuiModule}:\n${patchOutput}")
    endif()

    get_target_property (guiSources juce_gui_basics INTERFACE_SOURCES)
    list (TRANSFORM guiSources REPLACE "^${installedGuiModule}/juce_gui_basics.cpp$" "${patchedGuiModule}/juce_gui_basics.cpp")

    if (NOT "${patchedGuiModule}/juce_gui_basics.cpp" IN_LIST guiSources)
        message (FATAL_ERROR "juce_gui_basics does not list juce_gui_basics.cpp from ${installedGuiModule}; "
                             "the patched copy cannot replace it.")
    endif()

    set_target_properties (juce_gui_basics PROPERTIES INTERFACE_SOURCES "${guiSources}")
    target_include_directories (juce_gui_basics INTERFACE "${installedGuiModule}")
endif()
