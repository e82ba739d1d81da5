# The warnings of the project's own code, and none of the framework's. Include after
# find_package (JUCE) and after every change to the framework's own targets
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
