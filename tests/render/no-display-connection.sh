#!/usr/bin/env bash
# Runs quarn-render, without and with its picture, and every program of the build that draws a
# picture (the editor background's generator, the sounds strip's, the editor's snapshots) under
# strace, and checks that none connects to an X display or starts a process: with DISPLAY unset,
# empty (where the framework would take :0, locally and on TCP port 6000) and naming a live X
# server of the test's own. Drawing an image needs no display, the tools show no window, and the
# plug-in connects only for its editor.
# Usage: no-display-connection.sh QUARN_RENDER MIDI_FILE BUNDLE UI_PICTURE SOUNDS_PICTURE EDITOR_SNAPSHOT
set -euo pipefail

render=$1 midi=$2 bundle=$3 ui_picture=$4 sounds_picture=$5 editor_snapshot=$6
source "$(dirname "$0")/../editor/virtual-display.sh"

# LeakSanitizer (in a sanitizer build) cannot stop the threads of a process that is already
# traced, so it is off here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# An X connection in a trace: a local socket of /tmp/.X11-unix (abstract or not) or TCP port 6000
# and up; a process started: any execve but the traced program's own, the trace's first line.
x_connections() {
    grep -E 'connect\(.*(X11-unix|htons\(60[0-9][0-9]\))' "$1" || true
}
started_processes() {
    tail -n +2 "$1" | grep -E 'execve\(' || true
}

# The snapshots are drawn into a copy of the bundle, so that the build's own stays as it was built.
cp -R "$bundle" "$work/Quarn.vst3"

start_display
live=$DISPLAY

# traced DISPLAY_CASE NAME COMMAND...: runs the command under strace with DISPLAY unset, empty or
# set to the live display, and fails on a connection to X or a process started.
traced() {
    local display=$1 name=$2
    shift 2
    local trace=$work/trace run
    case $display in
        unset) run=(env -u DISPLAY) ;;
        empty) run=(env DISPLAY=) ;;
        *) run=(env DISPLAY="$display") ;;
    esac
    "${run[@]}" strace -f -qq -s 256 -e trace=connect,execve -o "$trace" "$@" >"$work/view.log" 2>&1 ||
        fail "$name failed (DISPLAY $display)"
    head -n 1 "$trace" | grep -q 'execve(' || fail "the trace of $name does not start with its program"
    found=$(x_connections "$trace")
    [ -z "$found" ] || fail "$name connects to X (DISPLAY $display):"$'\n'"$found"
    found=$(started_processes "$trace")
    [ -z "$found" ] || fail "$name starts a process (DISPLAY $display):"$'\n'"$found"
}

for display in unset empty "$live"; do
    traced "$display" "the render" "$render" "$midi" -o "$work/out.wav" --bundle "$bundle"
    traced "$display" "the render with its picture" "$render" "$midi" -o "$work/out.wav" --png "$work/out.png" --bundle "$bundle"
    traced "$display" "the editor background's generator" "$ui_picture" "$work/ui.png"
    traced "$display" "the sounds strip's generator" "$sounds_picture" "$work/sounds.png" 22 "Render|Demo" "$work/out.wav"
    traced "$display" "the editor's snapshot tool" "$editor_snapshot" "$work/Quarn.vst3"
done

# The live display was there all along: a client of it shows its connection in such a trace.
strace -f -qq -e trace=connect -o "$work/trace" env DISPLAY="$live" xprop -root >/dev/null ||
    fail "the display $live does not answer"
[ -n "$(x_connections "$work/trace")" ] || fail "a connection to the display $live does not show in the trace"
echo "ok"
