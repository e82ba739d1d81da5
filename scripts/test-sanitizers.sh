#!/usr/bin/env bash
# Builds with clang 14 and sanitizers, each kind in a build folder of its own, only the targets
# its run needs, and runs them; any sanitizer report fails the run.
#   address [RUNS]: AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/: the whole test
#            suite (in-process, host, LV2, render and concurrency tests and the short soak) through
#            CTest, and beside it the state fuzzer, the host fuzzer and the LV2 fuzzer (both on six
#            workers when given RUNS), the preset fuzzer and the MIDI fuzzer, each for RUNS inputs,
#            or for 60 seconds unless told, with a limit of a second per input (ten for the LV2
#            fuzzer, which creates a plug-in for every input);
#   thread:  ThreadSanitizer in build-tsan/: the concurrency tests, and the host-thread tests, in
#            which the instrumented host loads the instrumented module (the module takes the
#            runtime from the host: ThreadSanitizer's shared runtime does not start).
# With no argument, both, one after the other (the test command runs them side by side).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QUARN_BUILD_JOBS:-$(nproc)}

# configure PRESET DIR: configures the preset's build folder once (CMakePresets.json: clang 14,
# the sanitizers, and the fuzzers in the address build).
configure()
{
    if [ ! -f "$2/CMakeCache.txt" ]; then
        cmake --preset "$1"
    fi
}

export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66"

