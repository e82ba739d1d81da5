#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test: first the Linux build, then
# the Windows build cross-compiled and tested under Wine, then a render compared between the two,
# then the sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-test.txt
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

scripts/build-windows.sh
ctest --test-dir build-win --output-on-failure --parallel "$(nproc)"

# Once both builds exist: the Linux and Windows render tools write the same bits.
tests/render/same-render-on-linux-and-windows.sh build build-win

# The test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer with the
# loading of saved states fuzzed for 200,000 inputs, and the concurrency tests under
# ThreadSanitizer.
scripts/test-sanitizers.sh
