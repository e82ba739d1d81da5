#!/usr/bin/env bash
# Builds with clang 14 and sanitizers, each kind in a build folder of its own, only the targets
# its run needs, and runs them; any sanitizer report fails the run.
#   address: AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/, the whole test suite
#            (in-process, host and concurrency tests) through CTest;
#   thread:  ThreadSanitizer, build-tsan/, the concurrency tests.
# With no argument, both.
set -euo pipefail
cd "$(dirname "$0")/.."

configure()
{
    local dir="$1" sanitizers="$2"

    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
              -DQUARN_SANITIZERS="$sanitizers"
    fi
}

export ASAN_OPTIONS="abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66"

run_address()
{
    configure build-asan address,undefined
    cmake --build build-asan --parallel "$(nproc)" \
          --target quarn_tests quarn_stress_tests quarn_host_tests quarn_render_tests \
                   quarn-demo-midi quarn_view_snapshot quarn_soak

    # The module checks look at the release module's exports and instructions, and the
    # independent host cannot load a module that needs the sanitizer runtime.
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" \
          --exclude-regex '^(Module|ArdourScanner)\.'
}

run_thread()
{
    configure build-tsan thread
    cmake --build build-tsan --parallel "$(nproc)" --target quarn_stress_tests
    build-tsan/tests/quarn_stress_tests
}

case "${1:-all}" in
    address) run_address ;;
    thread)  run_thread ;;
    all)     run_address; run_thread ;;
    *)       echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac
