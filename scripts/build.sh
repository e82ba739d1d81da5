#!/usr/bin/env bash
# Configures (once) and builds everything into build/, with libpng and libjpeg linked statically
# from pinned Debian sources (built once into ~/.cache/quarn), as the released module has them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build/CMakeCache.txt ]; then
    prefix=$(scripts/build-image-libs.sh linux)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_IMAGE_LIBS_PREFIX="$prefix" "$@"
fi

cmake --build build --parallel "$(nproc)"