run_address()
{
    # A number of inputs, or a time limit. An input that runs for a second or more is a finding,
    # as a crash is, in fork mode too.
    local bound=(-max_total_time=60) hostBound=(-max_total_time=60)
    [ -z "${1:-}" ] || { bound=(-runs="$1"); hostBound=(-runs="$1" -fork=6 -ignore_timeouts=0); }

    # Instrumented for the fuzzers' coverage too, so that one build serves all.
    configure asan build-asan
    cmake --build build-asan --parallel "$jobs" \
          --target quarn_tests quarn_stress_tests quarn_host_tests quarn_render_tests quarn_preset_tests quarn_standalone_tests \
                   quarn-demo-midi quarn-ui-picture quarn-sounds-picture quarn_view_snapshot quarn_soak quarn_state_fuzzer quarn_host_fuzzer \
                   quarn_preset_fuzzer quarn_midi_fuzzer \
                   quarn_lv2_tests quarn_lv2_hostile_tests quarn-lv2-view quarn_lv2_fuzzer \
                   quarn-play quarn-jack-test-client

    # New inputs that reach new code go to build-asan/corpus/, build-asan/host-corpus/,
    # build-asan/preset-corpus/, build-asan/midi-corpus/ and build-asan/lv2-corpus/, failing ones
    # to build-asan/artifacts/. The fuzzers run beside the test suite; each process of them adds
    # the time of its slowest input to a *-slowest.txt file.
    mkdir -p build-asan/corpus build-asan/host-corpus build-asan/preset-corpus build-asan/midi-corpus \
             build-asan/lv2-corpus build-asan/artifacts
    rm -f build-asan/*fuzz-slowest.txt
    QUARN_FUZZ_SLOWEST_INPUT=build-asan/fuzz-slowest.txt \
    build-asan/tests/fuzz/quarn_state_fuzzer "${bound[@]}" -timeout=1 -print_final_stats=1 \
        -dict=tests/fuzz/state.dict -artifact_prefix=build-asan/artifacts/ \
        build-asan/corpus tests/fuzz/corpus > build-asan/fuzz.log 2>&1 &
    local stateFuzzer=$!
    QUARN_FUZZ_SLOWEST_INPUT=build-asan/host-fuzz-slowest.txt \
    build-asan/tests/fuzz/quarn_host_fuzzer "${hostBound[@]}" -timeout=1 -print_final_stats=1 \
        -artifact_prefix=build-asan/artifacts/ \
        build-asan/host-corpus tests/fuzz/host-corpus > build-asan/host-fuzz.log 2>&1 &
    local hostFuzzer=$!
    QUARN_FUZZ_SLOWEST_INPUT=build-asan/preset-fuzz-slowest.txt \
    build-asan/tests/fuzz/quarn_preset_fuzzer "${bound[@]}" -timeout=1 -print_final_stats=1 \
        -dict=tests/fuzz/preset.dict -artifact_prefix=build-asan/artifacts/ \
        build-asan/preset-corpus tests/fuzz/preset-corpus > build-asan/preset-fuzz.log 2>&1 &
    local presetFuzzer=$!
    QUARN_FUZZ_SLOWEST_INPUT=build-asan/midi-fuzz-slowest.txt \
    build-asan/tests/fuzz/quarn_midi_fuzzer_artefacts/RelWithDebInfo/quarn_midi_fuzzer "${bound[@]}" -timeout=1 \
        -print_final_stats=1 -artifact_prefix=build-asan/artifacts/ \
        build-asan/midi-corpus tests/fuzz/midi-corpus > build-asan/midi-fuzz.log 2>&1 &
    local midiFuzzer=$!
    QUARN_FUZZ_SLOWEST_INPUT=build-asan/lv2-fuzz-slowest.txt \
    build-asan/tests/fuzz/quarn_lv2_fuzzer "${hostBound[@]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build-asan/artifacts/ build-asan/lv2-corpus > build-asan/lv2-fuzz.log 2>&1 &
    local lv2Fuzzer=$!

    # The module checks look at the release modules' exports and instructions, and the released
    # tool's library needs, which an instrumented build does not have (it needs the sanitizer
    # runtime); the independent host (Ardour's scanner, the Ardour preset test, and behind the
    # installation check) cannot load a module that needs that runtime. The standalone app's runs
    # on a display and a JACK server are the release build's; its preset files' tests run here.
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" \
          --exclude-regex '^(Module|ArdourScanner|Ardour|Install|Standalone)\.|^Lv2\.Module|^RenderTool\.NeedsOnlyTheRuntimes' \
        || { kill "$stateFuzzer" "$hostFuzzer" "$presetFuzzer" "$midiFuzzer" "$lv2Fuzzer"; exit 1; }

    finishFuzzer "$stateFuzzer" "State fuzzer" build-asan/fuzz.log build-asan/fuzz-slowest.txt
    finishFuzzer "$hostFuzzer" "Host fuzzer" build-asan/host-fuzz.log build-asan/host-fuzz-slowest.txt
    finishFuzzer "$presetFuzzer" "Preset fuzzer" build-asan/preset-fuzz.log build-asan/preset-fuzz-slowest.txt
    finishFuzzer "$midiFuzzer" "MIDI fuzzer" build-asan/midi-fuzz.log build-asan/midi-fuzz-slowest.txt
    finishFuzzer "$lv2Fuzzer" "LV2 fuzzer" build-asan/lv2-fuzz.log build-asan/lv2-fuzz-slowest.txt
}

# finishFuzzer PID NAME LOG SLOWEST: waits for a fuzzer and reports the inputs it ran and the
# time of the slowest, or its log.
finishFuzzer()
{
    wait "$1" || { cat "$3"; echo "$2 failed"; exit 1; }
    grep '^stat::' "$3" || true

    # In fork mode the fuzzer prints no final statistics; its last progress line has the count.
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$3" | tail -1)
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov: .*/\1/p' "$3" | tail -1)

    local slowest
    slowest=$(sort -n "$4" 2>/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1000 }')
    echo "$2: ${runs:-no} inputs run, the slowest in ${slowest:-?} ms"
}

run_thread()
{
    configure tsan build-tsan
    cmake --build build-tsan --parallel "$jobs" --target quarn_stress_tests quarn_host_tests
    build-tsan/tests/quarn_stress_tests

    # No display, as CTest runs the host tests.
    DISPLAY=:-1 build-tsan/tests/host/quarn_host_tests --gtest_filter='*HostThread.*'
}

case "${1:-all}" in
    address) run_address "${2:-}" ;;
    thread)  run_thread ;;
    all)     run_address; run_thread ;;
    *)       echo "usage: $0 [address [RUNS] | thread]" >&2; exit 2 ;;
esac
