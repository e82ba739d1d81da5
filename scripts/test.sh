#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test: first the Linux build, then
# the Windows build cross-compiled and tested under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-test.txt
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

scripts/build-windows.sh
ctest --test-dir build-win --output-on-failure --parallel "$(nproc)"

# The concurrency stress test once more, under ThreadSanitizer.
scripts/test-tsan.sh

# The loading of saved states, fuzzed with libFuzzer, AddressSanitizer and UBSan.
scripts/fuzz.sh 200000
