# The LV2 bundle Quarn.lv2: the module (Quarn.so) with the TTL files that the framework's helper
# writes from the built module after every link (manifest.ttl, dsp.ttl, ui.ttl).

set (QUARN_LV2_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Quarn_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")

# The module exports the LV2 entry points and nothing else, and carries no symbol table.
target_link_options (Quarn_LV2 PRIVATE
    "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/cmake/lv2-exports.map"
    $<$<CONFIG:Release>:-s>)

# `cmake --install` puts the bundle where Linux LV2 hosts look: <prefix>/lib/lv2/Quarn.lv2.
install (DIRECTORY "${QUARN_LV2_BUNDLE}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

get_target_property (QUARN_LV2_URI Quarn JUCE_LV2URI)

# The project's own LV2 host on lilv, for the LV2 tests and the LV2 fuzzer, and (on the build
# machine) the tool that shows the LV2 editor through it.
add_subdirectory (libs/lv2host)

if (NOT CMAKE_CROSSCOMPILING)
    add_subdirectory (tests/tools/lv2-view)
endif()

# The factory bank, when the source tree has it, goes into the bundle as LV2 presets too
# (presets.ttl, and an entry in manifest.ttl for each), written after the framework's helper has
# written the manifest; a change to the table or the tool relinks the module, which writes them again.
# A cross-build runs the tool through its emulator.
set (QUARN_FACTORY_BANK "${PROJECT_SOURCE_DIR}/presets/factory.tsv")

if (EXISTS "${QUARN_FACTORY_BANK}")
    add_subdirectory (generators/lv2-presets)
    add_dependencies (Quarn_LV2 quarn-lv2-presets)
    set_property (TARGET Quarn_LV2 APPEND PROPERTY LINK_DEPENDS "${QUARN_FACTORY_BANK}" $<TARGET_FILE:quarn-lv2-presets>)
    add_custom_command (TARGET Quarn_LV2 POST_BUILD
        COMMAND quarn-lv2-presets "${QUARN_FACTORY_BANK}" "${QUARN_LV2_BUNDLE}" "${QUARN_LV2_URI}"
        VERBATIM)
endif()
