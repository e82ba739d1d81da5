# The standalone app, Quarn: the framework's standalone format (its StandalonePluginHolder and
# StandaloneFilterWindow) around the plug-in's processor and editor, with Quarn's own application
# class for the window's menu (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
#
# It is a plug-in target of its own, QuarnApp, compiled from the plug-in's sources with the same
# identity and settings: adding Standalone to the plug-in's formats would define
# JucePlugin_Build_Standalone in the code shared by the VST3 and LV2 modules and link the audio
# device modules into them. So the modules stay as they are, and the framework is compiled once
# more, for the app, with the audio devices: on Linux ALSA and JACK (which PipeWire's JACK
# library serves as well) and MIDI from the ALSA sequencer; on Windows its Windows audio and MIDI.
# The audio file formats, which the framework's audio utilities bring along, read nothing here:
# they are built without the FLAC and Ogg Vorbis codecs.
#
# Included from the top CMakeLists.txt (not added as a folder), so that the plug-in's sources keep
# the options set on them there. Include after cmake/FactoryPresets.cmake.

juce_add_plugin (QuarnApp
    ${QUARN_IDENTITY}
    FORMATS Standalone
    COPY_PLUGIN_AFTER_BUILD FALSE)

get_target_property (pluginSources Quarn SOURCES)
target_sources (QuarnApp PRIVATE
    ${pluginSources}
    "${CMAKE_CURRENT_LIST_DIR}/source/PresetFiles.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/source/StandaloneApp.cpp")

target_include_directories (QuarnApp PRIVATE "${PROJECT_SOURCE_DIR}/source")

# The reverb's one denormal guard, as the plug-in reads the framework's core header.
target_include_directories (QuarnApp SYSTEM BEFORE PUBLIC "${PROJECT_SOURCE_DIR}/cmake/framework-include")

target_compile_definitions (QuarnApp
    PRIVATE
        ${QUARN_PRIVATE_DEFINITIONS}
    PUBLIC
        ${QUARN_PUBLIC_DEFINITIONS}
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0)

# The factory presets, compiled into the app in the bank's order: the files the build writes
# through the bundle (cmake/FactoryPresets.cmake), which the plug-ins install.
set (embeddedPresets "${CMAKE_CURRENT_BINARY_DIR}/QuarnApp_artefacts/EmbeddedPresets.cpp")
string (REPLACE ";" "|" presetFiles "${QUARN_FACTORY_PRESET_FILES}")
add_custom_command (OUTPUT "${embeddedPresets}"
    COMMAND "${CMAKE_COMMAND}" "-DPRESETS=${presetFiles}" "-DOUTPUT=${embeddedPresets}"
            -P "${CMAKE_CURRENT_LIST_DIR}/EmbedPresets.cmake"
    DEPENDS ${QUARN_FACTORY_PRESET_FILES} "${CMAKE_CURRENT_LIST_DIR}/EmbedPresets.cmake" QuarnPresets
    COMMENT "Compiling the factory presets into the app"
    VERBATIM)
target_sources (QuarnApp PRIVATE "${embeddedPresets}")
target_include_directories (QuarnApp PRIVATE "${CMAKE_CURRENT_LIST_DIR}/source")

target_link_libraries (QuarnApp
    PRIVATE
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_processors
        juce::juce_audio_plugin_client
        juce::juce_audio_devices
        juce::juce_audio_utils
        QuarnResources
        quarn_vstpreset_file
    PUBLIC
        juce::juce_recommended_config_flags
        quarn_warnings)

# The program is `quarn` on Linux, as commands are named there, and Quarn.exe on Windows, where
# it is linked statically (cmake/Windows.cmake) and stripped, as the module is.
if (WIN32)
    target_link_options (QuarnApp_Standalone PRIVATE $<$<CONFIG:Release>:-s>)
else()
    set_target_properties (QuarnApp_Standalone PROPERTIES OUTPUT_NAME quarn)
endif()

set (QUARN_APP "$<TARGET_FILE:QuarnApp_Standalone>")
