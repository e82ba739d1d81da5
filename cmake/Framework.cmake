# How the project's programs get the framework, and its warnings.
#
# The framework's modules are compiled once per set of module options, into a static library
# that the programs link, never once per program:
# - quarn_plugin_code: the plug-in's own classes with the modules compiled for the plug-in (the
#   Quarn target of juce_add_plugin, which the bundle's formats share); for programs that use the
#   processor in-process: tests, benchmarks, the state fuzzer.
# - quarn_framework: the modules listed below, compiled once for every other program that uses
#   the framework (the tools and their tests). A tool that needs another module adds it here.
# - quarn_vst3host (tools/vst3host): the VST3 interfaces only, no framework code.
# A program links quarn_plugin_code or quarn_framework, never both: each holds the framework's code.
# Each of the three brings quarn_warnings; a program that links none of them links it itself.
#
# Include after find_package (JUCE) and after every change to the framework's own targets
# (cmake/StaticImageLibraries.cmake, cmake/PatchedJuce.cmake), before the project's targets.

# The project's own code builds with these warnings and leaves none.
add_library (quarn_warnings INTERFACE)
target_compile_options (quarn_warnings INTERFACE -Wall -Wextra)
target_link_libraries (quarn_warnings INTERFACE juce::juce_recommended_warning_flags)

# The framework's headers are system headers wherever they are included, and its own translation
# units compile with no warnings, so that a build shows only the project's own. The targets defined
# so far in this folder are all the framework's: its modules, plug-in clients and the libraries
# they pull in.
get_property (frameworkTargets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)

foreach (frameworkTarget IN LISTS frameworkTargets)
    get_target_property (includeDirs ${frameworkTarget} INTERFACE_INCLUDE_DIRECTORIES)

    if (includeDirs)
        set_property (TARGET ${frameworkTarget} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includeDirs})
    endif()

    get_target_property (frameworkSources ${frameworkTarget} INTERFACE_SOURCES)

    if (frameworkSources)
        set_source_files_properties (${frameworkSources} PROPERTIES COMPILE_OPTIONS -w)
    endif()
endforeach()

add_library (quarn_framework STATIC)

target_link_libraries (quarn_framework
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_graphics
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        quarn_warnings)

# Debian's JUCE has no FLAC or Ogg Vorbis code of its own. The module options and the modules
# present (JUCE_MODULE_AVAILABLE_*) are the library's, and its programs must see the same.
target_compile_definitions (quarn_framework
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
    INTERFACE
        $<TARGET_PROPERTY:quarn_framework,COMPILE_DEFINITIONS>)

target_include_directories (quarn_framework SYSTEM INTERFACE $<TARGET_PROPERTY:quarn_framework,INCLUDE_DIRECTORIES>)
