#!/usr/bin/env bash
# Builds the state fuzzer with clang 14 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs it from the committed seed corpus for the given number of inputs
# (200,000 unless told). Fails on any crash, sanitizer report, broken check or hang.
# New inputs that reach new code go to build-fuzz/corpus/, failing ones to build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-200000}"

if [ ! -f build-fuzz/CMakeCache.txt ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
          -DBUILD_TESTING=OFF -DQUARN_FUZZ=ON
fi

cmake --build build-fuzz --target quarn_state_fuzzer --parallel "$(nproc)"

mkdir -p build-fuzz/corpus build-fuzz/artifacts
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan.supp"
build-fuzz/tests/fuzz/quarn_state_fuzzer -runs="$runs" -timeout=10 -print_final_stats=1 \
    -dict=tests/fuzz/state.dict -artifact_prefix=build-fuzz/artifacts/ \
    build-fuzz/corpus tests/fuzz/corpus
