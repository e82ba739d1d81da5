# Sourced by the scripts that show the editor, at their start: it gives them a scratch folder
# $work, the array pids of the processes to end when the script exits (with $work removed then),
# and fail, which names the problem and what the view tool printed to $work/view.log.
# start_display starts an X display of its own (the server picks a free number, so parallel runs
# do not collide) and exports DISPLAY; start_virtual_display adds a window manager, as on any
# desktop (tests/editor/no-window-manager.sh opens the editor without one).
work=$(mktemp -d)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    [ -f "$work/view.log" ] && cat "$work/view.log"
    exit 1
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$(cat "$work/display")"
}

start_virtual_display() {
    start_display

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
}
