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

add_custom_command (OUTPUT "${presetsStamp}"
    COMMAND ${writePresets} "${QUARN_BUNDLE}" "${QUARN_PRESET_TABLE}" "${QUARN_PRESETS_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${presetsStamp}"
    DEPENDS quarn-preset-bank Quarn_VST3 "${QUARN_PRESET_TABLE}"
    COMMENT "Writing the factory presets"
    VERBATIM)

add_custom_target (QuarnPresets ALL DEPENDS "${presetsStamp}")

install (DIRECTORY "${QUARN_PRESETS_DIR}/" DESTINATION share/vst3/presets/Osterin/Quarn)
