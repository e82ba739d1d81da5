# Every build of the bundle draws its editor's snapshots into Contents/Resources/Snapshots, the
# pictures hosts show before loading the plug-in, from the plug-in's own editor
# (tools/editor-snapshot). They are drawn before the module info is written, which lists them. A
# cross-build runs the tool through its emulator.

add_subdirectory (tools/editor-snapshot)

add_dependencies (Quarn_VST3 quarn-editor-snapshot)
add_custom_command (TARGET Quarn_VST3 POST_BUILD
    COMMAND quarn-editor-snapshot "${QUARN_BUNDLE}"
    VERBATIM)
