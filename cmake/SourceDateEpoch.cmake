# The framework compiles the time of the build into juce_core (Time::getCompilationDate reads
# __DATE__ and __TIME__), which the compiler takes from SOURCE_DATE_EPOCH where that is set: the
# build scripts set the commit's time, so that builds of one commit are the same bytes. The
# variable is no part of any compile command, so on its own a build tree would keep the objects it
# compiled at an earlier commit, with that commit's time. A stamp file holds the value the build
# runs with, rewritten only when it changes, and every object compiled from juce_core depends on it.
#
# Run as a script (cmake -DSTAMP=FILE -P SourceDateEpoch.cmake) this file writes the stamp.

if (CMAKE_SCRIPT_MODE_FILE)
    set (value "$ENV{SOURCE_DATE_EPOCH}\n")
    set (previous "")

    if (EXISTS "${STAMP}")
        file (READ "${STAMP}" previous)
    endif()

    if (NOT value STREQUAL previous)
        file (WRITE "${STAMP}" "${value}")
    endif()

    return()
endif()

set (QUARN_SOURCE_DATE_STAMP "${CMAKE_BINARY_DIR}/source-date-epoch")

# Runs at every build; the objects that depend on the stamp rebuild only when its content changed.
add_custom_target (QuarnSourceDateEpoch
    COMMAND "${CMAKE_COMMAND}" "-DSTAMP=${QUARN_SOURCE_DATE_STAMP}" -P "${CMAKE_CURRENT_LIST_FILE}"
    BYPRODUCTS "${QUARN_SOURCE_DATE_STAMP}"
    VERBATIM)

# Source file properties belong to a directory, and juce_core is compiled into targets all over
# the tree: once every target exists, each directory's juce_core objects get the stamp as an input,
# and each target that compiles anything builds after the stamp is written.
function (quarn_depend_on_source_date directory stamp)
    set_property (SOURCE "${JUCE_MODULES_DIR}/juce_core/juce_core.cpp" DIRECTORY "${directory}"
                  APPEND PROPERTY OBJECT_DEPENDS "${stamp}")

    get_property (targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)

    foreach (target IN LISTS targets)
        get_target_property (type "${target}" TYPE)

        if (type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            add_dependencies ("${target}" QuarnSourceDateEpoch)
        endif()
    endforeach()

    get_property (subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)

    foreach (subdirectory IN LISTS subdirectories)
        quarn_depend_on_source_date ("${subdirectory}" "${stamp}")
    endforeach()
endfunction()

# The call's arguments are taken now (a deferred call would read them where it runs).
cmake_language (EVAL CODE "cmake_language (DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL quarn_depend_on_source_date
                                           [[${CMAKE_SOURCE_DIR}]] [[${QUARN_SOURCE_DATE_STAMP}]])")
