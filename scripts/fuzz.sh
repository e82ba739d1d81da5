#!/usr/bin/env bash
# Fuzzes the loading of saved states, the whole host surface of the VST3 bundle, the LV2 surface of
# the LV2 bundle, the reading of preset files and quarn-render's reading of MIDI files in the
# sanitizer build, each for the given number of inputs (200,000 unless told; the host and LV2
# fuzzers on six workers each), beside the sanitizer build's test suite; see
# scripts/test-sanitizers.sh.
# The test command fuzzes for a minute instead.
exec "$(dirname "$0")/test-sanitizers.sh" address "${1:-200000}"
