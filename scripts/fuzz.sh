#!/usr/bin/env bash
# Fuzzes the loading of saved states, the whole host surface of the bundle, the reading of preset
# files and quarn-render's reading of MIDI files in the sanitizer build, each for the given number
# of inputs (200,000 unless told; the host fuzzer on six workers), beside the sanitizer build's
# test suite; see scripts/test-sanitizers.sh.
# The test command fuzzes for a minute instead.
exec "$(dirname "$0")/test-sanitizers.sh" address "${1:-200000}"
