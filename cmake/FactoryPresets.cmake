# The factory presets: presets/factory.tsv is their one source, and every build writes them as
# .vstpreset files into presets/ of the build folder through the built bundle
# (generators/preset-bank), so that they always hold the state the plug-in writes. A cross-build runs
# the tool through its emulator. `cmake --install` puts them where Linux hosts look for presets
# installed for the whole system: <prefix>/share/vst3/presets/Osterin/Quarn.

add_subdirectory (generators/preset-bank)

set (QUARN_PRESET_TABLE "${PROJECT_SOURCE_DIR}/presets/factory.tsv")
set (QUARN_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets")
set (presetsStamp "${CMAKE_BINARY_DIR}/presets.stamp")
quarn_tool_command (writePresets quarn-preset-bank)

# The files the tool writes, one a row of the table, in its order (the standalone app compiles
# them in): each preset's name with the characters preset folders do not allow replaced by '_'.
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUARN_PRESET_TABLE}")
file (STRINGS "${QUARN_PRESET_TABLE}" presetRows)
list (POP_FRONT presetRows)
set (QUARN_FACTORY_PRESET_FILES "")

foreach (presetRow IN LISTS presetRows)
    string (REGEX MATCH "^[^\t]+" presetName "${presetRow}")

    if (presetName)
        string (REGEX REPLACE "[\\\\*?/:<>|]" "_" presetFileName "${presetName}")
        list (APPEND QUARN_FACTORY_PRESET_FILES "${QUARN_PRESETS_DIR}/${presetFileName}.vstpreset")
    endif()
endforeach()

add_custom_command (OUTPUT "${presetsStamp}"
    COMMAND ${writePresets} "${QUARN_BUNDLE}" "${QUARN_PRESET_TABLE}" "${QUARN_PRESETS_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${presetsStamp}"
    BYPRODUCTS ${QUARN_FACTORY_PRESET_FILES}
    DEPENDS quarn-preset-bank Quarn_VST3 "${QUARN_PRESET_TABLE}"
    COMMENT "Writing the factory presets"
    VERBATIM)

add_custom_target (QuarnPresets ALL DEPENDS "${presetsStamp}")

install (DIRECTORY "${QUARN_PRESETS_DIR}/" DESTINATION share/vst3/presets/Osterin/Quarn)
