#!/usr/bin/env bash
# Builds with clang 14 and sanitizers, each kind in a build folder of its own, only the targets
# its run needs, and runs them; any sanitizer report fails the run.
#   address [RUNS]: AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/: the whole test
#            suite (in-process, host, LV2, render and concurrency tests and the short soak) through
#            CTest, and beside it the state fuzzer, the host fuzzer and the LV2 fuzzer (both on six
#            workers), each for RUNS inputs, or for 60 seconds unless told;
#   thread:  ThreadSanitizer in build-tsan/: the concurrency tests.
# With no argument, both, one after the other (the test command runs them side by side).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUARN_BUILD_JOBS:-$(nproc)}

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
    # A number of inputs, or a time limit.
    local bound=(-max_total_time=60) hostBound=(-max_total_time=60)
    [ -z "${1:-}" ] || { bound=(-runs="$1"); hostBound=(-runs="$1" -fork=6); }

    # Instrumented for the fuzzers' coverage too, so that one build serves all.
    configure build-asan -DQUARN_SANITIZERS=address,undefined -DQUARN_FUZZ=ON
    cmake --build build-asan --parallel "$jobs" \
          --target quarn_tests quarn_stress_tests quarn_host_tests quarn_render_tests \
                   quarn-demo-midi quarn_view_snapshot quarn_soak quarn_state_fuzzer quarn_host_fuzzer \
                   quarn_lv2_tests quarn_lv2_hostile_tests quarn-lv2-view quarn_lv2_fuzzer

    # New inputs that reach new code go to build-asan/corpus/, build-asan/host-corpus/ and
    # build-asan/lv2-corpus/, failing ones to build-asan/artifacts/. The fuzzers run beside the
    # test suite.
    mkdir -p build-asan/corpus build-asan/host-corpus build-asan/lv2-corpus build-asan/artifacts
    build-asan/tests/fuzz/quarn_state_fuzzer "${bound[@]}" -timeout=10 -print_final_stats=1 \
        -dict=tests/fuzz/state.dict -artifact_prefix=build-asan/artifacts/ \
        build-asan/corpus tests/fuzz/corpus > build-asan/fuzz.log 2>&1 &
    local stateFuzzer=$!
    build-asan/tests/fuzz/quarn_host_fuzzer "${hostBound[@]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build-asan/artifacts/ \
        build-asan/host-corpus tests/fuzz/host-corpus > build-asan/host-fuzz.log 2>&1 &
    local hostFuzzer=$!
    build-asan/tests/fuzz/quarn_lv2_fuzzer "${hostBound[@]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build-asan/artifacts/ build-asan/lv2-corpus > build-asan/lv2-fuzz.log 2>&1 &
    local lv2Fuzzer=$!

    # The module checks look at the release module's exports and instructions, and the
    # independent host (also behind the installation check) cannot load a module that needs the
    # sanitizer runtime.
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" \
          --exclude-regex '^(Module|ArdourScanner|Install)\.|^Lv2\.Module' || { kill "$stateFuzzer" "$hostFuzzer" "$lv2Fuzzer"; exit 1; }

    finishFuzzer "$stateFuzzer" "State fuzzer" build-asan/fuzz.log
    finishFuzzer "$hostFuzzer" "Host fuzzer" build-asan/host-fuzz.log
    finishFuzzer "$lv2Fuzzer" "LV2 fuzzer" build-asan/lv2-fuzz.log
}

# finishFuzzer PID NAME LOG: waits for a fuzzer and reports the inputs it ran, or its log.
finishFuzzer()
{
    wait "$1" || { cat "$3"; echo "$2 failed"; exit 1; }
    grep '^stat::' "$3" || true
    echo "$2: $(sed -n 's/^stat::number_of_executed_units: *//p' "$3" | tail -1) inputs run"
}

run_thread()
{
    configure build-tsan -DQUARN_SANITIZERS=thread
    cmake --build build-tsan --parallel "$jobs" --target quarn_stress_tests
    build-tsan/tests/quarn_stress_tests
}

case "${1:-all}" in
    address) run_address "${2:-}" ;;
    thread)  run_thread ;;
    all)     run_address; run_thread ;;
    *)       echo "usage: $0 [address [RUNS] | thread]" >&2; exit 2 ;;
esac
