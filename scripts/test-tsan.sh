#!/usr/bin/env bash
# Builds the concurrency stress test with clang and ThreadSanitizer into build-tsan/ (only that
# test and what it links) and runs it. Any report ends the run with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f build-tsan/CMakeCache.txt ]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread \
        -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
fi

cmake --build build-tsan --parallel "$(nproc)" --target quarn_stress_tests

TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/tests/quarn_stress_tests
