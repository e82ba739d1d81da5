# The framework for the project's own programs. Its modules are compiled once per configuration,
# for the plug-in (the Quarn target of juce_add_plugin, shared by the bundle's formats), with the
# plug-in's module options, and every other program links that same build:
# - quarn_plugin_code: the plug-in's classes and the modules it uses, for a program that runs the
#   processor in-process (tests, benchmarks, the state fuzzer);
# - quarn_framework: the same, and the modules only the tools use (below), compiled with the same
#   settings, for the tools and their tests (quarn_add_console_app makes such a program). A tool
#   that needs another module adds it there.
# - quarn_vst3host (libs/vst3host): the VST3 interfaces only, no framework code; it goes with
#   either of the others, or alone for a program that only talks to a built bundle.
# No program links a framework module itself, but the standalone app (apps/standalone), a plug-in
# target of its own with the audio device modules, which the plug-ins must not link. Each of the three brings quarn_warnings
# (cmake/Warnings.cmake); a program that links none of them links that itself.
# Include after the plug-in's targets are complete.

# Quarn links the framework privately; its headers and settings are passed on here.
add_library (quarn_plugin_code INTERFACE)
target_link_libraries (quarn_plugin_code INTERFACE Quarn)
target_include_directories (quarn_plugin_code SYSTEM INTERFACE $<TARGET_PROPERTY:Quarn,INCLUDE_DIRECTORIES>)
target_compile_definitions (quarn_plugin_code INTERFACE $<TARGET_PROPERTY:Quarn,COMPILE_DEFINITIONS>)

# The modules that only the tools use. Only their own sources are compiled here: the modules they
# depend on are the plug-in's. Debian's JUCE has no FLAC or Ogg Vorbis code of its own: its FLAC
# codec is built on the system's libFLAC, linked in from Debian's static libraries (with libogg),
# so that the released tools run where libFLAC is named or versioned otherwise. Debian has no
# libFLAC for MinGW, so the Windows tools write no FLAC.
set (toolModules juce_audio_formats juce_cryptography juce_dsp)

add_library (quarn_tool_modules STATIC)
target_link_libraries (quarn_tool_modules PRIVATE quarn_plugin_code)
set_target_properties (quarn_tool_modules PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

foreach (module IN LISTS toolModules)
    get_target_property (moduleSources ${module} INTERFACE_SOURCES)
    target_sources (quarn_tool_modules PRIVATE ${moduleSources})
    target_compile_definitions (quarn_tool_modules PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

target_compile_definitions (quarn_tool_modules PUBLIC JUCE_USE_OGGVORBIS=0)

if (WIN32)
    target_compile_definitions (quarn_tool_modules PUBLIC JUCE_USE_FLAC=0)
else()
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (FLAC REQUIRED flac)
    find_library (QUARN_FLAC_STATIC NAMES libFLAC.a REQUIRED HINTS ${FLAC_LIBRARY_DIRS})
    find_library (QUARN_OGG_STATIC NAMES libogg.a REQUIRED HINTS ${FLAC_LIBRARY_DIRS})
    target_compile_definitions (quarn_tool_modules PUBLIC JUCE_USE_FLAC=1)
    target_include_directories (quarn_tool_modules SYSTEM PRIVATE ${FLAC_INCLUDE_DIRS})
    target_link_libraries (quarn_tool_modules PUBLIC ${QUARN_FLAC_STATIC} ${QUARN_OGG_STATIC} m)
endif()

add_library (quarn_framework INTERFACE)
target_link_libraries (quarn_framework INTERFACE quarn_tool_modules quarn_plugin_code)

# quarn_add_console_app (TARGET ARGS...): a command-line program on quarn_framework, made by
# juce_add_console_app with the same arguments. The plug-in's settings it gets say that it is no
# standalone application (which none of the framework's modules reads); the console app's own
# definition of that, which would contradict them, is dropped.
function (quarn_add_console_app target)
    juce_add_console_app (${target} ${ARGN})

    get_target_property (definitions ${target} COMPILE_DEFINITIONS)
    list (REMOVE_ITEM definitions JUCE_STANDALONE_APPLICATION=1)
    set_target_properties (${target} PROPERTIES COMPILE_DEFINITIONS "${definitions}")

    target_link_libraries (${target} PRIVATE quarn_framework)
endfunction()

# Precompiled headers: the framework's and GoogleTest's headers parsed once for a program with many
# sources, not once per source. A compiler cache cannot store compilations that use them, and saves
# more than they do, so by default they are used only where no cache is.
if (CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set (precompiledHeadersByDefault OFF)
else()
    set (precompiledHeadersByDefault ON)
endif()

option (QUARN_PRECOMPILED_HEADERS "Precompile the headers the test programs share (off with a compiler cache)"
        ${precompiledHeadersByDefault})

# quarn_precompile_headers (TARGET ARGS...): target_precompile_headers (TARGET ARGS...) where
# QUARN_PRECOMPILED_HEADERS is on.
function (quarn_precompile_headers target)
    if (QUARN_PRECOMPILED_HEADERS)
        target_precompile_headers (${target} ${ARGN})
    endif()
endfunction()
