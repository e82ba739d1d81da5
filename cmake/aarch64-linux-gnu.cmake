# Cross-compiles for 64-bit ARM Linux (aarch64) with Debian's cross compiler, against the arm64
# builds of the libraries (dpkg's arm64 architecture, installed beside the amd64 ones in
# /usr/lib/aarch64-linux-gnu), and runs the resulting programs, tests included, through qemu's
# user-mode emulator (scripts/run-under-qemu.sh), which needs no binfmt setting of the system.

set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (triple aarch64-linux-gnu)
set (CMAKE_C_COMPILER ${triple}-gcc)
set (CMAKE_CXX_COMPILER ${triple}-g++)
set (CMAKE_LIBRARY_ARCHITECTURE ${triple})

# Every ARMv8-A core, from the Cortex-A53 on: the base architecture, whose Advanced SIMD is part of
# it, and nothing later. Atomics stay load/store-exclusive pairs rather than calls to libgcc's
# helpers, which pick the ARMv8.1 atomic instructions at run time where the core has them, so
# that the code holds no instruction beyond ARMv8.0-A (tests/module/arm64-baseline-isa.sh).
set (CMAKE_C_FLAGS_INIT "-march=armv8-a -mno-outline-atomics")
set (CMAKE_CXX_FLAGS_INIT "-march=armv8-a -mno-outline-atomics")

# Debian's multiarch layout keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu and shares the
# headers in /usr/include, so the root stays the machine's own; the cross pkg-config reads the
# arm64 libraries' .pc files only.
set (PKG_CONFIG_EXECUTABLE ${triple}-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# JUCE's CMake API runs on the build machine (its juceaide is an x86-64 program), so Debian's
# JUCE package is taken from the build machine's architecture.
set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)

set (CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/run-under-qemu.sh")
