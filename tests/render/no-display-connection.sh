#!/usr/bin/env bash
# Renders a MIDI file through the bundle under strace and checks that nothing connects to an X
# display, with DISPLAY unset and with it empty (where the framework would take :0, locally and
# on TCP port 6000): the tool shows no window, and the plug-in connects only for its editor.
# Usage: no-display-connection.sh QUARN_RENDER MIDI_FILE BUNDLE
set -euo pipefail

render=$1 midi=$2 bundle=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# LeakSanitizer (in a sanitizer build) cannot stop the threads of a process that is already
# traced, so it is off here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

for display in unset empty; do
    if [ "$display" = unset ]; then run=(env -u DISPLAY); else run=(env DISPLAY=); fi

    "${run[@]}" strace -f -qq -e trace=connect -o "$work/trace" \
        "$render" "$midi" -o "$work/out.wav" --bundle "$bundle" >"$work/log" 2>&1 ||
        { cat "$work/log"; echo "FAILED: the render failed (DISPLAY $display)"; exit 1; }

    if grep -E 'connect\(.*(X11-unix|htons\(60[0-9][0-9]\))' "$work/trace"; then
        echo "FAILED: the render connects to X (DISPLAY $display)"
        exit 1
    fi
done
echo "ok"
