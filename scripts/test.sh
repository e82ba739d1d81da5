#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test. First the Linux build and its
# tests; then two runs side by side, each building with half the cores: the Windows build with its
# tests under Wine followed by the release packages and their checks, and the sanitizer builds with
# their tests and a minute of fuzzing. Their output goes to build-logs/ and is shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-test.txt \
                            scripts/packages-windows.txt scripts/packages-release.txt
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-exclude package

windows_and_packages() {
    scripts/build-windows.sh
    ctest --test-dir build-win --output-on-failure --parallel "$(nproc)"
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-regex package
}

export QUARN_BUILD_JOBS=$(( ($(nproc) + 1) / 2 ))
mkdir -p build-logs
windows_and_packages > build-logs/windows-and-packages.log 2>&1 &
windows=$!
scripts/test-sanitizers.sh > build-logs/sanitizers.log 2>&1 &
sanitizers=$!

failed=0
for job in "windows-and-packages $windows" "sanitizers $sanitizers"; do
    set -- $job
    if wait "$2"; then
        echo "=== $1: passed (build-logs/$1.log)"
        grep -E "tests passed|Total Test time|State fuzzer|SUMMARY|Wrote " "build-logs/$1.log" || true
    else
        echo "=== $1: FAILED"
        cat "build-logs/$1.log"
        failed=1
    fi
done

exit $failed
