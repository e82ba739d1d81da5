#!/usr/bin/env bash
# Opens the editor on a virtual X display with no window manager, where the framework's window
# would otherwise end the host process on a missing atom, through a tool that shows it as a Linux
# host of its format does; checks that the host lives on, that the window is the editor's 500 x
# 400 and shows the picture where no control covers it, and that the editor closes cleanly.
# Usage: no-window-manager.sh PICTURE TOOL ARGUMENTS... (the VST3 or the LV2 view tool)
set -euo pipefail

picture=$1
shift
source "$(dirname "$0")/virtual-display.sh"

# A display of its own, and nothing else on it.
start_display
! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "a window manager runs on the display"

coproc view { exec "$@" 2>"$work/view.log"; }
pids+=("$view_PID")

read_line() {
    IFS= read -r -t 60 line <&"${view[0]}" || fail "the view tool stopped answering"
}

read_line
[[ "$line" =~ ^view\ 500\ 400 ]] || fail "the view reports '$line', not a 500 x 400 view"
read_line
window=${line#window }

echo "wait 1000" >&"${view[1]}"
read_line
[ "$line" = ok ] || fail "the view tool answered '$line'"

xwd -silent -id "$window" | convert xwd:- -alpha off "$work/editor.png"
[ "$(identify -format '%w %h' "$work/editor.png")" = "500 400" ] || fail "the window is not 500 x 400"
for region in 300x100+0+0 500x50+0+300; do
    convert "$work/editor.png" -crop "$region" +repage "$work/a.png"
    convert "$picture" -alpha off -crop "$region" +repage "$work/b.png"
    n=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ printf "%d", $1 }' || true)
    [ "$n" -eq 0 ] || fail "$n pixels in $region differ from the picture"
done

echo quit >&"${view[1]}"
wait "$view_PID" || fail "the view tool ended with an error"
echo "ok"
