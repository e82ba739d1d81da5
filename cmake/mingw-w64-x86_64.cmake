# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix-threads variant, which
# C++ threads need) and runs the resulting programs, tests included, through Wine.
#
# QUARN_MINGW_PREFIX names the folder with the cross-built libpng and libjpeg
# (`scripts/build-image-libs.sh windows` makes it).

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (triple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${triple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${triple}-g++-posix)
set (CMAKE_RC_COMPILER ${triple}-windres)

set (CMAKE_FIND_ROOT_PATH /usr/${triple} ${QUARN_MINGW_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's CMake API runs on the build machine (its juceaide is a Linux program), so Debian's
# JUCE package is taken from the build machine rather than from the Windows root.
set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)

# Windows programs, tests included, run under Wine in a prefix of the build's own.
set (CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/run-under-wine.sh" "${CMAKE_BINARY_DIR}/wine")
