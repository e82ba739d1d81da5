#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test. Five runs go side by side,
# together with about twice as many compile jobs as cores (so that the machine stays busy as they
# end at different times, and the compilers' memory stays bounded): the Linux build and its tests, the
# Windows build and its tests under Wine, the 64-bit ARM Linux build and its tests under qemu, the
# AddressSanitizer build with its tests and a minute of fuzzing, and the ThreadSanitizer build with
# its tests. Once the release builds have passed, a render is compared between them, each machine's
# render tool refuses the other's bundle, and the release packages are made and checked. Each run's output goes to build-logs/; a summary of
# it is shown when it passes, all of it when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-test.txt \
                            scripts/packages-windows.txt scripts/packages-arm64.txt scripts/packages-release.txt

linux() {
    scripts/build.sh
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-exclude package
}

windows() {
    scripts/build-windows.sh
    ctest --test-dir build-win --output-on-failure --parallel "$(nproc)"
}

# Under qemu every test takes some twenty times as long. The longest sweeps, of what the machine's
# instructions do not change (how long the reported tail is at every rate and release, host habits
# that run for minutes of sound, four minutes of random render with and without the skip of silent
# blocks), run on x86-64 only: they would take most of an hour of emulation. Their one case at
# 48 kHz without release, and every other test, runs on aarch64; the renders compared byte for
# byte with x86-64 cover the sound as a whole.
long_under_qemu='ReportedTail\.CoversTheLoudestChordAndStaysNearIt/At(22050|44100|96000|192000)Hz'
long_under_qemu+='|ReportedTail\.CoversTheLoudestChordAndStaysNearIt/At48000HzRelease(1000|5000)ms'
long_under_qemu+='|SkippingThemChangesNoBitOfALongRandomRender'
long_under_qemu+='|HostAbuse\.OutputStaysFiniteBoundedAndEndsInSilence/(EveryParameterJumpingBetweenItsExtremesEveryBlock'
long_under_qemu+='|EveryParameterAtItsMinimumThenItsMaximum|BlockSizesFrom1To8192VaryingEveryBlock|ZeroSampleBlocksWithEventsAndChanges)'

arm64() {
    scripts/build-arm64.sh
    ctest --test-dir build-arm64 --output-on-failure --parallel "$(nproc)" --exclude-regex "$long_under_qemu"
}

declare -A runs
failed=0

# start NAME JOBS COMMAND...: runs the command in the background with JOBS compile jobs.
start() {
    local name=$1 jobs=$2
    shift 2
    QUARN_BUILD_JOBS=$jobs "$@" > "build-logs/$name.log" 2>&1 &
    runs[$name]=$!
}

finish() {
    local name=$1

    if wait "${runs[$name]}"; then
        echo "=== $name: passed (build-logs/$name.log)"
        grep -E "tests passed|Total Test time|fuzzer: " "build-logs/$name.log" || true
    else
        echo "=== $name: FAILED"
        cat "build-logs/$name.log"
        failed=1
    fi
}

# Compile jobs in proportion to each run's share of the work; the address run, whose build is the
# largest and whose tests take longest, is the one the others wait for.
cores=$(nproc)
mkdir -p build-logs
start linux $(( cores * 2 / 5 + 1 )) linux
start windows $(( cores * 2 / 5 + 1 )) windows
start arm64 $(( cores / 5 + 1 )) arm64
start address $(( cores * 3 / 5 + 1 )) scripts/test-sanitizers.sh address
start thread $(( cores / 5 + 1 )) scripts/test-sanitizers.sh thread

finish linux
finish windows
finish arm64

if [ $failed -eq 0 ]; then
    echo "=== the same render from the Linux and Windows builds"
    tests/render/same-render.sh windows build build-win || failed=1
    echo "=== the same render from the x86-64 and aarch64 builds"
    tests/render/same-render.sh aarch64 build build-arm64 || failed=1
    echo "=== the same live playing from the x86-64 and aarch64 builds' quarn-play"
    tests/play/same-play.sh build build-arm64 || failed=1
    echo "=== each machine's render tool refuses the other machine's bundle"
    tests/render/foreign-bundles.sh build build-arm64 || failed=1
    echo "=== packages"
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --label-regex package || failed=1
else
    echo "=== render comparison and packages: not run, since a release build failed"
fi

finish address
finish thread
exit $failed
