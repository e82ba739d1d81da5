# Every build of the bundle writes its Contents/Resources/moduleinfo.json, which hosts read to list
# the plug-in without loading it, from the built module's own factory (generators/moduleinfo, on
# libs/moduleinfo), so that the file always says what the factory says. A cross-build runs the tool through its emulator.

# The JSON library (Debian's header-only nlohmann-json3-dev) for the module-info library and the
# tests. A cross-build must not search the build machine's /usr/include as a whole, so the
# library's own folder is reached through a folder of the build's.
find_path (QUARN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
file (MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/json-include")
file (CREATE_LINK "${QUARN_JSON_INCLUDE_DIR}/nlohmann" "${CMAKE_BINARY_DIR}/json-include/nlohmann" SYMBOLIC)
add_library (quarn_json INTERFACE)
target_include_directories (quarn_json SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/json-include")

add_subdirectory (libs/moduleinfo)
add_subdirectory (generators/moduleinfo)

add_dependencies (Quarn_VST3 quarn-moduleinfo)
add_custom_command (TARGET Quarn_VST3 POST_BUILD
    COMMAND quarn-moduleinfo "${QUARN_BUNDLE}" "${PROJECT_VERSION}"
            "${QUARN_BUNDLE}/Contents/Resources/moduleinfo.json"
    VERBATIM)
