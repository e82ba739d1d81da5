#!/usr/bin/env bash
# Plays the plug-in through a host tool with its editor never opened, and checks that the plug-in
# leaves the X server alone: no connection to any display (traced with strace, with DISPLAY unset,
# where the framework would take :0 and TCP port 6000, and with DISPLAY naming a live display),
# and the host lives on, still playing, after the X server it was started on goes away.
# Usage: no-editor-no-display.sh TOOL ARGUMENTS...
#   TOOL ARGUMENTS... plays the plug-in, prints "playing", then answers "wait MS" with "ok" and
#   ends on "quit" (the VST3 or the LV2 view tool with --no-editor).
set -euo pipefail

source "$(dirname "$0")/virtual-display.sh"

# An X connection in a trace of connect calls: a local socket of /tmp/.X11-unix (abstract or
# not) or TCP port 6000 and up.
x_connections() {
    grep -E 'connect\(.*(X11-unix|htons\(60[0-9][0-9]\))' "$1" || true
}

# 1. Traced, with DISPLAY unset and with it naming a live display. LeakSanitizer (in a sanitizer
# build) cannot stop the threads of a process that is already traced, so it is off there.
traced_asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
start_display
for display in unset "$DISPLAY"; do
    trace=$work/trace-${display//[:\/]/_}
    if [ "$display" = unset ]; then
        run=(env -u DISPLAY)
    else
        run=(env DISPLAY="$display")
    fi
    printf 'wait 500\nquit\n' | "${run[@]}" ASAN_OPTIONS="$traced_asan_options" strace -f -qq -e trace=connect -o "$trace" "$@" >"$work/out" 2>"$work/view.log" ||
        fail "the tool ended with an error (DISPLAY $display)"
    [ "$(head -n 1 "$work/out")" = playing ] || fail "the tool did not play (DISPLAY $display)"
    found=$(x_connections "$trace")
    [ -z "$found" ] || fail "with no editor open, the plug-in connects to X (DISPLAY $display):"$'\n'"$found"
done

# 2. The X server goes away while the plug-in plays: the host plays on and ends cleanly.
coproc view { exec "$@" 2>"$work/view.log"; }
pids+=("$view_PID")

read_line() {
    IFS= read -r -t 60 line <&"${view[0]}" || fail "the host stopped answering"
}

read_line
[ "$line" = playing ] || fail "the tool reports '$line', not playing"
echo "wait 300" >&"${view[1]}"
read_line
[ "$line" = ok ] || fail "the host answered '$line'"

# The display's server is the first process started.
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true

echo "wait 500" >&"${view[1]}"
read_line
[ "$line" = ok ] || fail "after the X server went away, the host answered '$line'"
echo quit >&"${view[1]}"
wait "$view_PID" || fail "after the X server went away, the host ended with an error"
echo "ok"
