#!/usr/bin/env bash
# Fuzzes the loading of saved states in the sanitizer build for the given number of inputs
# (200,000 unless told), after the sanitizer build's test suite; see scripts/test-sanitizers.sh.
# The test command fuzzes for a minute instead.
exec "$(dirname "$0")/test-sanitizers.sh" address "${1:-200000}"
