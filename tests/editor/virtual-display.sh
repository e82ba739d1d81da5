# Sourced by the scripts that show the editor. start_virtual_display starts an X display of its own
# (the server picks a free number, so parallel runs do not collide) with a window manager, as on
# any desktop (tests/editor/no-window-manager.sh opens the editor without one). It exports DISPLAY and
# adds both processes to the caller's array pids; it expects the caller's scratch folder in $work
# and a function fail.
start_virtual_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$(cat "$work/display")"

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
}
