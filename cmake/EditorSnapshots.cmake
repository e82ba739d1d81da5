# Every build of the bundle draws its editor's snapshots into Contents/Resources/Snapshots, the
# pictures hosts show before loading the plug-in, from the plug-in's own editor
# (generators/editor-snapshot). They are drawn before the module info is written, which lists them. A
# cross-build runs the tool through its emulator.

add_subdirectory (generators/editor-snapshot)

# The command that runs a tool of the build on the build machine. The framework would connect to
# the display that DISPLAY names, which may be another program's virtual display that goes away in
# the middle of the build; the tools need none. A cross-build runs the tool through its emulator,
# which shows it no display.
function (quarn_tool_command variable target)
    if (CMAKE_CROSSCOMPILING)
        set (${variable} ${target} PARENT_SCOPE)
    else()
        set (${variable} "${CMAKE_COMMAND}" -E env DISPLAY=:-1 "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    endif()
endfunction()

quarn_tool_command (drawSnapshots quarn-editor-snapshot)

add_dependencies (Quarn_VST3 quarn-editor-snapshot)
add_custom_command (TARGET Quarn_VST3 POST_BUILD
    COMMAND ${drawSnapshots} "${QUARN_BUNDLE}"
    VERBATIM)
