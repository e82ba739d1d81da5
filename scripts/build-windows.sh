#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 bundle, and the tests that check it under Wine, into build-win/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-windows.txt
prefix=$(scripts/build-image-libs.sh windows)

if [ ! -f build-win/CMakeCache.txt ]; then
    cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
          -DQUARN_MINGW_PREFIX="$prefix" "$@"
fi

cmake --build build-win --parallel "$(nproc)"
