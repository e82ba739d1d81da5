#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh scripts/packages-build.txt scripts/packages-test.txt
scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
