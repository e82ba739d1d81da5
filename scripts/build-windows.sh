#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 bundle, and the tests that check it under Wine, into build-win/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Into build-win/, or the folder QUARN_BUILD_DIR names (the release's own, scripts/package.sh).
build=${QUARN_BUILD_DIR:-build-win}

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-windows.txt

# A build tree configured with other image libraries (at another commit) is configured again,
# and finds them afresh.
prefix=$(scripts/build-image-libs.sh windows)

if ! grep -qE "^QUARN_MINGW_PREFIX:[A-Z]+=$prefix\$" "$build/CMakeCache.txt" 2> /dev/null; then
    cmake --preset windows -B "$build" -U 'PNG_*' -U 'JPEG_*' -DQUARN_MINGW_PREFIX="$prefix" "$@"
fi

# The framework compiles its build date into the module: the commit's date, so that builds of one
# commit are the same bytes (a change of it rebuilds what it goes into).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
cmake --build "$build" --parallel "${QUARN_BUILD_JOBS:-$(nproc)}"
