#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test. Four runs go side by side,
# each building with two fifths of the cores (so that the machine stays busy as they end at
# different times, and the compilers' memory stays bounded): the Linux build and its tests, the
# Windows build and its tests under Wine, the AddressSanitizer build with its tests and a minute
# of fuzzing, and the ThreadSanitizer build with its tests. Once both release builds have passed,
# the release packages are made and checked. Each run's output goes to build-logs/; a summary of
# it is shown when it passes, all of it when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-test.txt \
                            scripts/packages-windows.txt scripts/packages-release.txt

linux() {
    scripts/build.sh
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-exclude package
}

windows() {
    scripts/build-windows.sh
    ctest --test-dir build-win --output-on-failure --parallel "$(nproc)"
}

declare -A runs
failed=0

start() {
    local name=$1
    shift
    "$@" > "build-logs/$name.log" 2>&1 &
    runs[$name]=$!
}

finish() {
    local name=$1

    if wait "${runs[$name]}"; then
        echo "=== $name: passed (build-logs/$name.log)"
        grep -E "tests passed|Total Test time|State fuzzer" "build-logs/$name.log" || true
    else
        echo "=== $name: FAILED"
        cat "build-logs/$name.log"
        failed=1
    fi
}

export QUARN_BUILD_JOBS=$(( ($(nproc) + 1) * 2 / 5 ))
mkdir -p build-logs
start linux linux
start windows windows
start address scripts/test-sanitizers.sh address
start thread scripts/test-sanitizers.sh thread

finish linux
finish windows

if [ $failed -eq 0 ]; then
    echo "=== packages"
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-regex package || failed=1
else
    echo "=== packages: not made, since a release build failed"
fi

finish address
finish thread
exit $failed
