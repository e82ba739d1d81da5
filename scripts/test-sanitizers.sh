#!/usr/bin/env bash
# Builds with clang 14 and sanitizers, each kind in a build folder of its own, only the targets
# its run needs, and runs them; any sanitizer report fails the run.
#   address [RUNS]: AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/: the whole test
#            suite (in-process, host, render and concurrency tests and the short soak) through
#            CTest, then the state fuzzer for RUNS inputs (200,000 unless told) and the host
#            fuzzer for RUNS inputs on six workers (for a minute unless told);
#   thread:  ThreadSanitizer in build-tsan/: the concurrency tests.
# With no argument, both.
set -euo pipefail
cd "$(dirname "$0")/.."

configure()
{
    local dir="$1"
    shift

    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "$@"
    fi
}

export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66"

run_address()
{
    local runs="${1:-200000}"

    # Instrumented for the fuzzer's coverage too, so that one build serves both.
    configure build-asan -DQUARN_SANITIZERS=address,undefined -DQUARN_FUZZ=ON
    cmake --build build-asan --parallel "$(nproc)" \
          --target quarn_tests quarn_stress_tests quarn_host_tests quarn_render_tests \
                   quarn-demo-midi quarn_view_snapshot quarn_soak quarn_state_fuzzer quarn_host_fuzzer

    # The module checks look at the release module's exports and instructions, and the
    # independent host cannot load a module that needs the sanitizer runtime.
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" \
          --exclude-regex '^(Module|ArdourScanner)\.'

    # New inputs that reach new code go to build-asan/corpus/, failing ones to build-asan/artifacts/.
    mkdir -p build-asan/corpus build-asan/artifacts
    build-asan/tests/fuzz/quarn_state_fuzzer -runs="$runs" -timeout=10 -print_final_stats=1 \
        -dict=tests/fuzz/state.dict -artifact_prefix=build-asan/artifacts/ \
        build-asan/corpus tests/fuzz/corpus

    # The host fuzzer keeps its new inputs in build-asan/host-corpus/.
    mkdir -p build-asan/host-corpus
    local hostLimit=(-max_total_time=60)
    [ -n "${1:-}" ] && hostLimit=(-runs="$1" -fork=6)
    build-asan/tests/fuzz/quarn_host_fuzzer "${hostLimit[@]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build-asan/artifacts/ build-asan/host-corpus tests/fuzz/host-corpus
}

run_thread()
{
    configure build-tsan -DQUARN_SANITIZERS=thread
    cmake --build build-tsan --parallel "$(nproc)" --target quarn_stress_tests
    build-tsan/tests/quarn_stress_tests
}

case "${1:-all}" in
    address) run_address "${2:-}" ;;
    thread)  run_thread ;;
    all)     run_address; run_thread ;;
    *)       echo "usage: $0 [address [RUNS] | thread]" >&2; exit 2 ;;
esac
