#!/usr/bin/env bash
# Cross-builds the 64-bit ARM Linux (aarch64) bundles, quarn-render and the tests that check them
# under qemu into build-arm64/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Into build-arm64/, or the folder QUARN_BUILD_DIR names (the release's own, scripts/package.sh).
build=${QUARN_BUILD_DIR:-build-arm64}

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-arm64.txt

# A build tree configured with other image libraries (at another commit) is configured again.
prefix=$(scripts/build-image-libs.sh arm64)

if ! grep -qxF "QUARN_IMAGE_LIBS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt" 2> /dev/null; then
    cmake --preset arm64 -B "$build" -DQUARN_IMAGE_LIBS_PREFIX="$prefix" "$@"
fi

# The framework compiles its build date into the module: the commit's date, so that builds of one
# commit are the same bytes (a change of it rebuilds what it goes into).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
cmake --build "$build" --parallel "${QUARN_BUILD_JOBS:-$(nproc)}"
